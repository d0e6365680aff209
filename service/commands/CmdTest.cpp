/*
 * Answers done at once, with or without its one optional argument.
 */
#include "service/commands/CmdTest.h"

CmdTest::CmdTest()
    : ServiceCommand("test", 0, 1, "do nothing")
{
}

ServiceCommand::Reply CmdTest::run()
{
    return done();
}
