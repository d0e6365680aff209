/*
 * Drives the controller's proportional-valve calibration. startCalibration sends service idle and
 * the calibration command, then starts a single-shot timer whose activity is the running state.
 * commandReply waits for a final state in the reply to that command, copies the reply's valve
 * block into a copy of the current calibration record, logs the state and saves the record.
 * timeout logs a timeout and leaves the record untouched. Both paths end in finish, which stops
 * the timer and reports success when no message was set.
 */
#include "service/procedures/PropvalveCalibrator.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Event.h"

#include <cstring>
#include <string>

namespace {

// Holds the block to exactly the three record fields, so the three copies in takeValveTables use
// the whole block and nothing more.
static_assert(sizeof(XE::CommandReply::valveCalibration) == sizeof(CalibrationData::valveCalState)
                  + sizeof(CalibrationData::oxygenValve) + sizeof(CalibrationData::airmixValve),
              "the reply's valve block is copied whole into the calibration record");

void logCalibration(int state)
{
    global::ioManager->logEntry(LogEntry_Event(LogEntry_Event::CALIBRATION, "propvalve " + std::to_string(state)));
}

int stateOf(const XE::CommandReply& reply)
{
    uint16_t state = 0;
    // The state is the block's leading word; memcpy reads it without needing the byte array to be
    // aligned for uint16_t.
    std::memcpy(&state, reply.valveCalibration, sizeof state);
    return state;
}

// The reply's block is the state word followed by the oxygen and the airmix table.
void takeValveTables(const XE::CommandReply& reply, CalibrationData& calibration)
{
    const uint8_t* from = reply.valveCalibration;
    std::memcpy(&calibration.valveCalState, from, sizeof calibration.valveCalState);
    from += sizeof calibration.valveCalState;
    std::memcpy(&calibration.oxygenValve, from, sizeof calibration.oxygenValve);
    from += sizeof calibration.oxygenValve;
    std::memcpy(&calibration.airmixValve, from, sizeof calibration.airmixValve);
}

} // namespace

PropvalveCalibrator::PropvalveCalibrator()
{
    timer.setSingleShot(true);
    CRVX_CALL(Diagnostics::Error, connect(&timer, &QTimer::timeout, this, &PropvalveCalibrator::timeout));
    CRVX_CALL(Diagnostics::Error, connect(global::ioManager, &IoManager::event_commandReply, this,
                                          &PropvalveCalibrator::commandReply));
}

void PropvalveCalibrator::startCalibration()
{
    if (isRunning()) {
        CRVX_LOG(Diagnostics::Warning, "can't start another calibration");
        return;
    }
    lastMessage = QString();
    global::ioManager->sendXECommand(XE::ServiceIdle);
    global::ioManager->sendXECommand(XE::CalibratePropValves);
    timer.start(timeoutMs);
}

void PropvalveCalibrator::commandReply(const XE::CommandReply& reply)
{
    if (!isRunning() || reply.command != XE::CalibratePropValves)
        return;
    const int state = stateOf(reply);
    // Intermediate replies leave the timer as it is, so the timeout counts from the start of the
    // calibration, not from the last reply.
    if (state == XE::CalibRunning)
        return;
    // A controller error is stored as delivered, like a success.
    CalibrationData calibration = global::ioManager->calibration;
    takeValveTables(reply, calibration);
    logCalibration(state);
    // A failed save wins over a controller error: with both, the message names only the save.
    if (!global::ioManager->saveCalibration(calibration))
        lastMessage = QStringLiteral("failed to save calibration data");
    else if (state != XE::Calibrated)
        lastMessage = QStringLiteral("xe reported error %1").arg(state);
    finish(state);
}

void PropvalveCalibrator::timeout()
{
    // No tables have come, so the calibration record stays as it is.
    timer.start(timeoutMs);
    logCalibration(XE::CalibTimeout);
    lastMessage = QStringLiteral("xe timeout");
    finish(XE::CalibTimeout);
}

void PropvalveCalibrator::finish(int state)
{
    timer.stop();
    // A null message means success; the int is cast back to XE::CalibState, including the
    // XE::CalibTimeout that timeout passes.
    emit calibrationDone(lastMessage.isNull(), static_cast<XE::CalibState>(state));
}
