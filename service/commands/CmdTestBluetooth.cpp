/*
 * Reports the Bluetooth adapter's MAC address and makes the module discoverable, or hides it. run
 * always ends discoverability first; for a non-zero argument it asks the adapter to become
 * discoverable and answers Accepted. The adapter's ready signal, connected in setUp and cut in
 * tearDown, then reaches btReady, which sends the address as output and ends the command.
 */
#include "service/commands/CmdTestBluetooth.h"

#include "core/io/BTAdapter.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

CmdTestBluetooth::CmdTestBluetooth()
    : DelayedServiceCommand("testbluetooth", 1, 1, "get bluetooth mac and make module discoverable or hide it", true)
{
    setDetailedHelp(QStringLiteral("Get bluetooth mac and make module discoverable or hide it.\r\nThe device remains "
                                   "discoverable until the test will be stopped."));
    setReturnDescription(QStringLiteral("mac #text[xx:xx:xx:xx:xx:xx]"));
}

ServiceCommand::Reply CmdTestBluetooth::run()
{
    if (!commandLine().isIntArgument(0))
        return reply(Failed, "#Failed to parse argument. Use '1' for 'on', '0' for 'off'.");
    BTAdapter* const adapter = global::ioManager->getBTAdapter();
    // Ending discoverability first means that both a repeated start and a stop leave no earlier
    // discoverable state behind.
    adapter->endDiscoverable();
    if (commandLine().argumentAsInt(0) == 0)
        return reply(Done, "#test has been stopped, device is no longer discoverable");
    // The adapter answers ready() from the event loop, after setUp has connected it.
    adapter->makeDiscoverable();
    return reply(Accepted, "#test has been started");
}

void CmdTestBluetooth::setUp()
{
    CRVX_CALL(Diagnostics::Error, connect(global::ioManager->getBTAdapter(), &BTAdapter::ready, this,
                                          &CmdTestBluetooth::btReady));
}

void CmdTestBluetooth::tearDown()
{
    // The I/O manager may already be gone when the command is torn down late.
    if (global::ioManager)
        global::ioManager->getBTAdapter()->disconnect(this);
}

void CmdTestBluetooth::btReady()
{
    const QString mac = global::ioManager->getBTAdapter()->macAddress();
    send(reply(Output, "%s#mac address", qUtf8Printable(mac)));
    // An empty address is taken to mean the module did not answer; the empty output line has still
    // been sent.
    if (mac.isEmpty())
        commandDone(reply(DeviceFailed, "#bluetooth device did not answer"));
    else
        commandDone(reply(Done, "#device is now discoverable"));
}
