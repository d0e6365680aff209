/*
 * Switches the alarm LED and speaker through the device computer. run checks an on/off number and
 * an optional boost word. It then sets the volume, plays a sound and sets the LED through the I/O
 * manager, in that order.
 */
#include "service/commands/CmdSetAlarmEpc.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

namespace {

constexpr int boostedVolume = 100; // percent
constexpr int normalVolume = 50;
constexpr int testTone = 4;
constexpr int silence = 5;
constexpr int ledOn = 1;
constexpr int ledOff = 2;

} // namespace

CmdSetAlarmEpc::CmdSetAlarmEpc()
    : ServiceCommand("setalarmepc", 1, 2, "switch alarm-led and -speaker on or off via embedded pc")
{
    setDetailedHelp(QStringLiteral("Switch alarm-led and -speaker on or off via embedded pc.\r\nFirst argument: 1 for on, "
                                   "0 for off\r\nSecond argument (optional): boost to boost the buzzer"));
}

ServiceCommand::Reply CmdSetAlarmEpc::run()
{
    const ServiceCommandLine& line = commandLine();
    if (!line.isIntArgument(0))
        return reply(Failed, "#failed to parse first argument");
    // Any nonzero number counts as on, so 2 plays the test tone and lights the LED just as 1 does.
    const bool on = line.argumentAsInt(0) != 0;
    // The volume is set on every call, so a call without boost returns it to the normal level.
    const bool boost = line.argumentCount() == 2;
    if (boost && line.argument(1) != QLatin1String("boost"))
        return reply(Failed, "#failed to parse second argument");
    IoManager* const io = global::ioManager;
    io->setAudioVolume(boost ? boostedVolume : normalVolume);
    io->playSound(on ? testTone : silence);
    io->setAlarmLed(on ? ledOn : ledOff);
    return reply(Done, "#alarm-led and -speaker have been switched %s, boost is %s", on ? "on" : "off",
                 boost ? "on" : "off");
}
