/*
 * Takes no arguments, has the I/O manager close and clear the status log, and answers done.
 */
#include "service/commands/CmdClearStatusLog.h"

#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

CmdClearStatusLog::CmdClearStatusLog()
    : ServiceCommand("clearstatuslog", 0, 0, "close and clear statuslog")
{
}

ServiceCommand::Reply CmdClearStatusLog::run()
{
    global::ioManager->clearStatusLog();
    return done();
}
