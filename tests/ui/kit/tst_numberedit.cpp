/*
 * Exercises the soft-key bar Dialog and the NumberEdit digit entry by sending synthetic key
 * presses through Qt's event system and checking emitted signals, digits, timers and geometry. A
 * RecordingIoManager member collects fatal stops and is cleared before each test, so fatal-stop
 * checks see only the current test. initTestCase loads the Basics texts once and sizes a shared
 * 320x240 parent widget on which every dialog and edit is placed. Data-driven tests pair a maximum
 * and base with expected digit strings, and timer helpers expire or track the inactivity timer
 * without waiting real time.
 */
#include "core/diagnostics/Global.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "tests/support/FailedChecks.h"
#include "tests/support/RecordingIoManager.h"
#include "tests/support/TimerExpiry.h"
#include "tests/support/TimerRestart.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/NumberEdit.h"
#include "ui/kit/Resource.h"

#include <QApplication>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QTest>

namespace {

// The front panel posts key events with the key code only, no text.
bool press(QWidget* receiver, int key)
{
    // Empty text and no modifier mirror the panel events, so the widgets must act on the key code
    // alone.
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, QString());
    QApplication::sendEvent(receiver, &event);
    // Whether the receiver accepted the event tells a handled or swallowed key apart from one left
    // for the parent.
    return event.isAccepted();
}

} // namespace

// The soft-key bar and the digit-by-digit number entry.
class TestNumberEdit : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Clearing the recorded I/O keeps fatal stops from an earlier test out of the counts checked
    // in later ones.
    void init() { io.clear(); }

    void softKeysSelectOnlyEnabledKeys();
    void softKeyGeometry();
    void digitCount_data();
    void digitCount();
    void zeroMaximumFails();
    void firstTurnSetsTheDigit_data();
    void firstTurnSetsTheDigit();
    void digitsStayWithinTheMaximum();
    void entryNeedsEveryDigit();
    void defaultNumberIsClamped();
    void inactivityAborts();
    void keysRestartTheIdleTime_data();
    void keysRestartTheIdleTime();
    void abortKey();
    void getNumberRejectsWhatDoesNotFit_data();
    void getNumberRejectsWhatDoesNotFit();
    void clampNumber();

private:
    RecordingIoManager io;
    Basics* basics = nullptr;
    // Parent of every widget under test; its 320x240 size sets the soft-key bar width and the area
    // a NumberEdit fills.
    QWidget screen;
};

void TestNumberEdit::initTestCase()
{
    // Parented to the test object, so it is deleted along with it.
    basics = new Basics(QStringLiteral(":basics.bxml"), QStringLiteral(":languages.bxml"), this);
    screen.resize(320, 240);
}

void TestNumberEdit::cleanupTestCase()
{
    Resource::release();
}

void TestNumberEdit::softKeysSelectOnlyEnabledKeys()
{
    Dialog dialog(&screen, I18nString("ok"), I18nString(), I18nString("back"));
    QSignalSpy select(&dialog, &Dialog::userSelect);
    // W acts as the right soft key and T as the left, as the emitted Button values show.
    QVERIFY(press(&dialog, Qt::Key_W));
    QVERIFY(press(&dialog, Qt::Key_T));
    QVERIFY(press(&dialog, Qt::Key_E)); // no middle key: swallowed
    QCOMPARE(select.size(), 2);
    QCOMPARE(select.at(0).at(0).value<Dialog::Button>(), Dialog::Right);
    QCOMPARE(select.at(1).at(0).value<Dialog::Button>(), Dialog::Left);

    // A disabled key is still accepted but emits nothing, so the count stays at 2.
    dialog.setButtonEnabled(Dialog::Right, false);
    QVERIFY(press(&dialog, Qt::Key_W));
    QCOMPARE(select.size(), 2);
    // With swallowing off, a key the bar cannot use is not accepted and so passes on to the
    // parent.
    dialog.setSwallow(false);
    QVERIFY(!press(&dialog, Qt::Key_W));
    QVERIFY(!press(&dialog, Qt::Key_1)); // other keys go on to the screen
}

void TestNumberEdit::softKeyGeometry()
{
    Dialog dialog(&screen, I18nString("a"), I18nString("b"), I18nString("c"));
    // The bar spans the full parent width at 29 pixels high; each button is 104 pixels wide
    // (1..104, 107..210, 214..317) and 28 high (0..27).
    QCOMPARE(dialog.size(), QSize(320, 29));
    QCOMPARE(dialog.buttonRect(Dialog::Left), QRect(QPoint(1, 0), QPoint(104, 27)));
    QCOMPARE(dialog.buttonRect(Dialog::Middle), QRect(QPoint(107, 0), QPoint(210, 27)));
    QCOMPARE(dialog.buttonRect(Dialog::Right), QRect(QPoint(214, 0), QPoint(317, 27)));
}

void TestNumberEdit::digitCount_data()
{
    QTest::addColumn<qulonglong>("maximum");
    QTest::addColumn<int>("base");
    QTest::addColumn<QByteArray>("maxDigits");
    // Each expected text is the maximum written in its base: zzzz in base 36 is 36^4 - 1 =
    // 1679615, hence four digits.
    QTest::newRow("access code") << qulonglong(1679615) << 36 << QByteArray("zzzz");
    QTest::newRow("250 decimal") << qulonglong(250) << 10 << QByteArray("250");
    QTest::newRow("one digit") << qulonglong(7) << 8 << QByteArray("7");
    // 36^10 - 1 is far above the int range; the same maximum drives the getNumber overflow rows.
    QTest::newRow("ten base-36 digits") << qulonglong(3656158440062975ULL) << 36 << QByteArray("zzzzzzzzzz");
    QTest::newRow("hex") << qulonglong(0x1ff) << 16 << QByteArray("1ff");
}

void TestNumberEdit::digitCount()
{
    QFETCH(qulonglong, maximum);
    QFETCH(int, base);
    QFETCH(QByteArray, maxDigits);
    // The y of 40 is where the edit starts; it fills the rest of the parent, (0,40) to (319,239),
    // and stays hidden until an entry begins.
    NumberEdit edit(&screen, 40, maximum, base);
    QCOMPARE(edit.digitCountValue(), maxDigits.size());
    QCOMPARE(QByteArray(edit.maxDigitsText()), maxDigits);
    QCOMPARE(io.fatalStops, 0);
    QVERIFY(edit.isHidden());
    QCOMPARE(edit.geometry(), QRect(QPoint(0, 40), QPoint(319, 239)));
}

void TestNumberEdit::zeroMaximumFails()
{
    // A zero maximum has no digits: the call returns 0 and records a fatal stop naming the
    // function.
    QCOMPARE(NumberEdit::getDigitCount(0, 10), 0);
    VERIFY_FATAL_STOP(io, "NumberEdit::getDigitCount");
}

void TestNumberEdit::firstTurnSetsTheDigit_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QByteArray>("digits");
    // Unset digits show as -; the first up turn gives 0 and the first down turn wraps to z, the
    // top base-36 digit.
    QTest::newRow("up from unset") << int(Qt::Key_2) << QByteArray("0---");
    QTest::newRow("down from unset") << int(Qt::Key_1) << QByteArray("z---");
}

void TestNumberEdit::firstTurnSetsTheDigit()
{
    QFETCH(int, key);
    QFETCH(QByteArray, digits);
    NumberEdit edit(&screen, 0, 1679615, 36);
    edit.enterNumber(I18nString("code"), nullptr);
    // The right key stays disabled until the current digit is set.
    QVERIFY(!edit.softKeys().isButtonEnabled(Dialog::Right));
    QVERIFY(press(&edit.softKeys(), key));
    QCOMPARE(QByteArray(edit.digits()), digits);
    QVERIFY(edit.softKeys().isButtonEnabled(Dialog::Right));
}

void TestNumberEdit::digitsStayWithinTheMaximum()
{
    NumberEdit edit(&screen, 0, 250, 10);
    // The default 25- fills the first two digits; two next-digit presses move the cursor past
    // them.
    edit.enterNumber(I18nString("number"), "25-");
    // The default's digits are taken; move to the third digit.
    QVERIFY(press(&edit.softKeys(), Qt::Key_W));
    QVERIFY(press(&edit.softKeys(), Qt::Key_W));
    QCOMPARE(edit.getPos(), 2);
    QVERIFY(press(&edit.softKeys(), Qt::Key_2));
    QCOMPARE(QByteArray(edit.digits()), QByteArray("250"));
    QVERIFY(press(&edit.softKeys(), Qt::Key_2)); // 1 would exceed 250: wraps back to 0
    QCOMPARE(QByteArray(edit.digits()), QByteArray("250"));
    QVERIFY(press(&edit.softKeys(), Qt::Key_1)); // 9 would exceed 250: held at 0
    QCOMPARE(QByteArray(edit.digits()), QByteArray("250"));

    // Going back to a smaller first digit frees the others again.
    NumberEdit other(&screen, 0, 250, 10);
    other.enterNumber(I18nString("number"), nullptr);
    QVERIFY(press(&other.softKeys(), Qt::Key_1)); // 9, clamped to the maximum's 2
    QCOMPARE(QByteArray(other.digits()), QByteArray("2--"));
    // Down from 2 gives 1; with the first digit now below the maximum's, the second may reach 9,
    // since 19x stays under 250.
    QVERIFY(press(&other.softKeys(), Qt::Key_1));
    QCOMPARE(QByteArray(other.digits()), QByteArray("1--"));
    QVERIFY(press(&other.softKeys(), Qt::Key_W));
    QVERIFY(press(&other.softKeys(), Qt::Key_1));
    QCOMPARE(QByteArray(other.digits()), QByteArray("19-"));
}

void TestNumberEdit::entryNeedsEveryDigit()
{
    NumberEdit edit(&screen, 0, 999, 10);
    QSignalSpy entered(&edit, &NumberEdit::entered);
    edit.enterNumber(I18nString("number"), nullptr);
    // For each digit, W before any turn is swallowed without moving; two up turns go unset to 0 to
    // 1; W then advances. W on the last digit completes the entry, so entered fires once with 111.
    for (int digit = 0; digit < 3; ++digit) {
        QVERIFY(press(&edit.softKeys(), Qt::Key_W)); // swallowed: the digit is not set yet
        QCOMPARE(edit.getPos(), digit);
        QVERIFY(press(&edit.softKeys(), Qt::Key_2));
        QVERIFY(press(&edit.softKeys(), Qt::Key_2));
        QVERIFY(press(&edit.softKeys(), Qt::Key_W));
    }
    QCOMPARE(entered.size(), 1);
    QCOMPARE(QByteArray(entered.at(0).at(0).value<const char*>()), QByteArray("111"));
    QCOMPARE(edit.getNumber(), 111);
    // Once the entry is complete, the right key shows the ok text.
    QCOMPARE(edit.softKeys().buttonText(Dialog::Right).key(), PATH::strings_dialog_ok);
}

void TestNumberEdit::defaultNumberIsClamped()
{
    NumberEdit edit(&screen, 0, 250, 10);
    // 399 is above 250, so the default is clamped to the maximum; being complete, it enables the
    // right key at once.
    edit.enterNumber(I18nString("number"), "399");
    QCOMPARE(QByteArray(edit.digits()), QByteArray("250"));
    QVERIFY(edit.softKeys().isButtonEnabled(Dialog::Right));

    // x is not a decimal digit, so the default is refused with a fatal stop.
    edit.enterNumber(I18nString("number"), "2x0");
    VERIFY_FATAL_STOP(io, "NumberEdit::enterNumber");
}

void TestNumberEdit::inactivityAborts()
{
    NumberEdit edit(&screen, 0, 999, 10);
    QSignalSpy aborted(&edit, &NumberEdit::aborted);
    edit.enterNumber(I18nString("number"), nullptr);
    // expire fires the 5000 ms timer without real waiting.
    QCOMPARE(edit.inactivityTimer().interval(), 5000);
    QVERIFY(edit.inactivityTimer().isActive());
    QVERIFY(expire(edit.inactivityTimer())); // five seconds of silence
    QCOMPARE(aborted.size(), 1);
    QVERIFY(!edit.inactivityTimer().isActive()); // no second abort follows

    // Without the abort key silence does nothing.
    edit.enableAbortButton(false);
    QVERIFY(edit.softKeys().buttonText(Dialog::Middle).qstring().isEmpty());
    edit.enterNumber(I18nString("number"), nullptr);
    QVERIFY(edit.inactivityTimer().isActive());
    QVERIFY(expire(edit.inactivityTimer()));
    QCOMPARE(aborted.size(), 1);
}

void TestNumberEdit::keysRestartTheIdleTime_data()
{
    QTest::addColumn<int>("key");
    QTest::newRow("encoder turned up") << int(Qt::Key_2);
    QTest::newRow("encoder turned down") << int(Qt::Key_1);
    QTest::newRow("next digit") << int(Qt::Key_W);
}

// A key of the entry starts its five seconds without a key afresh: an entry is not aborted while
// its digits are being turned.
void TestNumberEdit::keysRestartTheIdleTime()
{
    QFETCH(int, key);
    NumberEdit edit(&screen, 0, 999, 10);
    edit.enterNumber(I18nString("number"), "1--");
    // Marks the running period so that a restart caused by the key press can be detected.
    markRunningPeriod(edit.inactivityTimer());
    QVERIFY(!periodRestarted(edit.inactivityTimer()));
    QVERIFY(press(&edit.softKeys(), key));
    QVERIFY(edit.inactivityTimer().isActive());
    QVERIFY(periodRestarted(edit.inactivityTimer()));
}

void TestNumberEdit::abortKey()
{
    NumberEdit edit(&screen, 0, 999, 10);
    QSignalSpy aborted(&edit, &NumberEdit::aborted);
    edit.enterNumber(I18nString("number"), nullptr);
    QCOMPARE(edit.softKeys().buttonText(Dialog::Middle).key(), PATH::strings_dialog_cancel);
    // E is the middle key; it aborts at once and stops the inactivity timer, so no timeout aborts
    // a second time.
    QVERIFY(press(&edit.softKeys(), Qt::Key_E));
    QCOMPARE(aborted.size(), 1);
    QVERIFY(!edit.inactivityTimer().isActive());
}

void TestNumberEdit::getNumberRejectsWhatDoesNotFit_data()
{
    QTest::addColumn<QByteArray>("digits");
    QTest::addColumn<int>("number");
    // The edit's maximum has ten base-36 digits, wider than int; getNumber gives the value only
    // when every digit is set and the value fits in int, otherwise 0. zzz is 36^3 - 1 = 46655, and
    // 0000zik0zj is 2147483647, so one step above it gives 0.
    QTest::newRow("small") << QByteArray("0000000zzz") << 46655;
    QTest::newRow("largest int") << QByteArray("0000zik0zj") << 2147483647;
    QTest::newRow("one above") << QByteArray("0000zik0zk") << 0;
    QTest::newRow("all z") << QByteArray("zzzzzzzzzz") << 0;
    QTest::newRow("unset digit") << QByteArray("000000001-") << 0;
}

void TestNumberEdit::getNumberRejectsWhatDoesNotFit()
{
    QFETCH(QByteArray, digits);
    QFETCH(int, number);
    NumberEdit edit(&screen, 0, 3656158440062975ULL, 36);
    edit.enterNumber(I18nString("number"), digits.constData());
    // Each default lies within the maximum, so it is stored unchanged, the unset digit included.
    QCOMPARE(QByteArray(edit.digits()), digits);
    QCOMPARE(edit.getNumber(), number);
}

void TestNumberEdit::clampNumber()
{
    NumberEdit edit(&screen, 0, 9999, 10);
    edit.enterNumber(I18nString("number"), "9000");
    // clampNumber bounds the entered value to [10, 500], returns it and rewrites the digits
    // zero-padded to full width: 9000 becomes 0500 and 3 becomes 0010.
    QCOMPARE(edit.clampNumber(10, 500), 500);
    QCOMPARE(QByteArray(edit.digits()), QByteArray("0500"));
    edit.enterNumber(I18nString("number"), "0003");
    QCOMPARE(edit.clampNumber(10, 500), 10);
    QCOMPARE(QByteArray(edit.digits()), QByteArray("0010"));
}

// Creates the application object that widget events need, then runs every private slot as a test.
QTEST_MAIN(TestNumberEdit)
#include "tst_numberedit.moc"
