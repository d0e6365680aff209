/*
 * Drives CodeDialog on a fresh KitFixture screen for each test, entering codes as the front panel
 * does, with key presses sent to the dialog's soft-key widget. The stored code is the pinOpMode
 * setting read as a base-36 number, four digits long here, and the dialog is built with 36 and a
 * fixed second code. Tests check which of codeAccepted, codeDenied, codeChanged and aborted fire,
 * the state left behind and the setting's value.
 */
#include "resources/Path.h"
#include "tests/support/TimerExpiry.h"
#include "tests/ui/kit/KitFixture.h"
#include "ui/kit/CodeDialog.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Passed to the dialog as the second code; the verify rows expect it to be accepted with the
// argument true.
const QString masterCode = QStringLiteral("k7qz");

} // namespace

// The access-code dialog: verification, the second code, changing the code, the abort timer.
class TestCodeDialog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    // The Resource instance that each fixture fetches is released once, after the last test.
    void cleanupTestCase() { Resource::release(); }

    void verify_data();
    void verify();
    void changeNeedsConfirmation();
    void abortLeavesTheCode();
    void defaultPrompt();

private:
    // Types base-36 `digits` on a fresh entry (each digit turned up from '0') and finishes it.
    void type(const QString& digits);

    std::unique_ptr<KitFixture> kit;
    std::unique_ptr<CodeDialog> dialog;
};

void TestCodeDialog::init()
{
    // init and cleanup run around every test, so each test starts with new settings, a new screen
    // and a new dialog.
    kit = std::make_unique<KitFixture>();
    dialog = std::make_unique<CodeDialog>(&kit->screen, 0, &(*kit)["pinOpMode"], 36, masterCode);
}

void TestCodeDialog::cleanup()
{
    // The dialog goes first. It is a child of kit->screen, which would otherwise delete it while
    // the unique_ptr still owns it, and it holds a pointer to the fixture's setting.
    dialog.reset();
    kit.reset();
}

void TestCodeDialog::type(const QString& digits)
{
    Dialog& keys = dialog->softKeys();
    for (const QChar digit : digits) {
        // steps is the digit's position in NumberEdit::digitTable. A character missing from the
        // table gives -1, so the up loop does nothing and the digit stays '0'.
        const int steps = QString::fromLatin1(NumberEdit::digitTable).indexOf(digit);
        QKeyEvent first(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QString());
        QApplication::sendEvent(&keys, &first); // '-' becomes '0'
        for (int i = 0; i < steps; ++i) {
            QKeyEvent up(QEvent::KeyPress, Qt::Key_2, Qt::NoModifier, QString());
            QApplication::sendEvent(&keys, &up);
        }
        // Key_W ends the current digit; after the last one the entry is finished and the dialog
        // judges the code.
        QKeyEvent next(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QString());
        QApplication::sendEvent(&keys, &next);
    }
}

void TestCodeDialog::verify_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("accepted"); // -1 denied, 0 own code, 1 second code
    QTest::newRow("own code") << QStringLiteral("00a1") << 0;
    QTest::newRow("second code") << masterCode << 1;
    QTest::newRow("wrong code") << QStringLiteral("00a2") << -1;
    QTest::newRow("second code differs in one digit") << QStringLiteral("k7qy") << -1;
}

void TestCodeDialog::verify()
{
    QFETCH(QString, typed);
    QFETCH(int, accepted);
    (*kit)["pinOpMode"].set(10 * 36 + 1); // "00a1"
    QSignalSpy acceptedSpy(dialog.get(), &CodeDialog::codeAccepted);
    QSignalSpy denied(dialog.get(), &CodeDialog::codeDenied);
    // Recorded to prove it stays silent: the dialog reports the result only through its own
    // signals.
    QSignalSpy entered(dialog.get(), &NumberEdit::entered);
    dialog->unlock(I18nString(PATH::strings_accessCode_verify));
    QCOMPARE(dialog->getState(), int(CodeDialog::Verify));
    QCOMPARE(dialog->digitCountValue(), 4);
    type(typed);
    QCOMPARE(QString::fromLatin1(dialog->digits()), typed);
    QCOMPARE(dialog->getState(), int(CodeDialog::Idle));
    QCOMPARE(entered.size(), 0);
    if (accepted < 0) {
        QCOMPARE(denied.size(), 1);
        QCOMPARE(acceptedSpy.size(), 0);
    } else {
        QCOMPARE(denied.size(), 0);
        QCOMPARE(acceptedSpy.size(), 1);
        // The argument tells the two codes apart: true only for masterCode, false for the code
        // stored in the setting.
        QCOMPARE(acceptedSpy.at(0).at(0).toBool(), accepted == 1);
    }
}

void TestCodeDialog::changeNeedsConfirmation()
{
    Setting& code = (*kit)["pinOpMode"];
    QSignalSpy changed(dialog.get(), &CodeDialog::codeChanged);
    dialog->changeCode(I18nString());
    QCOMPARE(dialog->getState(), int(CodeDialog::Change));
    type(QStringLiteral("zz01"));
    QCOMPARE(dialog->getState(), int(CodeDialog::Confirm));
    // Until confirmed, the setting keeps its starting value 0 and no codeChanged is sent.
    QCOMPARE(code.get(), 0);
    QCOMPARE(changed.size(), 0);
    QCOMPARE(dialog->softKeys().buttonText(Dialog::Right).key(), PATH::strings_dialog_ok);
    QVERIFY(dialog->softKeys().isButtonEnabled(Dialog::Right));

    QKeyEvent confirm(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QString());
    QApplication::sendEvent(&dialog->softKeys(), &confirm);
    // zz01 in base 36 is 35·46656 + 35·1296 + 0·36 + 1 = 1632960 + 45360 + 1 = 1678321.
    QCOMPARE(code.get(), 35 * 36 * 36 * 36 + 35 * 36 * 36 + 1);
    QCOMPARE(changed.size(), 1);
    QCOMPARE(dialog->getState(), int(CodeDialog::Idle));
    QVERIFY(dialog->softKeys().buttonText(Dialog::Right).qstring().isEmpty());
}

void TestCodeDialog::abortLeavesTheCode()
{
    Setting& code = (*kit)["pinOpMode"];
    QSignalSpy aborted(dialog.get(), &NumberEdit::aborted);
    QSignalSpy changed(dialog.get(), &CodeDialog::codeChanged);
    dialog->changeCode(I18nString());
    type(QStringLiteral("12"));
    // expire stops the single-shot timer and emits timeout at once. The dialog must then report
    // aborted, leave the timer stopped and keep the setting unchanged.
    QVERIFY(expire(dialog->inactivityTimer())); // five seconds without a key
    QCOMPARE(aborted.size(), 1);
    QVERIFY(!dialog->inactivityTimer().isActive());
    QCOMPARE(code.get(), 0);
    QCOMPARE(changed.size(), 0);
    // The next start sets the state afresh.
    dialog->unlock();
    QCOMPARE(dialog->getState(), int(CodeDialog::Verify));
}

void TestCodeDialog::defaultPrompt()
{
    // Three text length tests are registered before the dialog has ever been shown.
    QCOMPARE(dialog->getTextLengthTests().size(), std::size_t(3));
    dialog->unlock();
    QVERIFY(dialog->isVisible());
    const QImage shown = dialog->grab().toImage();
    // The grab covers the whole 320 by 240 screen that the fixture sets up.
    QCOMPARE(shown.size(), QSize(320, 240));
}

QTEST_MAIN(TestCodeDialog)
#include "tst_codedialog.moc"
