#include "service/commands/CmdGetDeviceType.h"

CmdGetDeviceType::CmdGetDeviceType()
    : ServiceCommand("getdevicetype", 0, 0, "return device type 'quilorex_corvex'")
{
    setReturnDescription(QStringLiteral("device_type #string"));
}

ServiceCommand::Reply CmdGetDeviceType::run()
{
    return reply(Done, "quilorex_corvex");
}
