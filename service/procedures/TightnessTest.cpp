/*
 * Runs the controller's leak-tightness test. start sends service idle, sets the test pressure and
 * zeroes the regulation set-points as live settings, sends the test command and starts a
 * single-shot timer whose activity is the running state. commandReply takes the first valid reply
 * to that command, turns its status into a failure text and emits done. timeout feeds a made-up
 * Timeout reply through the same path. abort stops the timer without emitting.
 */
#include "service/procedures/TightnessTest.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"

namespace {

using Result = XE::QuiloCVX_TestLeakTightness_bus_external;

// Regulation is off during the test.
constexpr const BasicsPath* clearedSetpoints[] = {&PATH::settings_pmc, &PATH::settings_iValve,
                                                  &PATH::settings_dPressure, &PATH::settings_flowSTP};

void setLive(const BasicsPath& path, int value)
{
    if (Setting* const setting = global::settingManager->getSetting(path))
        setting->set(value, PatientPresets::LIVE);
}

QString failureText(int status)
{
    // A null string stands for success; an unknown code gets the generic text, e.g. 7 gives "xe
    // reported error 7".
    switch (status) {
    case Result::Passed:
        return QString();
    case Result::PressureTooHigh:
        return QStringLiteral("pressure too high");
    case Result::PressureTooLow:
        return QStringLiteral("pressure too low");
    case Result::Timeout:
        return QStringLiteral("timeout");
    default:
        return QStringLiteral("xe reported error %1").arg(status);
    }
}

} // namespace

TightnessTest::TightnessTest()
{
    timer.setSingleShot(true);
    CRVX_CALL(Diagnostics::Error, connect(&timer, &QTimer::timeout, this, &TightnessTest::timeout));
    CRVX_CALL(Diagnostics::Error, connect(global::ioManager, &IoManager::event_commandReply, this,
                                          &TightnessTest::commandReply));
}

void TightnessTest::start(int pressure)
{
    if (isRunning()) {
        CRVX_LOG(Diagnostics::Warning, "can't start another tightness test");
        return;
    }
    lastMessage = QString();
    global::ioManager->sendXECommand(XE::ServiceIdle);
    setLive(PATH::settings_tightnessPressure, pressure);
    for (const BasicsPath* path : clearedSetpoints)
        setLive(*path, 0);
    global::ioManager->sendXECommand(XE::TestLeakTightness);
    timer.start(timeoutMs);
}

void TightnessTest::abort()
{
    if (!isRunning())
        return;
    timer.stop();
    // The text stays until the next start, so message() reports "aborted" while no done() is
    // emitted.
    lastMessage = QStringLiteral("aborted");
    global::ioManager->sendXECommand(XE::ServiceIdle);
}

void TightnessTest::commandReply(const XE::CommandReply& reply)
{
    // Replies marked invalid leave the timer running, so a test that never gets a valid reply ends
    // through timeout.
    if (!isRunning() || reply.command != XE::TestLeakTightness || reply.leakTightness.valid == 0)
        return;
    lastMessage = failureText(reply.leakTightness.status);
    // The timer stops before the emit, so a slot connected to done() can start the next test at
    // once.
    timer.stop();
    emit done(lastMessage.isNull(), reply.leakTightness);
}

void TightnessTest::timeout()
{
    timer.start(timeoutMs); // running again, so the made-up reply below is taken
    XE::CommandReply reply;
    reply.command = XE::TestLeakTightness;
    reply.leakTightness.valid = 1;
    reply.leakTightness.status = Result::Timeout;
    commandReply(reply);
}
