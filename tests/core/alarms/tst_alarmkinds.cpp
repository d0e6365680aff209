/*
 * Checks that each alarm kind is raised and cleared by its source with the kind's delays. Every
 * test gets a fresh AlarmFixture, drives the alarms through the recording I/O manager's emitters
 * or through settings, and moves the fixture's clock with batteryAt. Timers are never waited for:
 * a test first sets the uptime to when a timer would fire, then calls the slot it would run
 * (delayedDeactivation, suppress, deactivate, timedCheck). Alarms are looked up by identifier and
 * cast to their kind to reach its timers.
 */
#include "core/alarms/Alarm_BatteryOperation.h"
#include "core/alarms/Alarm_Quilotrigger.h"
#include "core/alarms/TimedAlarm.h"
#include "core/io/BatteryInfo.h"
#include "core/io/VentilatorStatus.h"
#include "core/io/XE.h"
#include "core/log/LogEntry_Error.h"
#include "tests/core/alarms/AlarmFixture.h"

#include <QTest>

namespace {

// A healthy battery on external supply.
BatteryInfo battery(int capacity = 80)
{
    // The baseline the tests change one field of: with it, alarms 21, 22 and 25 stay inactive.
    BatteryInfo info;
    info.batteryPresent = true;
    info.comp_battery_good = 1;
    info.comp_net_good = 1;
    info.statusWord = BatteryInfo::statusNoError;
    info.capacity = capacity;
    info.temp = 250;
    return info;
}

BatteryInfo noBattery()
{
    // A default report, which raises alarm 21 in the tests below.
    return BatteryInfo();
}

} // namespace

// Each alarm kind: its source raises and clears it with the kind's delays.
class TestAlarmKinds : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        fx = std::make_unique<AlarmFixture>();
        // Settling before the clear lets a new manager's deferred checks record their output
        // first, so a test's counts of entries and messages hold only what the test caused.
        AlarmFixture::settle();
        fx->io.clear();
    }
    void cleanup() { fx.reset(); }

    void controllerBits();
    void deviceError();
    void deviceErrorKnownAtStart();
    void minimumActiveTime_data();
    void minimumActiveTime();
    void pendingDeactivationNotCancelled();
    void batteryPresence_data();
    void batteryPresence();
    void batteryWeak_data();
    void batteryWeak();
    void batteryNearEmpty();
    void batteryTemperature();
    void batteryOperation();
    void triggerAccessoryFallback_data();
    void triggerAccessoryFallback();
    void triggerAccessoryConnected();
    void triggerAccessoryNotNeeded();

private:
    // The alarm must exist: alarm() returns null for an unknown identifier, and that is not
    // checked here.
    bool active(int id) const { return fx->alarm(id)->isActive(); }
    // An unchecked cast, valid only for alarms that are TimedAlarms, as 21 and 27 are used here.
    QTimer& disableTimer(int id) const { return static_cast<TimedAlarm*>(fx->alarm(id))->disableTimer; }
    void delayedDeactivation(int id) const { static_cast<TimedAlarm*>(fx->alarm(id))->delayedDeactivation(); }
    // `ms` counts from the fixture's initial uptime, so batteryAt(1000, …) sets the uptime to
    // 101000.
    void batteryAt(qint64 ms, const BatteryInfo& info)
    {
        fx->io.uptime = start + ms;
        fx->io.emitBatteryInfo(info);
    }

    std::unique_ptr<AlarmFixture> fx;
    const qint64 start = 100000;
};

void TestAlarmKinds::controllerBits()
{
    fx->io.emitAlarms(0x8000 | 0x0010);
    QVERIFY(active(1));
    QVERIFY(active(11));
    QCOMPARE(fx->manager->getTopAlarm(), fx->alarm(11));
    QCOMPARE(fx->alarm(1)->getText().qstring(), fx->alarm(11)->getText().qstring());
    QCOMPARE(fx->alarm(1)->getText().qstring(), QStringLiteral("Versorgungsdruck < 2,7 bar"));
    // Bits without an alarm raise nothing; a controller alarm ends with its bit.
    fx->io.emitAlarms(0x0400 | 0x000f | 0x0010);
    QVERIFY(!active(1));
    QVERIFY(active(11));
    QCOMPARE(fx->manager->activeAlarms.size(), std::size_t(1));
    QVERIFY(fx->io.messages(Diagnostics::Info).contains("\"activated Pinput_low\""));
    QVERIFY(fx->io.messages(Diagnostics::Info).contains("\"deactivated Pinput_low\""));
}

void TestAlarmKinds::deviceError()
{
    emit fx->io.deviceError();
    QVERIFY(active(20));
    QCOMPARE(int(fx->manager->getTopAlarm()->getPriority()), 302);
    // The repeat comes a minute later, yet it still writes no second log entry.
    fx->io.uptime += 60000;
    emit fx->io.deviceError();
    QVERIFY(active(20));
    QCOMPARE(fx->io.entries.count(), 1);
}

void TestAlarmKinds::deviceErrorKnownAtStart()
{
    // The error is reported while no manager exists, so the new manager finds it only in its
    // deferred check, which settle runs.
    fx->manager.reset();
    fx->io.reportDeviceError(LogEntry_Error(LogEntry_Error::XE_DEVICE_ERROR, ""));
    fx->manager = std::make_unique<AlarmManager>(false);
    QVERIFY(!active(20));
    AlarmFixture::settle();
    QVERIFY(active(20));
}

void TestAlarmKinds::minimumActiveTime_data()
{
    QTest::addColumn<int>("endsAfter");
    QTest::addColumn<int>("remaining");
    // Remaining is what is left of a 3000 ms minimum active time: ending after 1000 ms leaves 3000
    // - 1000 = 2000 ms, while 3000 ms or more ends the alarm at once.
    QTest::newRow("1000 ms") << 1000 << 2000;
    QTest::newRow("2999 ms") << 2999 << 1;
    QTest::newRow("3000 ms") << 3000 << 0;
    QTest::newRow("5000 ms") << 5000 << 0;
}

void TestAlarmKinds::minimumActiveTime()
{
    QFETCH(int, endsAfter);
    QFETCH(int, remaining);
    batteryAt(0, noBattery());
    QVERIFY(active(21));
    batteryAt(endsAfter, battery());
    QCOMPARE(active(21), remaining > 0);
    // While the minimum time runs, the alarm stays active and its disable timer holds the rest.
    QCOMPARE(disableTimer(21).isActive(), remaining > 0);
    if (remaining == 0)
        return;
    QCOMPARE(disableTimer(21).interval(), remaining);
    // Further reports without the condition leave the pending deactivation alone.
    batteryAt(endsAfter + 1, battery());
    QCOMPARE(disableTimer(21).interval(), remaining);
    // This is the slot the disable timer would run when it fires.
    delayedDeactivation(21);
    QVERIFY(!active(21));
    QVERIFY(!disableTimer(21).isActive());
    QCOMPARE(fx->entryTails().count(), 2);
}

void TestAlarmKinds::pendingDeactivationNotCancelled()
{
    batteryAt(0, noBattery());
    // The alarm was raised at 0, so ending at 1000 leaves 2000 ms pending.
    batteryAt(1000, battery());
    QVERIFY(disableTimer(21).isActive());
    // The condition returns: the alarm stays active, but the pending deactivation still runs out.
    batteryAt(1500, noBattery());
    QVERIFY(active(21));
    QVERIFY(disableTimer(21).isActive());
    delayedDeactivation(21);
    QVERIFY(!active(21));
    // The next report that finds the condition raises it again.
    batteryAt(3100, noBattery());
    QVERIFY(active(21));
}

void TestAlarmKinds::batteryPresence_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<int>("comparator");
    QTest::addColumn<int>("statusWord");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("defective");

    // As the rows show, the battery is missing only when both the presence flag and the comparator
    // say so; it is defective when they disagree, when 0x80 is clear, or when 0x4000 and 0x0800
    // are both set, but not when only one of them is.
    QTest::newRow("healthy") << true << 1 << 0x80 << false << false;
    QTest::newRow("none") << false << 0 << 0 << true << false;
    QTest::newRow("gauge only") << true << 0 << 0x80 << false << true;
    QTest::newRow("comparator only") << false << 1 << 0 << false << true;
    QTest::newRow("no-error bit clear") << true << 1 << 0x00 << false << true;
    QTest::newRow("both fault bits") << true << 1 << (0x80 | 0x4000 | 0x0800) << false << true;
    QTest::newRow("one fault bit") << true << 1 << (0x80 | 0x4000) << false << false;
}

void TestAlarmKinds::batteryPresence()
{
    QFETCH(bool, present);
    QFETCH(int, comparator);
    QFETCH(int, statusWord);
    QFETCH(bool, missing);
    QFETCH(bool, defective);
    BatteryInfo info = battery();
    info.batteryPresent = present;
    info.comp_battery_good = comparator;
    info.statusWord = statusWord;
    batteryAt(0, info);
    QCOMPARE(active(21), missing);
    QCOMPARE(active(22), defective);
}

void TestAlarmKinds::batteryWeak_data()
{
    QTest::addColumn<int>("capacity");
    QTest::addColumn<int>("netGood");
    QTest::addColumn<bool>("weak");
    // On battery power, 22 to 28 counts as weak and both bounds are inclusive: 21 and 29 are not
    // weak. On external supply, 25 is not weak.
    QTest::newRow("28 on battery") << 28 << 0 << true;
    QTest::newRow("22 on battery") << 22 << 0 << true;
    QTest::newRow("29 on battery") << 29 << 0 << false;
    QTest::newRow("21 on battery") << 21 << 0 << false;
    QTest::newRow("25 on external supply") << 25 << 1 << false;
}

void TestAlarmKinds::batteryWeak()
{
    QFETCH(int, capacity);
    QFETCH(int, netGood);
    QFETCH(bool, weak);
    BatteryInfo info = battery(capacity);
    info.comp_net_good = netGood;
    batteryAt(0, info);
    QCOMPARE(active(24), weak);
    // A battery fault is the defective alarm's, not a weak battery.
    info.statusWord = 0;
    batteryAt(5000, info);
    QVERIFY(!active(24));
}

void TestAlarmKinds::batteryNearEmpty()
{
    BatteryInfo info = battery();
    batteryAt(0, info);
    QVERIFY(!active(25));
    QCOMPARE(fx->alarm(25)->getText().qstring(), QStringLiteral("Akku fast leer (t < 99:99)"));
    // 125 s reads 2:05, since 125 = 2 · 60 + 5. Before any remaining time is reported, the text
    // shows 99:99.
    info.secondsRemaining = 125;
    batteryAt(1000, info);
    QVERIFY(active(25));
    QCOMPARE(fx->alarm(25)->getText().qstring(), QStringLiteral("Akku fast leer (t < 2:05)"));
    info.secondsRemaining = 59;
    batteryAt(2000, info);
    QCOMPARE(fx->alarm(25)->getText().qstring(), QStringLiteral("Akku fast leer (t < 0:59)"));
    // A negative remaining time clears the alarm.
    info.secondsRemaining = -1;
    batteryAt(5000, info);
    QVERIFY(!active(25));
}

void TestAlarmKinds::batteryTemperature()
{
    Setting& airmix = (*fx)["airmix"];
    Setting& blocked = (*fx)["airmixBlocked"];
    airmix.set(1);
    BatteryInfo info = battery();
    // A temperature of 810 raises alarm 23; it switches airmix off and blocks it.
    info.temp = 810;
    batteryAt(0, info);
    QVERIFY(active(23));
    QCOMPARE(airmix.get(), 0);
    QCOMPARE(blocked.get(), 1);

    // Switching airmix on while the alarm is active is undone after the change was delivered.
    airmix.set(1);
    QCOMPARE(airmix.get(), 1);
    // The scheduled disableAirmix runs only when events are processed, which is why the value is
    // still 1 above.
    AlarmFixture::settle();
    QCOMPARE(airmix.get(), 0);
    QVERIFY(fx->io.messages(Diagnostics::Info).contains("\"scheduling disableAirmix()\""));
    QCOMPARE(fx->io.messages(Diagnostics::Warning).count(), 1);
    QVERIFY(fx->io.messages(Diagnostics::Warning).first().contains("settings_airmixBlocked"));

    // The alarm holds at 700 and at 650, and clears only at 590 further down, so it does not end
    // at the level that raised it.
    for (const int temp : {700, 650}) {
        info.temp = temp;
        batteryAt(temp == 700 ? 1000 : 2000, info);
        QVERIFY(active(23));
        QCOMPARE(blocked.get(), 1);
    }
    // Airmix is switched on and undone again while the alarm is still active; clearing the alarm
    // lifts the block but leaves airmix off.
    airmix.set(1);
    AlarmFixture::settle();
    info.temp = 590;
    batteryAt(5000, info);
    QVERIFY(!active(23));
    QCOMPARE(blocked.get(), 0);
    QCOMPARE(airmix.get(), 0);
    // Once cleared, airmix may be switched on again.
    airmix.set(1);
    AlarmFixture::settle();
    QCOMPARE(airmix.get(), 1);
    QCOMPARE(fx->io.fatalStops, 0);
}

void TestAlarmKinds::batteryOperation()
{
    // The cast is needed to reach the operation alarm's own timer `t` and its suppress slot.
    auto* const operation = static_cast<Alarm_BatteryOperation*>(fx->alarm(26));
    BatteryInfo discharging = battery();
    discharging.comp_net_good = 0;
    // Discharging: no external supply and a negative current. Charging keeps the supply with a
    // positive current.
    discharging.current_now = -40000;
    BatteryInfo charging = battery();
    charging.current_now = 40000;

    batteryAt(0, discharging);
    QVERIFY(active(26));
    QVERIFY(operation->t.isActive());
    QCOMPARE(operation->t.interval(), 10000);
    // The clock moves to the instant the ten-second timer would fire before its slot runs.
    fx->io.uptime = start + 10000;
    operation->suppress(); // what the ten-second timer runs
    QVERIFY(!active(26));
    // After suppression, continued discharging does not announce the alarm again.
    batteryAt(11000, discharging);
    QVERIFY(!active(26));
    // Discharging stops and starts again: announced again.
    batteryAt(12000, charging);
    QVERIFY(!active(26));
    batteryAt(13000, discharging);
    QVERIFY(active(26));
    // Discharging stops within the ten seconds: cleared (after the minimum time).
    batteryAt(17000, charging);
    QVERIFY(!active(26));
    QVERIFY(!operation->t.isActive());
}

void TestAlarmKinds::triggerAccessoryFallback_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("fallback");
    // Each mode that needs the accessory falls back to a continuous mode.
    QTest::newRow("RSI_MANUAL") << int(XE::VentilationMode::RSI_MANUAL) << int(XE::VentilationMode::RSI_CONT);
    QTest::newRow("CPR152") << int(XE::VentilationMode::CPR152) << int(XE::VentilationMode::CPR100);
    QTest::newRow("CPR302") << int(XE::VentilationMode::CPR302) << int(XE::VentilationMode::CPR100);
}

void TestAlarmKinds::triggerAccessoryFallback()
{
    QFETCH(int, mode);
    QFETCH(int, fallback);
    auto* const trigger = static_cast<Alarm_Quilotrigger*>(fx->alarm(27));
    // The one-second check runs from the manager's creation.
    QCOMPARE(trigger->checkTimer->interval(), 1000);
    QVERIFY(trigger->checkTimer->isActive());
    (*fx)["ventilationMode"].set(mode);
    QVERIFY(!active(27));
    trigger->timedCheck(); // the next one-second check
    QVERIFY(active(27));
    QCOMPARE((*fx)["ventilationMode"].get(), fallback);
    // Once raised, the alarm's own timer runs for 35 s.
    QCOMPARE(trigger->t.interval(), 35000);
    fx->io.uptime += 35000;
    trigger->deactivate(); // what the 35 s timer runs
    QVERIFY(!active(27));
    QVERIFY(!trigger->t.isActive());
    trigger->timedCheck();
    QVERIFY(!active(27)); // the continuous mode needs no accessory
}

void TestAlarmKinds::triggerAccessoryConnected()
{
    auto* const trigger = static_cast<Alarm_Quilotrigger*>(fx->alarm(27));
    (*fx)["ventilationMode"].set(int(XE::VentilationMode::CPR152));
    trigger->timedCheck();
    QVERIFY(active(27));
    // Connected within the minimum time: cleared when the 3000 ms are over.
    fx->io.uptime += 1000;
    fx->io.emitQuilotrigger(VentilatorStatus::triggerConnected);
    QVERIFY(active(27));
    QVERIFY(!trigger->t.isActive());
    QCOMPARE(disableTimer(27).interval(), 2000);
    delayedDeactivation(27);
    QVERIFY(!active(27));
    // Connected, the checks find nothing to do, whatever the mode.
    (*fx)["ventilationMode"].set(int(XE::VentilationMode::CPR302));
    trigger->timedCheck();
    QVERIFY(!active(27));
}

void TestAlarmKinds::triggerAccessoryNotNeeded()
{
    auto* const trigger = static_cast<Alarm_Quilotrigger*>(fx->alarm(27));
    (*fx)["ventilationMode"].set(int(XE::VentilationMode::IPPV));
    trigger->timedCheck();
    QVERIFY(!active(27));
    QCOMPARE((*fx)["ventilationMode"].get(), int(XE::VentilationMode::IPPV));
    // Connected, but the accessory option is off: the modes that need it still fall back.
    fx->io.emitQuilotrigger(VentilatorStatus::triggerConnected);
    (*fx)["optQXT"].set(0);
    (*fx)["ventilationMode"].set(int(XE::VentilationMode::CPR152));
    trigger->timedCheck();
    QVERIFY(active(27));
    QCOMPARE((*fx)["ventilationMode"].get(), int(XE::VentilationMode::CPR100));
}

// This runs on a QCoreApplication, whose event loop settle processes.
QTEST_GUILESS_MAIN(TestAlarmKinds)
#include "tst_alarmkinds.moc"
