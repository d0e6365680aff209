/*
 * Checks the trigger accessory through the model's step outputs. It tests a debouncer on its own
 * first, then whole models set up by plugIn and stepped by Periods, which records the trigger
 * status word and the inspiration flag once per 10 ms period. Each case changes inputs between
 * runs of periods and then reads the recorded vectors, so every timing is counted in period
 * indices. Input changes made between runs act on the periods that follow.
 */
#include "core/io/ControllerProtocol.h"
#include "sim/model/TriggerAccessory.h"
#include "sim/model/VentModel.h"
#include "tests/sim/model/ModelTrace.h"

#include <QtTest>

using namespace corvex::model;
using corvex::model::test::ModelTrace;
using corvex::model::test::TraceSample;

namespace {

namespace Status = XE::TriggerStatus;

// Steps a model in 10 ms periods and keeps the status word and inspiration flag of each.
struct Periods {
    explicit Periods(VentModel& m) : model(m) {}
    VentModel& model;
    std::vector<uint16_t> status;
    std::vector<uint8_t> insp;

    void run(int periods)
    {
        for (int p = 0; p < periods; ++p) {
            int16_t pr;
            uint8_t i;
            uint16_t a;
            uint16_t t;
            // 250 base steps make one 10 ms period, 40 µs each; only the outputs of the last step
            // are recorded.
            for (int k = 0; k < 250; ++k)
                model.step(&pr, &i, &a, &t);
            status.push_back(t);
            insp.push_back(i);
        }
    }
    // Counts the periods from index from whose status has any of the given bits set, so a mask of
    // several bits counts a period once.
    int count(uint16_t bit, std::size_t from = 0) const
    {
        int n = 0;
        for (std::size_t i = from; i < status.size(); ++i)
            n += (status[i] & bit) ? 1 : 0;
        return n;
    }
    // Counts rising edges of the inspiration flag; a breath already running at index from is not
    // counted.
    int inspirationStarts(std::size_t from = 0) const
    {
        int n = 0;
        // Starting at 1 or later keeps insp[i - 1] in range.
        for (std::size_t i = std::max<std::size_t>(from, 1); i < insp.size(); ++i)
            n += (insp[i] && !insp[i - 1]) ? 1 : 0;
        return n;
    }
};

// A model with the accessory plugged in from the start, initialised in the given mode.
void plugIn(VentModel& m, int mode = 2)
{
    // Inputs are written before initialize so that initialisation already sees the accessory and
    // the mode.
    m.inputs().command = 0;
    m.inputs().triggerEnabled = 1;
    m.inputs().mode = mode;
    m.initialize();
}

} // namespace

class TestTriggerAccessory : public QObject
{
    Q_OBJECT

private slots:
    void debouncerTakesSteadyChange();
    void connectedAfter210ms();
    void shortPressIgnored();
    void pressOutsideMode10();
    void mode10PressGivesOneBreath();
    void heldButtonRepeatsAfterBreathPeriod();
    void disconnectClearsFlags();
};

void TestTriggerAccessory::debouncerTakesSteadyChange()
{
    InputDebouncer d(15);
    d.step(1); // entering
    // After the entering step, 15 more steady 1s still give 0; the 17th input in a row is the
    // first to give 1.
    for (int i = 0; i < 15; ++i)
        QCOMPARE(int(d.step(1)), 0);
    QCOMPARE(int(d.step(1)), 1);
    // A glitch restarts the count.
    for (int i = 0; i < 10; ++i)
        d.step(0);
    // A single 1 after ten 0s restarts the count, so the following fifteen 0s leave the output at
    // 1.
    d.step(1);
    for (int i = 0; i < 15; ++i)
        d.step(0);
    QCOMPARE(int(d.out()), 1);
    // The sixteenth steady 0 flips the output.
    QCOMPARE(int(d.step(0)), 0);
}

void TestTriggerAccessory::connectedAfter210ms()
{
    VentModel m;
    plugIn(m);
    Periods p(m);
    p.run(30);
    // Periods 0 to 20, up to 210 ms, still show no connection.
    for (int i = 0; i < 21; ++i)
        QCOMPARE(int(p.status[std::size_t(i)] & Status::Connected), 0);
    QCOMPARE(int(p.status[21] & Status::Connected), Status::Connected); // the 22nd 10 ms step
}

void TestTriggerAccessory::shortPressIgnored()
{
    VentModel m;
    plugIn(m);
    Periods p(m);
    p.run(30);
    m.inputs().triggerPressed = 1;
    // 100 ms is shorter than the 200 ms press that pressOutsideMode10 shows is enough for Held.
    p.run(10); // 100 ms
    m.inputs().triggerPressed = 0;
    p.run(30);
    // Checked over all 70 periods, before, during and after the press.
    QCOMPARE(p.count(Status::Held | Status::Press | Status::Pressed), 0);
}

void TestTriggerAccessory::pressOutsideMode10()
{
    VentModel m;
    plugIn(m, 2);
    Periods p(m);
    p.run(30);
    m.inputs().triggerPressed = 1;
    p.run(20);
    QCOMPARE(int(p.status.back()), Status::Connected | Status::Held | Status::Pressed);
    m.inputs().triggerPressed = 0;
    p.run(20);
    QCOMPARE(int(p.status.back()), Status::Connected);
    QCOMPARE(p.count(Status::Press), 0); // no sequence runs, no press is counted
}

void TestTriggerAccessory::mode10PressGivesOneBreath()
{
    VentModel m;
    plugIn(m, 10);
    ModelTrace trace(m);
    QVERIFY(trace.runUntil([](const VentModelProbe& pr, const TraceSample&) { return pr.deviceMode == DeviceMode::Standby; }, 5000));
    // Command 51 is held for 10 periods, 100 ms, and then taken back to 0.
    m.inputs().command = 51;
    Periods p(m);
    p.run(10);
    m.inputs().command = 0;
    // With the accessory driving, no scheduled breath follows the first.
    p.run(700);
    const std::size_t from = p.status.size();
    // Starts at period 200, 2 s after the start command, which leaves the first breath out.
    QCOMPARE(p.inspirationStarts(200), 0);
    // Each press cycle lasts 6 s: 200 ms held, then 5.8 s released.
    for (int press = 0; press < 3; ++press) {
        m.inputs().triggerPressed = 1;
        p.run(20);
        m.inputs().triggerPressed = 0;
        p.run(580); // longer than the breath period of 5 s
    }
    QCOMPARE(p.count(Status::Press, from), 3); // one period per press
    QCOMPARE(p.inspirationStarts(from), 3);
}

void TestTriggerAccessory::heldButtonRepeatsAfterBreathPeriod()
{
    VentModel m;
    plugIn(m, 10);
    Periods p(m);
    p.run(40);
    m.inputs().triggerPressed = 1;
    p.run(1100); // 11 s held: a press at once, again after 5 s and 10 s
    QCOMPARE(p.count(Status::Press), 3);
}

void TestTriggerAccessory::disconnectClearsFlags()
{
    VentModel m;
    plugIn(m);
    Periods p(m);
    p.run(30);
    m.inputs().triggerPressed = 1;
    p.run(20);
    // Same setup and press as pressOutsideMode10, where this state compares equal to Connected |
    // Held | Pressed.
    QCOMPARE(int(p.status.back()), 0x0B);
    m.inputs().triggerEnabled = 0;
    // The status must be cleared completely within 250 ms of disabling.
    p.run(25);
    QCOMPARE(int(p.status.back()), 0);
}

// Builds main without an application object; the moc include is needed because the Q_OBJECT class
// is declared in this file.
QTEST_APPLESS_MAIN(TestTriggerAccessory)
#include "tst_triggeraccessory.moc"
