/*
 * Exercises the firmware update screen against a fake page I/O manager and a temporary directory
 * that stands in for the memory card. The version comparison, output trimming and report text
 * helpers are called directly as static functions. The screen tests drive the whole flow. Starting
 * with an empty path lists the card's update files and keeps polling the card with a timer.
 * Choosing a file, or passing one to start, mounts it as a container and runs a shell script the
 * test wrote. That run ends in fwUpdateDone, a log entry, an update report on the card and a
 * reboot key. Each test gets a fresh fixture and an emptied card directory from init.
 */
#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "service/pages/UpdateMode.h"
#include "tests/service/pages/PagesFixture.h"
#include "tests/support/ArrowInk.h"
#include "tests/support/PlantedPipe.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>

namespace {

// The running firmware version; init gives it to the fake version info, and every compareVersions
// row is measured against it.
const QString running = QStringLiteral("1.5.0");

// QVERIFY and QCOMPARE return from this helper only, so a failed write is reported but the calling
// test goes on.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

} // namespace

// The firmware update screen with a test card and update scripts the test writes itself.
class TestUpdateMode : public QObject
{
    Q_OBJECT

private slots:
    void init();
    // Each test builds its own PagesFixture in init, so it is finished after every test function
    // rather than once per test case.
    void cleanup() { PagesFixture::finish(fixture); }
    void cleanupTestCase() { Resource::release(); }

    void versionComparison_data();
    void versionComparison();
    void outputTrimming_data();
    void outputTrimming();
    void reportBytes();

    void fileListFollowsTheCard();
    void fileListShowsHiddenNames_data();
    void fileListShowsHiddenNames();
    void scriptRuns_data();
    void scriptRuns();
    void downdateRefusedAndBackListsAgain();
    void failuresBeforeTheScript_data();
    void failuresBeforeTheScript();
    void reportOnReadOnlyCardIsAFailure();
    void plantedPipesNeverBlock_data();
    void plantedPipesNeverBlock();
    void cardNamesAreLoggedEscaped();
    void cancelReboots();
    void titleTextLength();

private:
    UpdateMode* makeScreen()
    {
        return new UpdateMode(fixture->context(), &fixture->display, I18nString(PATH::menus_operator_update));
    }
    // Writes the update script and lets the container mount hand it out.
    void useScript(const QByteArray& body)
    {
        const QString path = scripts.filePath(QStringLiteral("update.sh"));
        writeFile(path, body);
        fixture->io.script = QFile::encodeName(path);
        fixture->io.containerResult = 0;
    }
    // The 4711 in the name is the serial number that init stores in serialDevice.
    QString reportPath() const { return card.filePath(QStringLiteral("update-4711.txt")); }

    std::unique_ptr<PagesFixture> fixture;
    QTemporaryDir card;
    QTemporaryDir scripts;
};

void TestUpdateMode::init()
{
    fixture = std::make_unique<PagesFixture>();
    fixture->io.versionInfo.overall.name = running;
    (*fixture)["serialDevice"].set(4711);
    QVERIFY(card.isValid());
    QVERIFY(scripts.isValid());
    // The temporary directories live as long as the test object, so the card is emptied and
    // recreated here to keep files from one test out of the next.
    QDir(card.path()).removeRecursively();
    QDir().mkpath(card.path());
}

void TestUpdateMode::versionComparison_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
    QTest::newRow("older patch") << "ZK40736-1.4.9.hex" << -1;
    QTest::newRow("same") << "ZK40736-1.5.0.hex" << 0;
    // A missing patch number reads as 0, so 1.5 equals the running 1.5.0.
    QTest::newRow("no patch counts as 0") << "ZK40736-1.5.hex" << 0;
    QTest::newRow("newer major") << "ZK40736-2.0.hex" << 1;
    QTest::newRow("newer patch") << "ZK40736-1.5.1.hex" << 1;
    // Parts compare as numbers: 10 is greater than 5, although "1.10" sorts before "1.5" as text.
    QTest::newRow("numbers, not text") << "ZK40736-1.10.hex" << 1;
    QTest::newRow("no version: no check") << "ZK40736-test.hex" << 0;
    // The prefix and extension match regardless of letter case, so a lower-case name is still
    // checked and found older.
    QTest::newRow("letter case does not escape") << "zk40736-1.4.9.HEX" << -1;
}

void TestUpdateMode::versionComparison()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    QCOMPARE(UpdateMode::compareVersions(name, running), expected);
}

void TestUpdateMode::outputTrimming_data()
{
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QStringList twenty;
    for (int i = 1; i <= 20; ++i)
        twenty.append(QString::number(i));
    // Only the last eleven lines stay: mid(9) keeps the numbers 10 to 20, which is eleven lines.
    QTest::newRow("twenty lines keep the last eleven")
        << QString() << twenty.join(QLatin1Char('\n')) + QLatin1Char('\n')
        << twenty.mid(9).join(QLatin1Char('\n')) + QLatin1Char('\n');
    QTest::newRow("eleven lines stay") << QString() << "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11" << "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11";
    // A carriage return lets the next text overwrite the current line, so only "100%" survives of
    // the three progress steps.
    QTest::newRow("progress in one piece") << "preparing\n" << "10%\r50%\r100%\n" << "preparing\n100%\n";
    // The return that ends the shown text still applies when the next piece arrives: "10%" is
    // replaced by "50%".
    QTest::newRow("progress in pieces, return first") << "preparing\n\r10%" << "\r50%" << "preparing\n50%";
    // Text that ends in a return is overwritten by the next piece, which itself ends in a return,
    // so the progress line vanishes and only "preparing\n" is left.
    QTest::newRow("a closing return drops its line") << "preparing\n10%\r" << "50%\r" << "preparing\n";
    // With no earlier line to fall back on, a return in the first line is kept as it is.
    QTest::newRow("a carriage return on the first line stays") << QString() << "a\rb\n" << "a\rb\n";
}

void TestUpdateMode::outputTrimming()
{
    QFETCH(QString, shown);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(UpdateMode::trimOutput(shown, text), expected);
}

void TestUpdateMode::reportBytes()
{
    // A fixed end time makes the report comparable byte for byte.
    const QDateTime end(QDate(2024, 3, 5), QTime(14, 15, 2));
    const QByteArray expected = "\r\n"
                                "Softwareupdate durchgef\xc3\xbchrt / software update performed:\r\n"
                                "Datum / date: 2024-03-05 14:15:02\r\n"
                                "Seriennummer / serial number: 123456\r\n"
                                "Updatedatei / update file: ZK40736-?.hex\r\n"
                                "\r\n\r\n"
                                "Unterschrift / signature:\r\n"
                                "\r\n\r\n\r\n";
    // The character in the name that has no plain-text form comes out as '?' in the report.
    QCOMPARE(UpdateMode::reportText(end, 123456, QStringLiteral("ZK40736-\u20ac.hex")), expected);
    // A name that would forge a line of the signed report stays on its own line.
    const QByteArray forged = UpdateMode::reportText(end, 123456, QStringLiteral("x\r\nSeriennummer / serial number: 1\x1b[2J\r\nZK40736-9.9.hex"));
    // The carriage return, line feed and control bytes in the name are written as \x escapes, so
    // the forged serial number stays inside the update-file line.
    QVERIFY2(forged.contains("Updatedatei / update file: x\\x0d\\x0aSeriennummer / serial number: 1\\x1b[2J\\x0d\\x0aZK40736-9.9.hex\r\n"),
             forged);
    // The forged name adds no line break of its own: the report has exactly as many CR LF pairs as
    // the plain one.
    QCOMPARE(forged.count("\r\n"), expected.count("\r\n"));
}

void TestUpdateMode::fileListFollowsTheCard()
{
    PagesIoManager& io = fixture->io;
    UpdateMode* const screen = makeScreen();
    QVERIFY(screen->isHidden());
    // An empty path opens the file list and starts the card poll.
    screen->start(QString());
    FileDialog& list = screen->fileDialog();
    QVERIFY(screen->cardTimer().isActive());
    QCOMPARE(list.list().count(), 0); // no card
    QVERIFY(!list.softKeys().isButtonEnabled(Dialog::Right));
    QCOMPARE(io.updatePreparations, 1);

    // Only regular files matching the update name pattern are listed, with letter case ignored:
    // other.hex and the directory are left out, and the rest appear in ascending version order.
    for (const char* name : {"ZK40736-2.0.hex", "zk40736-1.6.hex", "ZK40736-1.9.hex", "other.hex"})
        writeFile(card.filePath(QLatin1String(name)), "x");
    QVERIFY(QDir(card.path()).mkdir(QStringLiteral("ZK40736-3.0.hex"))); // a directory is no file
    io.card->directory = card.path();
    QVERIFY(QMetaObject::invokeMethod(screen, "readMMC"));
    QStringList names;
    for (int row = 0; row < list.list().count(); ++row)
        names.append(list.list().item(row)->text());
    QCOMPARE(names, QStringList({"zk40736-1.6.hex", "ZK40736-1.9.hex", "ZK40736-2.0.hex"}));
    QCOMPARE(list.list().currentRow(), 0);
    // The right key stays disabled until the unlock delay timer fires; the test calls unlock
    // directly instead of waiting.
    QVERIFY(!list.softKeys().isButtonEnabled(Dialog::Right));
    QVERIFY(list.unlockDelayTimer().isActive());
    QVERIFY(QMetaObject::invokeMethod(&list, "unlock"));
    QVERIFY(list.softKeys().isButtonEnabled(Dialog::Right));
    // Key 2 moves down and stops at the last row: three presses from row 0 end on row 2. Key 1
    // moves up.
    PagesFixture::press({Qt::Key_2, Qt::Key_2, Qt::Key_2});
    QCOMPARE(list.list().currentRow(), 2);
    PagesFixture::press(Qt::Key_1);
    QCOMPARE(list.list().currentRow(), 1);

    // A mounted card is not read again by the poll; a removed one empties the list.
    QVERIFY(QMetaObject::invokeMethod(screen, "readMMC"));
    QCOMPARE(list.list().count(), 3);
    io.card->directory.clear();
    QVERIFY(QMetaObject::invokeMethod(screen, "readMMC"));
    QCOMPARE(list.list().count(), 0);
    QVERIFY(!list.softKeys().isButtonEnabled(Dialog::Right));
    // Removing the card also asks the fake to unmount it, and "off" is the last mount request.
    QCOMPARE(io.card->mountsSoFar().back(), QByteArray("off"));
}

void TestUpdateMode::fileListShowsHiddenNames_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("downMoves");
    QTest::addColumn<bool>("above");
    QTest::addColumn<bool>("below");
    // Three files fit on the screen, so no arrow shows; with thirty, the first, a middle and the
    // last row are checked.
    QTest::newRow("all shown") << 3 << 2 << false << false;
    QTest::newRow("first") << 30 << 0 << false << true;
    QTest::newRow("middle") << 30 << 15 << true << true;
    QTest::newRow("last") << 30 << 29 << true << false;
}

// The update files as the menus show their rows: an arrow over or under the list while names lie
// beyond that edge, at every position, and no other arrow.
void TestUpdateMode::fileListShowsHiddenNames()
{
    QFETCH(int, files);
    QFETCH(int, downMoves);
    QFETCH(bool, above);
    QFETCH(bool, below);
    for (int i = 0; i < files; ++i)
        writeFile(card.filePath(QStringLiteral("ZK40736-1.%1.hex").arg(i, 2, 10, QLatin1Char('0'))), "x");
    fixture->io.card->directory = card.path();
    UpdateMode* const screen = makeScreen();
    screen->start(QString());
    FileDialog& dialog = screen->fileDialog();
    QCOMPARE(dialog.list().count(), files);
    for (int i = 0; i < downMoves; ++i)
        PagesFixture::press(Qt::Key_2);
    QCOMPARE(dialog.list().currentRow(), downMoves);

    // The list's own scroll bar stays hidden, and the arrows are drawn by the dialog above and
    // below it.
    QVERIFY(!dialog.list().verticalScrollBar()->isVisible()); // its step arrows show at either end
    const QImage shown = dialog.grab().toImage();
    const QRect list = dialog.list().geometry();
    // The top-left pixel is taken as the background colour, against which the arrow ink is
    // counted.
    const QColor background = shown.pixelColor(0, 0);
    // The upper region spans from the dialog top to the list, and the lower region from just under
    // the list to the soft keys.
    const ArrowInk over = arrowInk(shown, QRect(0, 0, shown.width(), list.top()), background);
    const ArrowInk under = arrowInk(shown, QRect(QPoint(0, list.bottom() + 1), QPoint(shown.width() - 1,
                                                 dialog.softKeys().geometry().top() - 1)), background);
    // A hidden-names edge must show one clean arrow; an edge with nothing beyond it must have no
    // ink at all.
    for (const auto& [hidden, ink] : {std::pair(above, over), std::pair(below, under)}) {
        if (hidden)
            QVERIFY2(ink.isPlain(), qPrintable(ink.describe()));
        else
            QCOMPARE(ink.pixels, 0);
    }
}

void TestUpdateMode::scriptRuns_data()
{
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("ending");
    QTest::addColumn<QString>("middleKey");
    // The script's printf prints progress separated by returns, which the screen trims to "100%".
    QTest::newRow("success") << QByteArray("echo step one\nprintf '10%%\\r50%%\\r100%%\\n'\nexit 0\n") << true
                             << "step one\n100%\n\nSUCCESS\n" << QString();
    QTest::newRow("error") << QByteArray("echo bad image >&2\nexit 3\n") << false
                           << "bad image\n\nFAILURE: the update has detected an error\n" << "back";
    // The shell kills itself with SIGKILL, which the screen reports as a crash rather than an
    // error exit.
    QTest::newRow("crash") << QByteArray("echo going\nkill -KILL $$\n") << false
                           << "going\n\nFAILURE: the update has crashed\n" << "back";
}

void TestUpdateMode::scriptRuns()
{
    QFETCH(QByteArray, script);
    QFETCH(bool, ok);
    QFETCH(QString, ending);
    QFETCH(QString, middleKey);
    PagesIoManager& io = fixture->io;
    writeFile(card.filePath(QStringLiteral("ZK40736-1.6.hex")), "container");
    // A file whose name only starts with the report's name must be left untouched.
    writeFile(reportPath() + QLatin1Char('~'), "the user's own"); // a name beside the report's is not ours
    // A leftover from an interrupted report write; a successful run removes it and logs an info
    // message.
    writeFile(card.filePath(QStringLiteral("update-17.txt.crvx-AbC123")), "left by a report cut short");
    io.card->directory = card.path();
    useScript(script);
    UpdateMode* const screen = makeScreen();
    QSignalSpy done(screen, &UpdateMode::fwUpdateDone);
    screen->start(QString());
    QVERIFY(QMetaObject::invokeMethod(&screen->fileDialog(), "unlock"));
    // Key W confirms the selected file: the list hides, the card poll stops and the preparing text
    // appears.
    PagesFixture::press(Qt::Key_W);
    QVERIFY(screen->fileDialog().isHidden());
    QVERIFY(!screen->cardTimer().isActive());
    QCOMPARE(screen->outputText(), QStringLiteral("preparing update from\n ZK40736-1.6.hex\n"));
    // A second confirm while the script runs must not reboot.
    PagesFixture::press(Qt::Key_W); // no key acts while the update runs
    QCOMPARE(io.reboots, 0);
    QVERIFY(done.wait(10000));
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.front().front().toBool(), ok);
    QVERIFY2(screen->outputText().endsWith(ending), qPrintable(screen->outputText()));
    // The file chosen from the list is passed to the mount as its encoded path.
    QCOMPARE(io.containers, QByteArrayList{QFile::encodeName(card.filePath(QStringLiteral("ZK40736-1.6.hex")))});
    QVERIFY(io.entries.front().line.contains("software update\tZK40736-1.6.hex"));
    QVERIFY(io.logFlushes >= 1);
    // After the update the card is no longer mounted, whatever the outcome.
    QVERIFY(!io.card->mounted);
    QCOMPARE(screen->softKeys().buttonText(Dialog::Right).qstring(), QStringLiteral("reboot"));
    // A Back key is offered only after a failure; after success the middle key is empty.
    QCOMPARE(screen->softKeys().buttonText(Dialog::Middle).qstring(), middleKey);
    QByteArrayList infos = io.messages(Diagnostics::Info);
    // On success the removal message comes last, so it is taken off before the result message is
    // checked.
    if (ok) // the report's writing took away what an earlier one left
        QVERIFY(infos.takeLast().contains("update-17.txt.crvx-AbC123, left by a write cut short"));
    QCOMPARE(infos.back(),
             ok ? QByteArray("\"update successful\"") : QByteArray(QTest::currentDataTag()) == "crash"
                                                           ? QByteArray("\"update crashed\"") : QByteArray("\"update failed\""));

    QFile report(reportPath());
    if (ok) {
        QVERIFY(report.open(QIODevice::ReadOnly));
        QVERIFY(report.readAll().contains("Updatedatei / update file: ZK40736-1.6.hex\r\n"));
        QCOMPARE(io.rebootPreparations, 1);
    } else {
        QVERIFY(!report.exists());
    }
    QFile own(reportPath() + QLatin1Char('~'));
    QVERIFY(own.open(QIODevice::ReadOnly));
    QCOMPARE(own.readAll(), QByteArray("the user's own"));
    // Three entries remain either way: the update file, the user's "~" file, and either the new
    // report (success) or the untouched leftover (failure).
    QCOMPARE(QDir(card.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 3);
    QCOMPARE(QFile::exists(card.filePath(QStringLiteral("update-17.txt.crvx-AbC123"))), !ok);
    QSignalSpy rebooted(screen, &UpdateMode::rebooted);
    // After the run, Key W triggers the reboot.
    PagesFixture::press(Qt::Key_W);
    QCOMPARE(rebooted.size(), 1);
    QCOMPARE(io.reboots, 1);
}

void TestUpdateMode::downdateRefusedAndBackListsAgain()
{
    PagesIoManager& io = fixture->io;
    writeFile(card.filePath(QStringLiteral("zk40736-1.4.9.hex")), "old");
    io.card->directory = card.path();
    UpdateMode* const screen = makeScreen();
    QSignalSpy done(screen, &UpdateMode::fwUpdateDone);
    screen->start(QString());
    QVERIFY(QMetaObject::invokeMethod(&screen->fileDialog(), "unlock"));
    // A downdate is refused at once, without a script, so fwUpdateDone has already fired when the
    // key press returns.
    PagesFixture::press(Qt::Key_W);
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.front().front().toBool(), false);
    QCOMPARE(screen->outputText(), QStringLiteral("Downdate is not allowed.\nFAILURE: the update has detected an error\n"));
    QVERIFY(io.containers.isEmpty());
    QVERIFY(io.entries.isEmpty()); // no update begun
    // Key E is Back here: the list shows again, the poll restarts and the middle key is cleared.
    PagesFixture::press(Qt::Key_E); // back
    QVERIFY(!screen->fileDialog().isHidden());
    QVERIFY(screen->cardTimer().isActive());
    QCOMPARE(screen->fileDialog().list().count(), 1);
    QVERIFY(screen->softKeys().buttonText(Dialog::Middle).qstring().isEmpty());
}

void TestUpdateMode::failuresBeforeTheScript_data()
{
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<int>("containerResult");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("warning");
    const QString failure = QStringLiteral("\nFAILURE: the update has detected an error\n");
    // Mount result 22 means a checksum error; any other non-zero result fails with no message of
    // its own and no warning.
    QTest::newRow("missing file") << false << 0 << "file does not exist.\n" + failure << QByteArray("\"file does not exist: ");
    QTest::newRow("checksum") << true << 22 << "wrong checksum, not started.\n" + failure << QByteArray("\"MD5 sum error.\"");
    QTest::newRow("other mount error") << true << -1 << failure << QByteArray();
}

void TestUpdateMode::failuresBeforeTheScript()
{
    QFETCH(bool, fileExists);
    QFETCH(int, containerResult);
    QFETCH(QString, output);
    QFETCH(QByteArray, warning);
    PagesIoManager& io = fixture->io;
    // An older version given directly (the service command) is never checked.
    const QString file = card.filePath(QStringLiteral("ZK40736-0.1.hex"));
    if (fileExists)
        writeFile(file, "container");
    useScript("exit 0\n");
    io.containerResult = containerResult;
    UpdateMode* const screen = makeScreen();
    QSignalSpy done(screen, &UpdateMode::fwUpdateDone);
    screen->start(file);
    QVERIFY(screen->fileDialog().isHidden());
    QVERIFY(done.wait(5000));
    QCOMPARE(done.front().front().toBool(), false);
    QCOMPARE(screen->outputText(), "preparing update from\n ZK40736-0.1.hex\n" + output);
    const QByteArrayList warnings = io.messages(Diagnostics::Warning);
    // A warning is expected exactly when the row names one, and then it must start with that text.
    QCOMPARE(warning.isEmpty(), warnings.isEmpty());
    if (!warning.isEmpty())
        QVERIFY(warnings.front().startsWith(warning));
}

void TestUpdateMode::reportOnReadOnlyCardIsAFailure()
{
    PagesIoManager& io = fixture->io;
    io.card->directory = card.path();
    // The card is mounted so that the report cannot be written to it.
    QVERIFY(io.mountMmc(true, false)); // as the service command leaves it
    const QString file = card.filePath(QStringLiteral("ZK40736-1.6.hex"));
    writeFile(file, "container");
    useScript("exit 0\n");
    UpdateMode* const screen = makeScreen();
    QSignalSpy done(screen, &UpdateMode::fwUpdateDone);
    screen->start(file);
    QVERIFY(done.wait(5000));
    // A report that cannot be written does not turn the update into a failure; it only adds a line
    // to the output and a warning.
    QCOMPARE(done.front().front().toBool(), true); // the update itself succeeded
    QVERIFY(!QFile::exists(reportPath()));
    QVERIFY(screen->outputText().endsWith(QStringLiteral("the update report could not be written to the memory card.\n")));
    QVERIFY(io.messages(Diagnostics::Warning).back().startsWith("\"failed to write the update report"));
}

void TestUpdateMode::plantedPipesNeverBlock_data()
{
    QTest::addColumn<bool>("asUpdateFile");
    QTest::addColumn<QString>("ending");
    QTest::newRow("update file") << true << QStringLiteral("file does not exist.\n\nFAILURE: the update has detected an error\n");
    QTest::newRow("report") << false << QStringLiteral("the update report could not be written to the memory card.\n");
}

void TestUpdateMode::plantedPipesNeverBlock()
{
    QFETCH(bool, asUpdateFile);
    QFETCH(QString, ending);
    PagesIoManager& io = fixture->io;
    io.card->directory = card.path();
    QVERIFY(io.mountMmc(true, true));
    const QString file = card.filePath(QStringLiteral("ZK40736-1.6.hex"));
    // A named pipe is planted either where the update file or where the report would be; opening
    // one for reading or writing could wait for ever.
    PlantedPipe pipe(asUpdateFile ? file : reportPath());
    QVERIFY(pipe.isMade());
    if (!asUpdateFile)
        writeFile(file, "container");
    useScript("exit 0\n");
    // Should the screen wait in the pipe, it is freed after a while, so the test fails instead of hanging.
    PipeRescue rescue(pipe);
    UpdateMode* const screen = makeScreen();
    QSignalSpy done(screen, &UpdateMode::fwUpdateDone);
    screen->start(file);
    // The rescue is stopped before any check can fail and return, so it never outlives this test.
    const bool ended = done.wait(5000);
    rescue.stop();
    QVERIFY(ended);
    // A pipe as the update file counts as a missing file and fails; a pipe as the report fails
    // only the report, after a successful update.
    QCOMPARE(done.front().front().toBool(), !asUpdateFile);
    QVERIFY2(screen->outputText().endsWith(ending), qPrintable(screen->outputText()));
    // The pipe is neither replaced nor removed by the report writing.
    QVERIFY(pipe.isPipe());
    QVERIFY(io.containers.isEmpty() == asUpdateFile); // a pipe is never handed on as a container
}

void TestUpdateMode::cardNamesAreLoggedEscaped()
{
    // A name on the card may hold any byte but "/": it must add no field and no line to the log, and
    // the screen shows the name that is used.
    PagesIoManager& io = fixture->io;
    // The newline, tab and escape byte are each shown as \x followed by two hex digits, as the
    // escaped text shows.
    const QString name = QStringLiteral("ZK40736-1.6\n\t\x1b[2J.hex");
    const QByteArray escaped = "ZK40736-1.6\\x0a\\x09\\x1b[2J.hex";
    writeFile(card.filePath(name), "container");
    // A failing mount ends the run early, so no script is needed here.
    io.containerResult = -1;
    UpdateMode* const screen = makeScreen();
    QSignalSpy done(screen, &UpdateMode::fwUpdateDone);
    screen->start(card.filePath(name));
    QVERIFY(done.wait(5000));
    QCOMPARE(io.entries.size(), 1);
    // The escaped name fills exactly one field: the entry still ends with one tab after it.
    QVERIFY2(io.entries.front().line.endsWith("event\tsoftware update\t" + escaped + '\t'), io.entries.front().line);
    QVERIFY2(screen->outputText().startsWith("preparing update from\n " + QString::fromLatin1(escaped) + '\n'),
             qPrintable(screen->outputText()));

    // With the file gone, the warning quotes the full path, and the name in it is escaped the same
    // way.
    QVERIFY(QFile::remove(card.filePath(name)));
    UpdateMode* const again = makeScreen();
    QSignalSpy doneAgain(again, &UpdateMode::fwUpdateDone);
    again->start(card.filePath(name));
    QVERIFY(doneAgain.wait(5000));
    QCOMPARE(io.messages(Diagnostics::Warning).back(), "\"file does not exist: " + QFile::encodeName(card.path()) + '/' + escaped + '"');
}

void TestUpdateMode::cancelReboots()
{
    UpdateMode* const screen = makeScreen();
    QSignalSpy rebooted(screen, &UpdateMode::rebooted);
    QSignalSpy done(screen, &UpdateMode::fwUpdateDone);
    screen->start(QString());
    // Key E on the list cancels the update screen and reboots at once, without any fwUpdateDone.
    PagesFixture::press(Qt::Key_E);
    QCOMPARE(rebooted.size(), 1);
    QVERIFY(done.isEmpty());
    QCOMPARE(fixture->io.rebootPreparations, 1);
    QCOMPARE(fixture->io.reboots, 1);
    QVERIFY(!screen->cardTimer().isActive());
}

void TestUpdateMode::titleTextLength()
{
    // The screen carries a single text length check, for its title in a 300 by 30 box.
    const mkList<TLT::Test> tests = makeScreen()->getTextLengthTests();
    QCOMPARE(int(tests.size()), 1);
    QCOMPARE(tests.front().name, QStringLiteral("update mode title"));
    QCOMPARE(tests.front().box, QSize(300, 30));
    QCOMPARE(tests.front().joinedText(QString()), QStringLiteral("Software update"));
}

QTEST_MAIN(TestUpdateMode)
#include "tst_updatemode.moc"
