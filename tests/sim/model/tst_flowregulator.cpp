#include "sim/model/FlowRegulator.h"

#include <QtTest>

#include <functional>

using namespace corvex::model;

namespace {

// The measured flow for a demand, and the setpoint for a step of the delivery.
using Valve = std::function<int16_t(int16_t demand)>;
using Setpoint = std::function<int32_t(int step)>;

// Runs one delivery of `steps` 2 ms steps against the valve, the measured flow lagging the demand
// by one step as in the plant.
void deliver(FlowRegulator& r, const Valve& valve, const Setpoint& setpoint, int steps)
{
    r.beginDelivery();
    int16_t measured = 0;
    for (int i = 0; i < steps; ++i)
        measured = valve(r.step(setpoint(i), measured));
}

} // namespace

Q_DECLARE_METATYPE(Valve)
Q_DECLARE_METATYPE(Setpoint)

class TestFlowRegulator : public QObject
{
    Q_OBJECT

private slots:
    void startValue_data();
    void startValue();
    void deceleratingDeliveryStartsFresh();
    void setpointRisesGently();
};

void TestFlowRegulator::startValue_data()
{
    QTest::addColumn<Valve>("valve");
    QTest::addColumn<Setpoint>("setpoint");
    QTest::addColumn<bool>("learns");
    // Flow in proportion to the demand, as below the steep top of the valve table.
    const Valve proportional = [](int16_t demand) { return int16_t(std::max<int>(demand, 0) / 5); };
    // The valve fully open gives a fixed flow, short of the setpoint.
    const Valve open = [](int16_t demand) { return int16_t(std::min(std::max<int>(demand, 0) / 5, 2000)); };
    const Setpoint constant = [](int) { return 3200; };
    const Setpoint decelerating = [](int step) { return 6400 - 16 * step; };
    QTest::newRow("proportional valve, constant setpoint") << proportional << constant << true;
    QTest::newRow("valve fully open, short of the setpoint") << open << Setpoint([](int) { return 6400; }) << false;
    QTest::newRow("decelerating setpoint") << proportional << decelerating << false;
}

// The start value of the gain is learned from deliveries whose gain could adapt, and no other: a
// delivery with the valve fully open, or with a setpoint that never holds still, leaves it.
void TestFlowRegulator::startValue()
{
    QFETCH(Valve, valve);
    QFETCH(Setpoint, setpoint);
    QFETCH(bool, learns);
    FlowRegulator r;
    deliver(r, valve, setpoint, 200);
    const int32_t first = r.startValue();
    for (int i = 0; i < 10; ++i)
        deliver(r, valve, setpoint, 200);
    if (learns) {
        QVERIFY(first != FlowRegulator::kGainStart);
        // Learned again each time from the settled gain, it stays within one margin of it.
        QVERIFY2(qAbs(r.startValue() - first) < (1 << 25), qPrintable(QString::number(r.startValue() - first)));
    } else {
        QCOMPARE(r.startValue(), FlowRegulator::kGainStart);
        QCOMPARE(first, FlowRegulator::kGainStart);
    }
}

// A decelerating delivery starts from the gain of a fresh regulator whatever constant deliveries
// have taught it, and leaves their start value to the constant deliveries that follow.
void TestFlowRegulator::deceleratingDeliveryStartsFresh()
{
    FlowRegulator r;
    const Valve proportional = [](int16_t demand) { return int16_t(std::max<int>(demand, 0) / 5); };
    for (int i = 0; i < 5; ++i)
        deliver(r, proportional, [](int) { return 3200; }, 200);
    const int32_t learned = r.startValue();
    QVERIFY(learned != FlowRegulator::kGainStart);
    r.beginDelivery(true);
    QCOMPARE(r.gainState(), FlowRegulator::kGainStart);
    r.beginDelivery();
    QCOMPARE(r.gainState(), learned);
}

// At the onset of a delivery the demand rises gently and steepest only some steps in, so the
// flow does not leap at a high resistance before the pressure limit can act.
void TestFlowRegulator::setpointRisesGently()
{
    FlowRegulator r;
    r.beginDelivery();
    int16_t previous = 0;
    int steepest = 0;
    int steepestAt = 0;
    for (int i = 0; i < 40; ++i) {
        const int16_t demand = r.step(6400, 0);
        if (demand - previous > steepest) {
            steepest = demand - previous;
            steepestAt = i;
        }
        previous = demand;
    }
    QVERIFY2(steepestAt >= 5, qPrintable(QString::number(steepestAt)));
    QVERIFY2(steepest < 1200, qPrintable(QString::number(steepest)));
}

QTEST_APPLESS_MAIN(TestFlowRegulator)
#include "tst_flowregulator.moc"
