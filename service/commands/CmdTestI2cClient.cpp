/*
 * Probes the given I2C address through the I/O manager and answers 1 or 0. An unparsable address
 * answers 0 without any probe.
 */
#include "service/commands/CmdTestI2cClient.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

CmdTestI2cClient::CmdTestI2cClient()
    : ServiceCommand("testi2cclient", 1, 1, "return if client on addr <addr> is detected")
{
    setReturnDescription(QStringLiteral("i2c_status #bool"));
}

ServiceCommand::Reply CmdTestI2cClient::run()
{
    const bool detected = commandLine().isIntArgument(0)
        && global::ioManager->testI2cClient(commandLine().argumentAsInt(0));
    return reply(Done, "%d#%s", detected ? 1 : 0, detected ? "detected" : "not detected");
}
