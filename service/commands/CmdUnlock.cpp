#include "service/commands/CmdUnlock.h"

namespace {

// Takes as long for a wrong first character as for a wrong last one.
bool sameBytes(const QByteArray& given, const QByteArray& expected)
{
    if (expected.isEmpty())
        return false;
    unsigned char difference = given.size() == expected.size() ? 0 : 1;
    for (qsizetype i = 0; i < given.size(); ++i)
        difference |= static_cast<unsigned char>(given.at(i) ^ expected.at(i % expected.size()));
    return difference == 0;
}

} // namespace

CmdUnlock::CmdUnlock(const QString& password)
    : ServiceCommand("unlock", 1, 1, "unlock the service interpreter")
    , expected(password.toUtf8())
{
}

ServiceCommand::Reply CmdUnlock::run()
{
    // The line was read as Latin-1, so this gives back the bytes the client sent.
    if (!sameBytes(commandLine().argument(0).toLatin1(), expected))
        return reply(Failed, "#wrong password");
    return done();
}
