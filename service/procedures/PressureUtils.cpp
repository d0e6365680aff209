/*
 * Calibrates the offset of one pressure sensor at a time. `startCalibration` requests the sensor's
 * data stream and starts `calTimer`. Until the timer fires, samples from single-block data of that
 * sensor are summed. `calibrate` then turns their mean into a new offset, saves it only when it
 * stays under the sensor's limit, and reports the outcome through `calibrationDone`. Command
 * replies from the I/O manager are only passed on as the two stability signals.
 */
#include "service/procedures/PressureUtils.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/InputDataHdr.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Event.h"
#include "service/procedures/SensorNameText.h"
#include "service/procedures/SensorOffset.h"

#include <cmath>
#include <limits>

namespace {

struct OffsetLimit
{
    SensorName sensor;
    float limit; // in the sensor's units; the offset must stay strictly below it
};

// A sensor missing from this table gets a limit of 0, and no absolute value is below 0, so its
// offset is always rejected.
constexpr OffsetLimit offsetLimits[] = {{PMC, 15.0f}, {PAW, 15.0f}, {PIN, 1050.0f}, {PAMB, 150.0f}};

float offsetLimit(int sensor)
{
    for (const OffsetLimit& row : offsetLimits) {
        if (row.sensor == sensor)
            return row.limit;
    }
    return 0.0f;
}

} // namespace

PressureUtils::PressureUtils()
{
    CRVX_CALL(Diagnostics::Error, connect(&calTimer, &QTimer::timeout, this, &PressureUtils::calibrate));
    CRVX_CALL(Diagnostics::Error, connect(global::ioManager, &IoManager::newSensorData, this,
                                          &PressureUtils::newSensorData));
    CRVX_CALL(Diagnostics::Error, connect(global::ioManager, &IoManager::event_commandReply, this,
                                          &PressureUtils::commandReply));
}

PressureUtils::~PressureUtils()
{
    stopCalibration();
}

void PressureUtils::startCalibration(SensorName newSensor, float newTarget)
{
    // Stopping first releases the previous sensor's stream, so each request stays paired with one
    // release and the sum starts empty.
    if (isCalibrating())
        stopCalibration();
    sensor = newSensor;
    sum = 0;
    count = 0;
    target = newTarget;
    global::ioManager->requestSensor(newSensor);
    calTimer.start(calibrationMs);
}

void PressureUtils::stopCalibration()
{
    if (!isCalibrating())
        return;
    calTimer.stop();
    // The I/O manager may already be gone when the destructor runs.
    if (global::ioManager)
        global::ioManager->releaseSensor(static_cast<SensorName>(sensor));
    sensor = -1;
    sum = 0;
    count = 0;
}

void PressureUtils::newSensorData(const InputDataHdr& data)
{
    if (!isCalibrating() || data.count != 1 || !data.blocks || data.blocks->channel != sensor)
        return;
    const SensorDataHdr& block = *data.blocks;
    // Clamping keeps a bad block count from reading past the sample buffer; a negative count adds
    // nothing.
    const int samples = qBound(0, block.count, SensorDataHdr::capacity);
    for (int i = 0; i < samples; ++i)
        sum += block.samples[i];
    count += samples;
}

void PressureUtils::commandReply(const XE::CommandReply& reply)
{
    if (reply.command == XE::SetDiffPressure && reply.diffPressureStable)
        emit diffPressureStable();
    else if (reply.command == XE::SetMixingChamberPressure && reply.pmcStable)
        emit pmcStable();
}

bool PressureUtils::newOffset(int16_t old, qint64 mean, int16_t& result) const
{
    const SensorName s = static_cast<SensorName>(sensor);
    // Example: an old offset of 10, a mean raw reading of 110 and a target of raw 100 give a new
    // offset of 20.
    const qint64 offset = qint64(old) + mean - sensorValueToRaw(target, s);
    // An offset that does not even fit its word is far beyond every limit.
    if (offset < std::numeric_limits<int16_t>::min() || offset > std::numeric_limits<int16_t>::max())
        return false;
    // This writes `result` even when the limit check below fails; `calibrate` passes a copy, which
    // is saved only on success.
    result = static_cast<int16_t>(offset);
    return std::fabs(sensorRawToValue(result, s)) < offsetLimit(sensor);
}

void PressureUtils::calibrate()
{
    const SensorName calibrated = static_cast<SensorName>(sensor);
    // These are copied because `stopCalibration` clears them before the signal reports them.
    const int samples = count;
    const float reference = target;
    CalibrationData calibration = global::ioManager->calibration;
    const int index = SensorOffset::index(sensor);
    bool ok = false;
    if (index < 0) {
        CRVX_LOG(Diagnostics::Warning, "sensor %d not supported", sensor);
    } else if (count == 0) {
        CRVX_LOG(Diagnostics::Warning, "no samples from sensor %d available", sensor);
    } else if (newOffset(calibration.sensorOffset[index], sum / count, calibration.sensorOffset[index])) {
        global::ioManager->logEntry(LogEntry_Event(LogEntry_Event::CALIBRATION, sensorNameToText(sensor)));
        ok = global::ioManager->saveCalibration(calibration);
    }
    // Called on every outcome, so each start ends in exactly one `calibrationDone`.
    stopCalibration();
    emit calibrationDone(calibrated, reference, ok, samples);
}
