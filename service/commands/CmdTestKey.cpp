/*
 * Runs until aborted, catching every key press in the application with an event filter. setUp
 * installs the filter and tearDown removes it. While the filter is installed, each press is looked
 * up in a table of thirteen device keys and reported as its number and name, or as 0 for a key not
 * in the table.
 */
#include "service/commands/CmdTestKey.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace {

// One device key: the Qt key code it produces, the number reported for it, and its name.
struct DeviceKey
{
    int key; // Qt::Key
    int number;
    const char* name;
};

constexpr DeviceKey deviceKeys[] = {
    {Qt::Key_O, 1, "mute"},
    {Qt::Key_D, 2, "menu"},
    {Qt::Key_A, 3, "airmix"},
    {Qt::Key_C, 4, "cpr"},
    {Qt::Key_2, 5, "encoder 1 right"},
    {Qt::Key_1, 6, "encoder 1 left"},
    {Qt::Key_W, 7, "encoder 1 button"},
    {Qt::Key_4, 8, "encoder 2 right"},
    {Qt::Key_3, 9, "encoder 2 left"},
    {Qt::Key_E, 10, "encoder 2 button"},
    {Qt::Key_6, 11, "encoder 3 right"},
    {Qt::Key_5, 12, "encoder 3 left"},
    {Qt::Key_T, 13, "encoder 3 button"},
};

// A linear search of the thirteen rows; it returns null for a key code not in the table, such as
// Qt::Key_Z.
const DeviceKey* deviceKey(int key)
{
    for (const DeviceKey& row : deviceKeys) {
        if (row.key == key)
            return &row;
    }
    return nullptr;
}

} // namespace

CmdTestKey::CmdTestKey()
    : DelayedServiceCommand("testkey", 0, 0, "start key test", true)
{
    setDetailedHelp(QStringLiteral("Start key test.\r\nA message will be send for every pressed key.\r\n"
                                   "The Test must be aborted to be stopped."));
    setReturnDescription(QStringLiteral("key_number #keys are numbered from 1 to 13"));
}

ServiceCommand::Reply CmdTestKey::run()
{
    // Nothing is started here; the filter installed in setUp does the work until the command is
    // aborted.
    return reply(Accepted, "#command will run until it will be aborted");
}

// Installed exactly while the command runs; the framework tears it down on abort, on a closed
// connection and when the interpreter goes, so the keys always come back to the device.
void CmdTestKey::setUp()
{
    QCoreApplication::instance()->installEventFilter(this);
}

void CmdTestKey::tearDown()
{
    // The application may already be gone at teardown.
    if (QCoreApplication* const application = QCoreApplication::instance())
        application->removeEventFilter(this);
}

bool CmdTestKey::eventFilter(QObject* /*watched*/, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    if (const DeviceKey* const key = deviceKey(static_cast<QKeyEvent*>(event)->key()))
        send(reply(Output, "%d#key '%s' has been pressed", key->number, key->name));
    else
        send(reply(Output, "0#unknown key"));
    // Returning true swallows the press, so the device does not act on it during the test. Key
    // releases and all other events pass through.
    return true;
}
