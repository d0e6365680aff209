#include "service/procedures/BleedtimeTest.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/InputDataHdr.h"
#include "core/io/IoManager.h"
#include "core/io/SensorName.h"
#include "service/procedures/ServiceSetpoints.h"

#include <algorithm>

BleedtimeTest::BleedtimeTest()
{
    timer.setSingleShot(true);
    IoManager* const io = global::ioManager;
    CRVX_CALL(Diagnostics::Error, connect(io, &IoManager::event_devicemodeChanged, this, &BleedtimeTest::processFSM));
    CRVX_CALL(Diagnostics::Error, connect(io, &IoManager::event_ventilationphaseChanged, this, &BleedtimeTest::processFSM));
    CRVX_CALL(Diagnostics::Error, connect(&timer, &QTimer::timeout, this, &BleedtimeTest::timeout));
    CRVX_CALL(Diagnostics::Error, connect(io, &IoManager::newSensorData, this, &BleedtimeTest::newSensorData));
    io->requestSensor(P_DROPTIME);
}

BleedtimeTest::~BleedtimeTest()
{
    IoManager* const io = global::ioManager;
    if (!io)
        return; // switched off: the stream and the ventilation ended with the I/O manager
    io->releaseSensor(P_DROPTIME);
    if (current == State::Entering || current == State::Counting)
        io->sendXECommand(XE::ServiceIdle);
}

void BleedtimeTest::start()
{
    ServiceSetpoints::startBleedTestVentilation();
    count = 0;
    maxDropTime = 0;
    current = State::Entering;
    timer.start(enterMs);
    emit progress(0);
}

void BleedtimeTest::stop()
{
    timer.stop();
    current = State::Idle;
    global::ioManager->sendXECommand(XE::ServiceIdle);
}

int BleedtimeTest::result() const
{
    return current == State::Finished ? maxDropTime : 0;
}

void BleedtimeTest::setTimeouts(std::chrono::milliseconds entering, std::chrono::milliseconds breath)
{
    enterMs = entering;
    breathMs = breath;
}

void BleedtimeTest::processFSM(const VentilatorStatus& status)
{
    if (current == State::Entering) {
        if (status.deviceMode == XE::Ventilating) {
            current = State::Counting;
            timer.start(breathMs);
        }
        return;
    }
    if (current != State::Counting)
        return;
    if (status.deviceMode != XE::Ventilating) {
        CRVX_LOG(Diagnostics::Info, "bleed test aborted, devicemode = %d", int(status.deviceMode));
        abandon();
        return;
    }
    if (!inspirationSeen(status.inspiration, global::ioManager->status.inspiration))
        return;
    ++count;
    timer.start(breathMs);
    if (count == inspirations) {
        timer.stop();
        current = State::Finished;
        global::ioManager->sendXECommand(XE::ServiceIdle);
    }
    emit progress(count);
}

bool BleedtimeTest::inspirationSeen(int32_t phase, int32_t previous) const
{
    if (phase == previous)
        return false;
    if (phase != 0)
        return true;
    // The controller keeps its phase while it does not ventilate: stopped during an inspiration (the
    // end of a bleed test, the service menu entered from a patient's breath), it still reports
    // inspiration when the test's ventilation begins with one, so that first inspiration shows only
    // by its end. Waiting for the next one took a whole breath longer than the test allows.
    return count == 0;
}

void BleedtimeTest::newSensorData(const InputDataHdr& data)
{
    if (current != State::Counting || count <= ignoredInspirations || data.count != 1 || !data.blocks
        || data.blocks->channel != P_DROPTIME)
        return;
    const int value = static_cast<int>(sensorRawToValue(data.blocks->mean(), P_DROPTIME));
    maxDropTime = std::max(maxDropTime, value);
}

void BleedtimeTest::timeout()
{
    if (current == State::Entering) {
        CRVX_LOG(Diagnostics::Info, "timeout while entering bleed test, devicemode is %d",
                 int(global::ioManager->status.deviceMode));
    } else {
        CRVX_LOG(Diagnostics::Info, "unexpected timeout, state=%d", int(current));
    }
    abandon();
}

void BleedtimeTest::abandon()
{
    timer.stop();
    current = State::Idle;
    global::ioManager->sendXECommand(XE::ServiceIdle);
    emit progress(-1);
}
