/*
 * Drives the key test with sequences of characters. send() turns each letter into a key press and
 * each of the four marker characters into trigger-status emissions on the fixture's io double.
 * startTest() sets optQXT before it builds the view, so the trigger is enabled or left out from
 * the start, then starts the view and gives it focus. Each data row states four things: after
 * which event the end signal must have come, with which button, which keys went unhandled, and
 * what the trigger LED setting holds afterwards. A fresh fixture per test function keeps settings
 * from carrying over between rows.
 */
#include "tests/support/TimerExpiry.h"
#include "tests/ui/views/ViewsFixture.h"
#include "ui/views/KeyTest.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Events of a key-test sequence besides the keys: the trigger accessory plugged in, its button
// pressed (and released), plugged in with the button held (then released), unplugged.
constexpr char plugIn = '+';
constexpr char pressTrigger = '*';
constexpr char plugInPressed = '#';
constexpr char unplug = '-';

// Thirteen key letters; sending all of them with the trigger left out completes the test at index
// 12.
constexpr const char* allKeys = "ODAC56T34E12W";

} // namespace

// The key test on its own: which keys count, how it ends, the trigger accessory and its LED.
class TestKeyTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every function and data row, so no setting changed by one row is seen by the
    // next.
    void init() { f = std::make_unique<ViewsFixture>(); }
    void cleanup() { ViewsFixture::finish(f); }
    // Released once, after the last function, not with each fixture.
    void cleanupTestCase() { Resource::release(); }

    void keySequence_data();
    void keySequence();
    void progressRestartsTheTimer();
    void timeoutEndsTheTest_data();
    void timeoutEndsTheTest();
    void languageChangeKeepsTestedKeys();
    void textLengthTests();

private:
    KeyTest* startTest(bool withTrigger)
    {
        (*f)["optQXT"].set(withTrigger ? 1 : 0);
        auto* const test = new KeyTest(f->context(), &f->display); // deleted with the display's children
        test->start();
        test->setFocus();
        return test;
    }
    // Sends one event of a sequence; false when a key was left unhandled.
    bool send(KeyTest* test, char event)
    {
        // Read once, so the press and release of '*' keep whatever connected bit is already set;
        // with nothing plugged in, the press carries only the pressed bit.
        const int status = f->io.status.quiloTriggerStatus;
        switch (event) {
        case plugIn:
            f->io.emitQuilotrigger(VentilatorStatus::triggerConnected);
            return true;
        case pressTrigger:
            f->io.emitQuilotrigger(status | VentilatorStatus::triggerPressed);
            f->io.emitQuilotrigger(status & ~VentilatorStatus::triggerPressed);
            return true;
        case plugInPressed:
            // Connected and pressed in one status, then released: "plugged in pressed does not
            // count" expects this press not to test the trigger.
            f->io.emitQuilotrigger(VentilatorStatus::triggerConnected | VentilatorStatus::triggerPressed);
            f->io.emitQuilotrigger(VentilatorStatus::triggerConnected);
            return true;
        case unplug:
            // Zero clears both the connected and the pressed bit.
            f->io.emitQuilotrigger(0);
            return true;
        default: {
            QKeyEvent key(QEvent::KeyPress, event, Qt::NoModifier, QString());
            QApplication::sendEvent(test, &key);
            // Acceptance tells whether the view handled the key; rows list the unaccepted ones in
            // passedOn.
            return key.isAccepted();
        }
        }
    }
    QColor pixelAt(KeyTest* test, QPoint p) { return test->grab().toImage().pixelColor(p); }

    std::unique_ptr<ViewsFixture> f;
};

void TestKeyTest::keySequence_data()
{
    QTest::addColumn<bool>("withTrigger");
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<int>("endAt"); // the event after which `end` came, -1 none
    QTest::addColumn<int>("button");
    QTest::addColumn<QByteArray>("passedOn"); // the keys left unhandled
    QTest::addColumn<bool>("triggerTested");
    QTest::addColumn<int>("triggerLed");

    const QByteArray keys(allKeys);
    // With the trigger left out, the thirteen keys end at index 12 with Right; row "thirteen keys
    // wait for the trigger" shows the same keys leave an enabled test running with the LED on.
    QTest::newRow("all thirteen, trigger left out") << false << keys << 12 << int(Dialog::Right) << QByteArray()
                                                    << false << 0;
    // Two D presses in a row abort at index 1 with Middle; the next row shows one key between them
    // keeps the test going.
    QTest::newRow("D D aborts") << false << QByteArray("DD") << 1 << int(Dialog::Middle) << QByteArray() << false << 0;
    QTest::newRow("D O D goes on") << false << QByteArray("DOD") << -1 << -1 << QByteArray() << false << 0;
    QTest::newRow("D A D D aborts") << false << QByteArray("DADD") << 3 << int(Dialog::Middle) << QByteArray()
                                    << false << 0;
    // B, X and 7 are not among the thirteen and come back unaccepted; a single D does not end the
    // test.
    QTest::newRow("keys outside the map passed on")
        << false << QByteArray("BX7D") << -1 << -1 << QByteArray("BX7") << false << 0;
    QTest::newRow("thirteen keys wait for the trigger") << true << keys << -1 << -1 << QByteArray() << false << 1;
    // Keys at 0..12, plug-in at 13, press at 14: the end comes at index 14.
    QTest::newRow("trigger connected and pressed")
        << true << keys + plugIn + pressTrigger << 14 << int(Dialog::Right) << QByteArray() << true << 0;
    QTest::newRow("trigger pressed first, keys last")
        << true << QByteArray() + plugIn + pressTrigger + keys << 14 << int(Dialog::Right) << QByteArray() << true
        << 0;
    QTest::newRow("plugged in pressed does not count")
        << true << QByteArray("O") + plugInPressed << -1 << -1 << QByteArray() << false << 1;
    // Unplugging after a counted press leaves the test running, the trigger untested and the LED
    // off.
    QTest::newRow("unplugged after its press")
        << true << QByteArray() + plugIn + pressTrigger + unplug << -1 << -1 << QByteArray() << false << 0;
    QTest::newRow("plugged in again after unplugging")
        << true << QByteArray() + plugIn + pressTrigger + unplug + plugIn << -1 << -1 << QByteArray() << false << 1;
    // Trigger events still take indices 0 and 1 when the trigger is left out, so the keys run
    // 2..14 and the end comes at 14; the press is not counted.
    QTest::newRow("trigger pressed while left out")
        << false << QByteArray() + plugIn + pressTrigger + keys << 14 << int(Dialog::Right) << QByteArray() << false
        << 0;
}

void TestKeyTest::keySequence()
{
    QFETCH(bool, withTrigger);
    QFETCH(QByteArray, sequence);
    QFETCH(int, endAt);
    QFETCH(int, button);
    QFETCH(QByteArray, passedOn);
    QFETCH(bool, triggerTested);
    QFETCH(int, triggerLed);

    KeyTest* const test = startTest(withTrigger);
    QCOMPARE(test->isTriggerDisabled(), !withTrigger);
    QCOMPARE((*f)["quiloTriggerLed"].get(), withTrigger ? 1 : 0);
    QSignalSpy end(test, &KeyTest::end);
    QByteArray unhandled;
    for (int i = 0; i < sequence.size(); ++i) {
        if (!send(test, sequence.at(i)))
            unhandled.append(sequence.at(i));
        // Checked after every event so that an early end fails at the index where it came: zero
        // before endAt, exactly one from endAt on.
        QCOMPARE(end.count(), endAt >= 0 && i >= endAt ? 1 : 0);
    }
    QCOMPARE(unhandled, passedOn);
    if (endAt >= 0)
        QCOMPARE(end.at(0).at(0).value<Dialog::Button>(), Dialog::Button(button));
    QCOMPARE(test->isRunning(), endAt < 0);
    QCOMPARE(test->isTriggerTested(), triggerTested);
    QCOMPARE((*f)["quiloTriggerLed"].get(), triggerLed);
}

void TestKeyTest::progressRestartsTheTimer()
{
    KeyTest* const test = startTest(false);
    // findChild returns the first QTimer child; the test relies on it being the idle timer.
    QTimer* const timer = test->findChild<QTimer*>();
    QVERIFY(timer && timer->isActive() && timer->isSingleShot());
    QCOMPARE(timer->interval(), 20000);
    send(test, 'A');
    // Stopped by hand, so only the view restarting it can make it active again.
    timer->stop();
    send(test, 'A'); // already tested: no progress
    QVERIFY(!timer->isActive());
    send(test, 'C');
    QVERIFY(timer->isActive());
    timer->stop();
    f->io.emitQuilotrigger(VentilatorStatus::triggerConnected); // a trigger change counts as progress
    QVERIFY(timer->isActive());
}

void TestKeyTest::timeoutEndsTheTest_data()
{
    QTest::addColumn<QByteArray>("sequence");
    QTest::addColumn<int>("button");
    QTest::newRow("incomplete") << QByteArray("ODAC") << int(Dialog::Middle);
    QTest::newRow("nothing pressed") << QByteArray() << int(Dialog::Middle);
}

void TestKeyTest::timeoutEndsTheTest()
{
    QFETCH(QByteArray, sequence);
    QFETCH(int, button);
    KeyTest* const test = startTest(true);
    QSignalSpy end(test, &KeyTest::end);
    for (const char key : sequence)
        send(test, key);
    // The 20 s run out: the expiry itself ends the test.
    QTimer* const timer = test->findChild<QTimer*>();
    QVERIFY(timer);
    // expire() must report success before the spy is read.
    QVERIFY(expire(*timer));
    QCOMPARE(end.count(), 1);
    QCOMPARE(end.at(0).at(0).value<Dialog::Button>(), Dialog::Button(button));
    QVERIFY(!test->isRunning());
    // The LED setting returns to 0 when the test ends, although the trigger was enabled.
    QCOMPARE((*f)["quiloTriggerLed"].get(), 0);
    // Keys after the end change nothing.
    send(test, 'D');
    send(test, 'D');
    QCOMPARE(end.count(), 1);
}

void TestKeyTest::languageChangeKeepsTestedKeys()
{
    KeyTest* const test = startTest(false);
    // A point inside the drawn A key, whose colour changes once A is tested.
    const QPoint inKeyA(299, 94);
    const QColor untested = pixelAt(test, inKeyA);
    send(test, 'A');
    const QColor tested = pixelAt(test, inKeyA);
    QVERIFY(tested != untested);
    // The disabled trigger is drawn from the disabled picture.
    const QuiloImage* const disabled = Resource::getQuiloImage(QStringLiteral(":ftest_keys_disabled"));
    disabled->check();
    // One pixel of the view compared with the same point of the disabled picture.
    QCOMPARE(pixelAt(test, QPoint(251, 69)), disabled->pixmap.toImage().pixelColor(251, 69));
    (*f)["language"].set((*f)["language"].get() == 0 ? 1 : 0);
    QCOMPARE(pixelAt(test, inKeyA), tested);
}

void TestKeyTest::textLengthTests()
{
    // Built on the stack and never started: the text-length entries come from a view that is not
    // running.
    KeyTest test(f->context(), &f->display);
    const mkList<TLT::Test> tests = test.getTextLengthTests();
    QCOMPARE(int(tests.size()), 2);
    QCOMPARE(tests.front().name, QStringLiteral("keytest title"));
    QCOMPARE(tests.front().box, QSize(225, 21));
    // With "|" as separator, the title describes itself as a single string path.
    QCOMPARE(tests.front().describe(QStringLiteral("|")), QStringLiteral("strings/ftest/keysTitle"));
    QCOMPARE(tests.back().name, QStringLiteral("keytest text"));
    QCOMPARE(tests.back().box, QSize(217, 121));
    QCOMPARE(tests.back().fontSize, 15);
}

QTEST_MAIN(TestKeyTest)
#include "tst_keytest.moc"
