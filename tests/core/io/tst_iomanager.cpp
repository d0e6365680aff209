/*
 * Tests of the I/O manager's base behaviour, run through RecordingIoManager and a small subclass
 * that captures log lines. Each test builds a fresh manager, feeds it simulation inputs or direct
 * calls, and checks three things: the signals caught by QSignalSpy, the status the manager stores,
 * and the messages it records. A manager registers itself in global::ioManager for exactly its own
 * lifetime. Receivers of a status signal run before the stored status takes the new value. Output
 * holds nest, and log entries made while any hold is in force are dropped rather than delayed.
 */
#include "core/io/BTAdapter.h"
#include "core/diagnostics/Global.h"
#include "core/io/QuiloProcess.h"
#include "core/log/LogEntry_Error.h"
#include "tests/support/FailedChecks.h"
#include "tests/support/RecordingIoManager.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// The I/O manager's defaults, its status events and the airmix count.
class TestIoManager : public QObject
{
    Q_OBJECT

private slots:
    void globalFollowsLifetime();
    void simulationInputsEmitOnChange();
    void receiversSeeOldStatus();
    void simulationInputsNeedTheFlag();
    void deviceModeDrivesAirmixCount();
    void deviceErrorSignalsOnce();
    void batteryInfoIsKept();
    void defaults();
    void bluetoothAdapterIsReadyFromTheEventLoop();
    void heldOutputsDropLogEntries();
};

// Constructing the manager makes it the global one and destroying it clears the pointer; the
// version info starts with the simulation's epc version "3601" as text and number, and "-" for the
// msp.
void TestIoManager::globalFollowsLifetime()
{
    {
        RecordingIoManager io;
        QCOMPARE(global::ioManager, &io);
        QCOMPARE(io.versionInfo.epcVersion, QStringLiteral("3601"));
        QCOMPARE(io.versionInfo.epcVersionNumber, 3601);
        QCOMPARE(io.versionInfo.mspVersion, QStringLiteral("-"));
    }
    QVERIFY(!global::ioManager);
}

void TestIoManager::simulationInputsEmitOnChange()
{
    RecordingIoManager io;
    QSignalSpy alarms(&io, &IoManager::event_alarmChanged);
    QSignalSpy phase(&io, &IoManager::event_ventilationphaseChanged);
    QSignalSpy trigger(&io, &IoManager::event_quilotriggerChanged);
    QSignalSpy mode(&io, &IoManager::event_devicemodeChanged);

    // The stored alarms start at 0, so emitting 0 is no change and raises no signal.
    io.emitAlarms(0);
    QCOMPARE(alarms.count(), 0);
    io.emitAlarms(0x40);
    io.emitAlarms(0x40);
    // Repeating the same value is ignored: two emits of 0x40 give a single signal.
    QCOMPARE(alarms.count(), 1);
    // The signal carries the whole VentilatorStatus, already holding the new alarm bits.
    QCOMPARE(alarms.at(0).at(0).value<VentilatorStatus>().alarms, 0x40);

    io.emitVentilationphase(true);
    io.emitVentilationphase(true);
    io.emitVentilationphase(false);
    // true, true, false gives two signals: the first true differs from the starting phase, the
    // second repeats it, and false changes it back.
    QCOMPARE(phase.count(), 2);
    io.emitQuilotrigger(2);
    io.emitQuilotrigger(2);
    QCOMPARE(trigger.count(), 1);
    io.emitDeviceMode(XE::Standby);
    io.emitDeviceMode(XE::Standby);
    QCOMPARE(mode.count(), 1);
    // Each input changes only its own field: the alarms set earlier are still 0x40 after the
    // device mode changed.
    QCOMPARE(io.status.deviceMode, int(XE::Standby));
    QCOMPARE(io.status.alarms, 0x40);
}

// A receiver sees the new value in the argument while the stored status still holds the old one (5
// against 0), so the store is updated only after the signal returns.
void TestIoManager::receiversSeeOldStatus()
{
    RecordingIoManager io;
    int seenStored = -1;
    int seenArgument = -1;
    connect(&io, &IoManager::event_alarmChanged, this, [&](const VentilatorStatus& next) {
        seenArgument = next.alarms;
        seenStored = io.status.alarms;
    });
    io.emitAlarms(5);
    QCOMPARE(seenArgument, 5);
    QCOMPARE(seenStored, 0);
}

void TestIoManager::simulationInputsNeedTheFlag()
{
    // With false the simulation flag is off, and a simulation input must end in a fatal stop
    // located in IoManager::simulate instead of a signal.
    RecordingIoManager io(false);
    QSignalSpy alarms(&io, &IoManager::event_alarmChanged);
    io.emitAlarms(1);
    VERIFY_FATAL_STOP(io, "IoManager::simulate");
}

void TestIoManager::deviceModeDrivesAirmixCount()
{
    RecordingIoManager io;
    // The count only runs while airmix is on, so it is switched on before ventilation starts.
    io.airmix().airmixOn = true;
    io.emitDeviceMode(XE::Ventilating);
    QVERIFY(io.airmix().ventilating);
    // Seconds are counted whole, and the test never stays ventilating for a full second, so every
    // reading is 0.
    QCOMPARE(io.airmix().getSeconds(), 0);
    io.emitDeviceMode(XE::Standby);
    QVERIFY(!io.airmix().ventilating);
    QCOMPARE(io.airmix().getSeconds(), 0); // the stretch was shorter than a second
    io.airmix().reset();
    QCOMPARE(io.airmix().getSeconds(), 0);
}

void TestIoManager::deviceErrorSignalsOnce()
{
    RecordingIoManager io;
    QSignalSpy spy(&io, &IoManager::deviceError);
    // A device error is reported on its first report and stays set from then on.
    QVERIFY(!io.isDeviceError());
    io.reportDeviceError(LogEntry_Error(LogEntry_Error::XE_DEVICE_ERROR, "x"));
    io.reportDeviceError(LogEntry_Error(LogEntry_Error::XE_DEVICE_ERROR, "y"));
    QVERIFY(io.isDeviceError());
    // Only the first report raises deviceError, while every report is still logged: two entries,
    // and two level-3 messages that begin with the detection text.
    QCOMPARE(spy.count(), 1);
    QCOMPARE(io.entries.size(), 2);
    QCOMPARE(io.messages(3).size(), 2);
    QVERIFY(io.messages(3).at(0).startsWith("\"detected deviceerror '"));
}

void TestIoManager::batteryInfoIsKept()
{
    RecordingIoManager io;
    QSignalSpy spy(&io, &IoManager::newBatteryInfo);
    BatteryInfo info;
    info.capacity = 42;
    // The info is both signalled once and kept in batteryInfo for later readers.
    io.emitBatteryInfo(info);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(io.batteryInfo.capacity, 42);
}

// The base class's answers when there is no real hardware: commands and crypto mounts fail with
// -1, there is no MMC card, and mountMmc returns its second argument in the two cases tried.
void TestIoManager::defaults()
{
    RecordingIoManager io;
    QVERIFY(!io.persistencyPath().isEmpty());
    QVERIFY(io.mmcPath().isEmpty());
    QVERIFY(io.saveCalibration(CalibrationData()));
    QVERIFY(!io.isMmcPresent());
    QCOMPARE(io.runCommand("true"), -1);
    QCOMPARE(io.cryptoMount("x", nullptr), -1);
    QVERIFY(io.mountMmc(true, true));
    QVERIFY(!io.mountMmc(true, false));
    // I2c clients test as present for 1 and absent for 0.
    QVERIFY(io.testI2cClient(1));
    QVERIFY(!io.testI2cClient(0));
    struct tm time;
    // The year is preset to 99 so that the comparison shows getRtcTime overwrote the struct with a
    // zero year.
    time.tm_year = 99;
    QVERIFY(io.getRtcTime(time));
    QCOMPARE(time.tm_year, 0);
    // The caller owns the returned process; the unique_ptr deletes it at the end of the test.
    const std::unique_ptr<QuiloProcess> process(io.newProcess());
    QCOMPARE(process->start({}), -1);
}

void TestIoManager::bluetoothAdapterIsReadyFromTheEventLoop()
{
    RecordingIoManager io;
    BTAdapter* const adapter = io.getBTAdapter();
    // The adapter is created once: a second call returns the same object.
    QCOMPARE(io.getBTAdapter(), adapter);
    QSignalSpy ready(adapter, &BTAdapter::ready);
    adapter->makeDiscoverable();
    // ready is not emitted inside makeDiscoverable but later, from the event loop, within the 1000
    // ms wait.
    QCOMPARE(ready.count(), 0);
    QVERIFY(ready.wait(1000));
    QVERIFY(adapter->macAddress().isEmpty());
}


namespace {

// The base class's log entries, as the lines it writes.
class LineIoManager : public IoManager
{
public:
    // Ignores the level and keeps location and message joined, so a test can see whether anything
    // was written at all.
    void log(int /*level*/, const char* location, const char* message) override
    {
        lines.append(QByteArray(location) + message);
    }
    QByteArrayList lines;
};

} // namespace

void TestIoManager::heldOutputsDropLogEntries()
{
    // LineIoManager is a direct IoManager, so its log override receives whatever the base class
    // writes.
    LineIoManager io;
    const LogEntry_Error entry(LogEntry_Error::VIOLATED_ASSERTION, std::string());
    {
        const IoManager::OutputHold outer(&io);
        {
            const IoManager::OutputHold inner(&io);
            // Written under two holds, this entry is dropped.
            io.logEntry(entry);
        }
        QVERIFY(io.outputsHeld()); // an inner hold leaves the outer one in force
        // Still held by the outer hold, so this entry is dropped too.
        io.logEntry(entry);
    }
    // Releasing the holds does not replay what was dropped: no line was written.
    QVERIFY(io.lines.isEmpty());
    QVERIFY(!io.outputsHeld());
    io.logEntry(entry);
    QCOMPARE(io.lines.size(), 1);
    // Once no hold is left, an entry is written as a single line whose location starts with
    // "[status]".
    QVERIFY(io.lines.first().startsWith("[status]"));
    // A hold built on no manager must construct and destroy without touching anything.
    const IoManager::OutputHold none(nullptr); // no I/O manager: nothing to hold
}

// Runs the tests without a GUI application; the moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestIoManager)
#include "tst_iomanager.moc"
