#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/settings/Md5Xml.h"
#include "service/pages/FileImExport.h"
#include "tests/service/pages/PagesFixture.h"
#include "tests/support/DrawnTexts.h"
#include "tests/support/HeldSyncs.h"
#include "tests/support/LeftoverDirs.h"
#include "tests/support/PlantedPipe.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <thread>

#include <csignal>
#include <sys/resource.h>

Q_DECLARE_METATYPE(CopyMode)

namespace {

const QString noCard = QStringLiteral("No SD card inserted.\n");
const QString exportFailed = QStringLiteral("\nError exporting data.\n");
const QString importFailed = QStringLiteral("\nError importing data.\n");
// What copies cut short leave on the card: the temporary files of the names they write.
const QStringList cardLeftovers{"crvxconf.xml.crvx-AbC123", "debug-SN123456_2024-03-05_141502.zk.crvx-x1Y2z3",
                                "fcheck-SN7_2024-03-05_141502.txt.crvx-000000"};

void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// The import and export page with a test card and device logs in the test's temporary directory.
class TestFileImExport : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup()
    {
        if (fixture) // a test may have switched the device off itself
            PagesFixture::finish(fixture);
    }
    void cleanupTestCase() { Resource::release(); }

    void failsBeforeCopying_data();
    void failsBeforeCopying();
    void logExportJoinsThePairs();
    void firstFailingPairStopsTheRest();
    void catFilesUsesNoShell();
    void configurationRoundTrip();
    void damagedConfigurationRefused();
    void namelessValuesRefused_data();
    void namelessValuesRefused();
    void importWithoutCardFileFails();
    void exportWithoutStagingFails();
    void importWithoutStagingFails();
    void okInertWhileCopying();
    void deletedWhileCopying();
    void switchedOffWhileTheCardHangs();
    void stoppedCopyPutsNothingInPlace_data();
    void stoppedCopyPutsNothingInPlace();
    void stoppedCopyKeepsTheNewerExport();
    void overlappingCopiesShareTheCard();
    void leftoversRemoved_data();
    void leftoversRemoved();
    void plantedPipesNeverBlock_data();
    void plantedPipesNeverBlock();
    void plantedCardEntries_data();
    void plantedCardEntries();
    void oversizedFilesAreNotCopied_data();
    void oversizedFilesAreNotCopied();
    void failedWriteKeepsTheEarlierFile();
    void followsTheLanguage();
    void textLengthTests();

private:
    FileImExport* run(CopyMode mode)
    {
        auto* const page = new FileImExport(fixture->context(), &fixture->display, mode, I18nString(PATH::menus_operator_imexport));
        page->start();
        return page;
    }
    static bool finished(FileImExport* page)
    {
        return QTest::qWaitFor([page] { return page->softKeys().isButtonEnabled(Dialog::Right); }, 5000);
    }
    QStringList cardFiles() const { return QDir(card.path()).entryList(QDir::Files, QDir::Name); }
    // Switched off while the card holds the copy's write: the page goes, its copy is left waiting.
    void leaveWaiting(FileImExport* page)
    {
        page->setStopLimit(0);
        delete page;
        QVERIFY(fixture->io.messages(Diagnostics::Warning).contains("\"copy still running after 0 ms, left to end on its own\""));
    }

    std::unique_ptr<PagesFixture> fixture;
    QTemporaryDir card;
    QString logs;
};

void TestFileImExport::init()
{
    fixture = std::make_unique<PagesFixture>();
    QVERIFY(card.isValid());
    QDir(card.path()).removeRecursively();
    QDir().mkpath(card.path());
    logs = QDir::tempPath();
    for (const QString& name : QDir(logs).entryList({"*.zk", "*.txt", "deviceconfig.xml"}, QDir::Files))
        QFile::remove(logs + QLatin1Char('/') + name);
    fixture->io.card->directory = card.path();
    (*fixture)["serialDevice"].set(123456);
}

void TestFileImExport::failsBeforeCopying_data()
{
    QTest::addColumn<CopyMode>("mode");
    QTest::addColumn<bool>("withCard");
    QTest::addColumn<bool>("mountFails");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no card, log export") << CopyMode::LogExport << false << false << noCard + exportFailed;
    QTest::newRow("no card, export") << CopyMode::ConfigExport << false << false << noCard + exportFailed;
    QTest::newRow("no card, import") << CopyMode::ConfigImport << false << false << noCard + importFailed;
    QTest::newRow("not writable, log export") << CopyMode::LogExport << true << true << "SD card not writable.\n" + exportFailed;
    QTest::newRow("not writable, export") << CopyMode::ConfigExport << true << true << "SD card not writable.\n" + exportFailed;
    QTest::newRow("not readable, import") << CopyMode::ConfigImport << true << true << "SD card not readable.\n" + importFailed;
}

void TestFileImExport::failsBeforeCopying()
{
    QFETCH(CopyMode, mode);
    QFETCH(bool, withCard);
    QFETCH(bool, mountFails);
    QFETCH(QString, expected);
    PagesIoManager& io = fixture->io;
    if (!withCard)
        io.card->directory.clear();
    io.card->failReadMount = io.card->failWritableMount = mountFails;
    FileImExport* const page = run(mode);
    QVERIFY(finished(page));
    QCOMPARE(page->text(), expected);
    QVERIFY(!io.card->mounted);
    QVERIFY(cardFiles().isEmpty());
}

void TestFileImExport::logExportJoinsThePairs()
{
    writeFile(logs + "/debug-1.zk", "debug one\n");
    writeFile(logs + "/debug-2.zk", "debug two\n");
    writeFile(logs + "/status_A-2.txt", "A second only\n");
    writeFile(logs + "/fcheck-1.txt", "check\n");
    FileImExport* const page = run(CopyMode::LogExport);
    QVERIFY(finished(page));
    QCOMPARE(page->text(), QStringLiteral("\nAll data successfully exported.\n"));
    QCOMPARE(fixture->io.logFlushes, 1);
    const QStringList files = cardFiles();
    QCOMPARE(files.size(), 3); // neither status_B nor status_C has a part
    const QRegularExpression tagged(QStringLiteral("^debug-SN123456_\\d{4}-\\d\\d-\\d\\d_\\d{6}\\.zk$"));
    QVERIFY2(tagged.match(files[0]).hasMatch(), qPrintable(files[0]));
    const QString tag = files[0].mid(6, files[0].size() - 9);
    QCOMPARE(files, QStringList({"debug-" + tag + ".zk", "fcheck-" + tag + ".txt", "status_A-" + tag + ".txt"}));
    QCOMPARE(readFile(card.filePath(files[0])), QByteArray("debug one\ndebug two\n"));
    QCOMPARE(readFile(card.filePath(files[2])), QByteArray("A second only\n"));
    QVERIFY(!fixture->io.card->mounted);
}

void TestFileImExport::firstFailingPairStopsTheRest()
{
    // A directory where the first half of the debug log should be cannot be read as a file.
    QVERIFY(QDir(logs).mkdir(QStringLiteral("debug-1.zk")));
    writeFile(logs + "/debug-2.zk", "debug\n");
    writeFile(logs + "/status_A-1.txt", "A\n");
    FileImExport* const page = run(CopyMode::LogExport);
    QVERIFY(finished(page));
    QVERIFY(QDir(logs).rmdir(QStringLiteral("debug-1.zk")));
    QCOMPARE(page->text(), "Export failed.\n" + exportFailed);
    QVERIFY(cardFiles().isEmpty()); // no half-written debug file, no status_A
    QVERIFY(fixture->io.messages(Diagnostics::Info).contains("\"failed to copydebuglog\""));
    QVERIFY(!fixture->io.card->mounted);
}

void TestFileImExport::catFilesUsesNoShell()
{
    // Names a shell would take apart or act on are only names here.
    const QString first = card.filePath(QStringLiteral("a b;touch x.txt"));
    const QString dest = card.filePath(QStringLiteral("out $(touch y).txt"));
    writeFile(first, "one");
    QVERIFY(FIECopyThread::catFiles(dest, first, card.filePath(QStringLiteral("missing")), 1024));
    QCOMPARE(readFile(dest), QByteArray("one"));
    QVERIFY(!QFile::exists(card.filePath(QStringLiteral("x.txt"))));
    QVERIFY(FIECopyThread::catFiles(card.filePath(QStringLiteral("none")), QString(), card.filePath(QStringLiteral("missing")), 1024));
    QVERIFY(!QFile::exists(card.filePath(QStringLiteral("none"))));
    QVERIFY(!FIECopyThread::catFiles(card.filePath(QStringLiteral("no/such/dir")), first, QString(), 1024));
}

void TestFileImExport::configurationRoundTrip()
{
    Setting& volume = (*fixture)["audioVolume"];
    const int exported = volume.getMaxValue();
    volume.set(exported);
    FileImExport* const out = run(CopyMode::ConfigExport);
    QVERIFY(!out->stagingFile().isEmpty());
    QVERIFY(out->stagingFile().startsWith(QDir::tempPath() + "/crvx-config-"));
    QCOMPARE(QFileInfo(QFileInfo(out->stagingFile()).path()).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFileDevice::Permissions());
    const QString staged = QFileInfo(out->stagingFile()).path();
    QVERIFY(finished(out));
    QCOMPARE(out->text(), QStringLiteral("\nAll data successfully exported.\n"));
    QVERIFY(!QFileInfo::exists(staged)); // staging removed after the run
    QCOMPARE(cardFiles(), QStringList("crvxconf.xml"));
    QVERIFY(readFile(card.filePath("crvxconf.xml")).contains("<!--"));

    volume.set(volume.getMinValue());
    FileImExport* const in = run(CopyMode::ConfigImport);
    QVERIFY(finished(in));
    QCOMPARE(in->text(), QStringLiteral("\nAll data successfully imported.\n"));
    QCOMPARE(volume.get(), exported);
    const QByteArrayList mounts = fixture->io.card->mountsSoFar();
    QCOMPARE(mounts.mid(mounts.size() - 2), QByteArrayList({"ro", "off"}));

    QSignalSpy closed(in, &FileImExport::close);
    PagesFixture::press(Qt::Key_W);
    QCOMPARE(closed.size(), 1);
}

void TestFileImExport::damagedConfigurationRefused()
{
    FileImExport* const out = run(CopyMode::ConfigExport);
    QVERIFY(finished(out));
    QByteArray xml = readFile(card.filePath("crvxconf.xml"));
    const int at = int(xml.indexOf("value=\"")) + 7;
    xml[at] = xml[at] == '1' ? '2' : '1';
    writeFile(card.filePath("crvxconf.xml"), xml);
    Setting& volume = (*fixture)["audioVolume"];
    const int before = volume.get();
    FileImExport* const in = run(CopyMode::ConfigImport);
    QVERIFY(finished(in));
    QCOMPARE(in->text(), importFailed);
    QCOMPARE(volume.get(), before);
}

void TestFileImExport::namelessValuesRefused_data()
{
    QTest::addColumn<QByteArray>("from"); // in the exported file
    QTest::addColumn<QByteArray>("to");
    QTest::newRow("mode 99") << QByteArray("\"settings/ventilationMode\" value=\"2\"")
                             << QByteArray("\"settings/ventilationMode\" value=\"99\"");
    QTest::newRow("mode 0") << QByteArray("\"settings/ventilationMode\" value=\"2\"")
                            << QByteArray("\"settings/ventilationMode\" value=\"0\"");
    QTest::newRow("patient group 3") << QByteArray("\"settings/patientType\" value=\"0\"")
                                     << QByteArray("\"settings/patientType\" value=\"3\"");
    QTest::newRow("language of the last patient") << QByteArray("\"settings/language\" value=\"0\" last_patient=\"0\"")
                                                  << QByteArray("\"settings/language\" value=\"0\" last_patient=\"12\"");
}

// The card's configuration with a number that names none of a value map's values is refused whole.
void TestFileImExport::namelessValuesRefused()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, to);
    Setting& volume = (*fixture)["audioVolume"];
    volume.set(volume.getMaxValue());
    FileImExport* const out = run(CopyMode::ConfigExport);
    QVERIFY(finished(out));
    QByteArray xml = readFile(card.filePath("crvxconf.xml"));
    xml.chop(Md5Xml::commentSize);
    QCOMPARE(xml.count(from), 1);
    xml.replace(from, to);
    writeFile(card.filePath("crvxconf.xml"), xml + "<!--" + QCryptographicHash::hash(xml, QCryptographicHash::Md5).toHex() + "-->\n");
    volume.set(volume.getMinValue());
    const QByteArray before = fixture->manager->getXML(false).toByteArray();
    FileImExport* const in = run(CopyMode::ConfigImport);
    QVERIFY(finished(in));
    QCOMPARE(in->text(), importFailed);
    QCOMPARE(fixture->manager->getXML(false).toByteArray(), before);
    QCOMPARE(fixture->io.fatalStops, 0);
}

void TestFileImExport::importWithoutCardFileFails()
{
    // A configuration planted where the staging file once had its fixed name is never taken.
    Setting& volume = (*fixture)["audioVolume"];
    const int before = volume.get();
    volume.set(volume.getMinValue());
    QVERIFY(fixture->manager->saveXML(QDir::tempPath() + "/deviceconfig.xml", true));
    volume.set(before);
    FileImExport* const page = run(CopyMode::ConfigImport);
    QVERIFY(finished(page));
    QCOMPARE(page->text(), "Import failed.\n" + importFailed);
    QCOMPARE(volume.get(), before);
    QVERIFY(fixture->io.messages(Diagnostics::Info).contains("\"failed to copy configuration from sdcard\""));
}

void TestFileImExport::exportWithoutStagingFails()
{
    fixture->io.persistency = QStringLiteral("/nonexistent/corvex");
    FileImExport* const page = run(CopyMode::ConfigExport);
    QVERIFY(finished(page));
    QCOMPARE(page->text(), "Export failed.\n" + exportFailed);
    QVERIFY(cardFiles().isEmpty());
    bool callReported = false;
    for (const QByteArray& message : fixture->io.messages(Diagnostics::Warning))
        callReported = callReported || message.contains("saveXML(configFile, true )");
    QVERIFY(callReported);
}

// Without its private directory the configuration is staged nowhere else: not at the root of the
// file system, not in the working directory.
void TestFileImExport::importWithoutStagingFails()
{
    FileImExport* const out = run(CopyMode::ConfigExport);
    QVERIFY(finished(out));
    QCOMPARE(cardFiles(), QStringList("crvxconf.xml"));
    const QStringList rootBefore = QDir::root().entryList(QDir::AllEntries | QDir::System | QDir::Hidden);
    const QStringList hereBefore = QDir::current().entryList(QDir::AllEntries | QDir::System | QDir::Hidden);

    fixture->io.persistency = QStringLiteral("/nonexistent/corvex");
    FileImExport* const in = run(CopyMode::ConfigImport);
    QVERIFY(finished(in));
    QCOMPARE(in->text(), "Import failed.\n" + importFailed);
    QVERIFY(in->stagingFile().isEmpty());
    QCOMPARE(QDir::root().entryList(QDir::AllEntries | QDir::System | QDir::Hidden), rootBefore);
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::System | QDir::Hidden), hereBefore);
    QCOMPARE(fixture->io.card->mountsSoFar().back(), QByteArray("off"));
}

void TestFileImExport::okInertWhileCopying()
{
    QSemaphore gate;
    fixture->io.card->gate = &gate;
    FileImExport* const page = run(CopyMode::LogExport);
    QSignalSpy closed(page, &FileImExport::close);
    QVERIFY(page->isCopying());
    QVERIFY(!page->softKeys().isButtonEnabled(Dialog::Right));
    PagesFixture::press(Qt::Key_W);
    QVERIFY(QMetaObject::invokeMethod(page, "dialogSelect"));
    QVERIFY(closed.isEmpty());
    gate.release();
    QVERIFY(finished(page));
    QVERIFY(QMetaObject::invokeMethod(page, "dialogSelect"));
    QCOMPARE(closed.size(), 1);
}

void TestFileImExport::deletedWhileCopying()
{
    QSemaphore gate;
    fixture->io.card->gate = &gate;
    QPointer<FileImExport> page = run(CopyMode::ConfigExport);
    QVERIFY(page->isCopying());
    // Switching off deletes the page while the copy waits on the card; the page waits for its thread.
    std::thread opener([&gate] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.release();
    });
    delete page;
    opener.join();
    QVERIFY(!page);
    QCoreApplication::processEvents(); // the thread's queued signals find no page
    QVERIFY(QDir(QDir::tempPath()).entryList({"crvx-config-*"}, QDir::Dirs).isEmpty());
}

// Switching off while the copy waits on a card that stopped answering: the page does not wait for
// it, and the device goes (page, settings, repository, I/O manager) while the copy still waits. Once
// the card answers, the copy ends on its own without touching any of them, leaves the card unmounted
// and takes its staging directory and itself away.
void TestFileImExport::switchedOffWhileTheCardHangs()
{
    PlantedPipe stalled(QDir::tempPath() + QStringLiteral("/stalled-card"));
    QVERIFY(stalled.isMade());
    const auto answerAtLast = qScopeGuard([&stalled] { stalled.release(); }); // also when a check fails
    const std::shared_ptr<PagesCard> hanging = fixture->io.card;
    hanging->stall = QDir::tempPath() + QStringLiteral("/stalled-card");
    QPointer<FileImExport> page = run(CopyMode::ConfigExport);
    const QString staged = QFileInfo(page->stagingFile()).path();
    QVERIFY(QFileInfo(staged).isDir());
    page->setStopLimit(50);
    delete page;
    QVERIFY(fixture->io.messages(Diagnostics::Warning).contains("\"copy still running after 50 ms, left to end on its own\""));
    QCOMPARE(fixture->io.fatalStops, 0);
    PagesFixture::finish(fixture);

    stalled.release();
    QVERIFY(QTest::qWaitFor([&staged] { return !QFileInfo::exists(staged); }, 5000));
    QCOMPARE(hanging->mountsSoFar(), QByteArrayList({"rw", "off"}));
    QVERIFY(!hanging->mounted);
    QVERIFY(cardFiles().isEmpty()); // the copy stopped at its next step
}

// A copy told to stop never puts a file in place, also when the card lets its write go only later.
void TestFileImExport::stoppedCopyPutsNothingInPlace_data()
{
    QTest::addColumn<CopyMode>("mode");
    QTest::newRow("configuration") << CopyMode::ConfigExport;
    QTest::newRow("logs") << CopyMode::LogExport;
}

void TestFileImExport::stoppedCopyPutsNothingInPlace()
{
    QFETCH(CopyMode, mode);
    writeFile(logs + "/debug-1.zk", "debug\n");
    writeFile(logs + "/fcheck-1.txt", "check\n");
    HeldSyncs held(card.path());
    FileImExport* const page = run(mode);
    QVERIFY(held.waitForHeld(1));
    leaveWaiting(page);
    held.release(0);
    const std::shared_ptr<PagesCard> hanging = fixture->io.card;
    QVERIFY(QTest::qWaitFor([&hanging] { return hanging->mountsSoFar() == QByteArrayList({"rw", "off"}); }, 5000));
    QCOMPARE(held.heldSoFar(), 1); // the later log pairs were not tried
    QCOMPARE(QDir(card.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), QStringList());
}

// Exported, switched off while the card holds the write, exported again with another value: the second
// export's success stays true when the card lets the first write go after the second.
void TestFileImExport::stoppedCopyKeepsTheNewerExport()
{
    HeldSyncs held(card.path());
    Setting& volume = (*fixture)["audioVolume"];
    volume.set(volume.getMinValue());
    FileImExport* const first = run(CopyMode::ConfigExport);
    const QString firstStaging = QFileInfo(first->stagingFile()).path();
    const QByteArray older = readFile(first->stagingFile());
    QVERIFY(held.waitForHeld(1));
    leaveWaiting(first);

    volume.set(volume.getMaxValue());
    FileImExport* const second = run(CopyMode::ConfigExport);
    const QByteArray newer = readFile(second->stagingFile());
    QVERIFY(newer != older);
    QVERIFY(held.waitForHeld(2));
    held.release(1);
    QVERIFY(finished(second));
    QCOMPARE(second->text(), QStringLiteral("\nAll data successfully exported.\n"));
    QCOMPARE(readFile(card.filePath("crvxconf.xml")), newer);

    held.release(0);
    QVERIFY(QTest::qWaitFor([&firstStaging] { return !QFileInfo::exists(firstStaging); }, 5000)); // the first copy ended
    QCOMPARE(readFile(card.filePath("crvxconf.xml")), newer);
    QCOMPARE(cardFiles(), QStringList("crvxconf.xml")); // the first copy's file went with it
}

// What copies cut short (the program killed while the card held a write) left behind goes at the next
// copy: its temporary files on a card mounted for writing, its staging directories in the
// persistency directory. Only names the device makes in the form it makes them go; everything else
// is someone's.
void TestFileImExport::leftoversRemoved_data()
{
    QTest::addColumn<CopyMode>("mode");
    QTest::addColumn<QStringList>("cardAfter"); // besides everything that is not the device's
    QTest::newRow("export") << CopyMode::ConfigExport << QStringList("crvxconf.xml");
    QTest::newRow("log export") << CopyMode::LogExport << QStringList();
    QTest::newRow("import: the card is only read") << CopyMode::ConfigImport << cardLeftovers;
}

void TestFileImExport::leftoversRemoved()
{
    QFETCH(CopyMode, mode);
    QFETCH(QStringList, cardAfter);
    for (const QString& name : cardLeftovers)
        writeFile(card.filePath(name), "left");
    const QStringList usersFiles{"crvxconf.xml.backup", "crvxconf.xml.crvx-AbC12", "crvxconf.xml.crvx-AbC1234",
                                 "crvxconf.xml~", "debug-SN123456.zk.crvx-AbC123", "notes.txt.crvx-AbC123",
                                 "shot.png~"};
    for (const QString& name : usersFiles)
        writeFile(card.filePath(name), "the user's own");
    QVERIFY(QDir(card.path()).mkdir("crvxconf.xml.crvx-Dir123"));
    QVERIFY(QFile::link(card.filePath("notes.txt.crvx-AbC123"), card.filePath("crvxconf.xml.crvx-Lnk123")));

    // The staging directories: one an ended program left, the rest look alike but are not such.
    const QString persistency = QDir::tempPath();
    const auto removePlanted = qScopeGuard([&persistency] { LeftoverDirs::removePlanted(persistency, "crvx-config-"); });
    const LeftoverDirs::EndedChild endedProgram;
    const QString ended = QString::number(endedProgram.pid());
    const QString staged = "crvx-config-" + ended + "-AbCdEf";
    QVERIFY(LeftoverDirs::plant(persistency, staged, 0700, {"deviceconfig.xml", "deviceconfig.xml.crvx-Q1w2E3"}));
    const QStringList lookAlikes{"crvx-config-" + ended + "-Mixed", "crvx-config-" + QString::number(LeftoverDirs::runningPid()) + "-AbCdEf",
                                 "crvx-config-User12"};
    QVERIFY(LeftoverDirs::plant(persistency, lookAlikes[0], 0700, {"deviceconfig.xml", "mine.txt"}));
    QVERIFY(LeftoverDirs::plant(persistency, lookAlikes[1], 0700, {"deviceconfig.xml"})); // another simulator's
    QVERIFY(LeftoverDirs::plant(persistency, lookAlikes[2], 0755, {"deviceconfig.xml", "mine.txt"}));
    writeFile(persistency + "/crvx-config-" + ended + "-AbCdEg", "the user's own"); // a file

    FileImExport* const page = run(mode);
    QVERIFY(finished(page));
    QStringList expected = usersFiles + cardAfter + QStringList({"crvxconf.xml.crvx-Dir123", "crvxconf.xml.crvx-Lnk123"});
    expected.sort();
    QCOMPARE(QDir(card.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
             expected);
    for (const QString& name : usersFiles)
        QCOMPARE(readFile(card.filePath(name)), QByteArray("the user's own"));
    QVERIFY(!QFileInfo::exists(persistency + '/' + staged));
    for (const QString& name : lookAlikes) {
        const QStringList held = LeftoverDirs::contents(persistency, name);
        QVERIFY2(held.contains("deviceconfig.xml"), qPrintable(name)); // kept whole
        QCOMPARE(readFile(persistency + '/' + name + "/deviceconfig.xml"), QByteArray("deviceconfig.xml"));
    }
    QCOMPARE(readFile(persistency + "/crvx-config-" + ended + "-AbCdEg"), QByteArray("the user's own"));
}

// Two copies overlap: the first, left waiting on the card when its page went, ends while the next one
// still copies. It ends only its own use of the card: the card stays mounted until the next is done.
void TestFileImExport::overlappingCopiesShareTheCard()
{
    HeldSyncs held(card.path());
    FileImExport* const first = run(CopyMode::ConfigExport);
    const QString firstStaging = QFileInfo(first->stagingFile()).path();
    QVERIFY(held.waitForHeld(1));
    leaveWaiting(first);
    writeFile(logs + "/debug-1.zk", "debug\n");
    FileImExport* const second = run(CopyMode::LogExport);
    QVERIFY(held.waitForHeld(2));

    const std::shared_ptr<PagesCard> shared = fixture->io.card;
    QVERIFY(shared->mounted);
    held.release(0);
    QVERIFY(QTest::qWaitFor([&firstStaging] { return !QFileInfo::exists(firstStaging); }, 5000)); // the first copy ended
    QVERIFY(shared->mounted);
    QVERIFY(shared->mountedWritable);
    QVERIFY(second->isCopying());

    held.release(1);
    QVERIFY(finished(second));
    QCOMPARE(second->text(), QStringLiteral("\nAll data successfully exported.\n"));
    QVERIFY(!shared->mounted);
    QCOMPARE(shared->mountsSoFar(), QByteArrayList({"rw", "off"}));
}

void TestFileImExport::plantedPipesNeverBlock_data()
{
    QTest::addColumn<CopyMode>("mode");
    QTest::addColumn<bool>("onCard");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("import") << CopyMode::ConfigImport << true << "crvxconf.xml" << "Import failed.\n" + importFailed;
    QTest::newRow("log half") << CopyMode::LogExport << false << "debug-1.zk" << "Export failed.\n" + exportFailed;
    // The export replaces whatever is there and never opens it.
    QTest::newRow("export") << CopyMode::ConfigExport << true << "crvxconf.xml" << QStringLiteral("\nAll data successfully exported.\n");
}

void TestFileImExport::plantedPipesNeverBlock()
{
    QFETCH(CopyMode, mode);
    QFETCH(bool, onCard);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    PlantedPipe pipe((onCard ? card.path() : logs) + QLatin1Char('/') + name);
    QVERIFY(pipe.isMade());
    writeFile(logs + "/debug-2.zk", "debug\n");
    QPointer<FileImExport> page = run(mode);
    const bool ended = finished(page);
    if (!ended)
        pipe.release(); // the copy waits in the pipe: free it, so the test fails instead of hanging
    QVERIFY(ended);
    QCOMPARE(page->text(), expected);
    QCOMPARE(pipe.isPipe(), mode != CopyMode::ConfigExport);
    if (mode == CopyMode::ConfigExport)
        QVERIFY(readFile(card.filePath(name)).contains("<!--"));
    else
        QVERIFY(cardFiles().isEmpty());
    QVERIFY(fixture->io.messages(Diagnostics::Warning).contains("\"'" + QFile::encodeName((onCard ? card.path() : logs) + '/' + name)
                                                               + "' is no regular file, not read.\"")
            == (mode != CopyMode::ConfigExport));
    QVERIFY(!fixture->io.card->mounted);
}

// What lies on the card under the configuration's name, or under its temporary name, is neither
// followed nor taken for a configuration; a copy that cannot replace it fails.
void TestFileImExport::plantedCardEntries_data()
{
    QTest::addColumn<CopyMode>("mode");
    QTest::addColumn<QString>("planted"); // "<kind>:<name>": a file, a directory, a link to a file outside or to a device
    QTest::addColumn<QString>("expected");
    const QString exported = QStringLiteral("\nAll data successfully exported.\n");
    QTest::newRow("export onto a directory") << CopyMode::ConfigExport << "dir:crvxconf.xml" << "Export failed.\n" + exportFailed;
    QTest::newRow("export onto a link") << CopyMode::ConfigExport << "link:crvxconf.xml" << exported;
    // Every other name on the card is the user's, whatever it looks like.
    QTest::newRow("export beside a file crvxconf.xml~") << CopyMode::ConfigExport << "file:crvxconf.xml~" << exported;
    QTest::newRow("export beside a directory crvxconf.xml~") << CopyMode::ConfigExport << "dir:crvxconf.xml~" << exported;
    QTest::newRow("export beside a link crvxconf.xml~") << CopyMode::ConfigExport << "link:crvxconf.xml~" << exported;
    QTest::newRow("import of a directory") << CopyMode::ConfigImport << "dir:crvxconf.xml" << "Import failed.\n" + importFailed;
    QTest::newRow("import of a device") << CopyMode::ConfigImport << "zero:crvxconf.xml" << "Import failed.\n" + importFailed;
}

void TestFileImExport::plantedCardEntries()
{
    QFETCH(CopyMode, mode);
    QFETCH(QString, planted);
    QFETCH(QString, expected);
    const QString kind = planted.section(':', 0, 0);
    const QString path = card.filePath(planted.section(':', 1));
    const QString outside = QDir::tempPath() + QStringLiteral("/outside.txt");
    writeFile(outside, "kept");
    if (kind == QLatin1String("dir"))
        QVERIFY(QDir().mkpath(path));
    else if (kind == QLatin1String("file"))
        writeFile(path, "the user's own");
    else
        QVERIFY(QFile::link(kind == QLatin1String("zero") ? QStringLiteral("/dev/zero") : outside, path));
    FileImExport* const page = run(mode);
    QVERIFY(finished(page));
    QCOMPARE(page->text(), expected);
    QCOMPARE(readFile(outside), QByteArray("kept"));
    if (expected.endsWith(QLatin1String("exported.\n")))
        QVERIFY(readFile(card.filePath(QStringLiteral("crvxconf.xml"))).contains("<!--"));
    if (kind == QLatin1String("dir"))
        QVERIFY(QFileInfo(path).isDir());
    if (!path.endsWith(QLatin1String("/crvxconf.xml"))) { // beside the configuration: untouched
        QCOMPARE(QFileInfo(path).isSymLink(), kind == QLatin1String("link"));
        if (kind == QLatin1String("file"))
            QCOMPARE(readFile(path), QByteArray("the user's own"));
        QCOMPARE(QDir(card.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"crvxconf.xml", "crvxconf.xml~"}));
    }
    QVERIFY(!fixture->io.card->mounted);
    QFile::remove(outside);
}

void TestFileImExport::oversizedFilesAreNotCopied_data()
{
    QTest::addColumn<CopyMode>("mode");
    QTest::addColumn<QString>("file");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("expected");
    QTest::newRow("card configuration") << CopyMode::ConfigImport << "card:crvxconf.xml" << qint64(64 * 1024 * 1024)
                                        << "Import failed.\n" + importFailed;
    QTest::newRow("card configuration, one byte over") << CopyMode::ConfigImport << "card:crvxconf.xml"
                                                       << qint64(Md5Xml::maxDocumentSize + 1) << "Import failed.\n" + importFailed;
    QTest::newRow("log half") << CopyMode::LogExport << "logs:debug-2.zk" << FIECopyThread::maxLogPartSize + 1
                              << "Export failed.\n" + exportFailed;
}

void TestFileImExport::oversizedFilesAreNotCopied()
{
    QFETCH(CopyMode, mode);
    QFETCH(QString, file);
    QFETCH(qint64, size);
    QFETCH(QString, expected);
    const QString path = (file.startsWith("card:") ? card.path() : logs) + '/' + file.section(':', 1);
    {
        QFile sparse(path); // costs no disk space; copying it would
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(size));
    }
    FileImExport* const page = run(mode);
    QVERIFY(finished(page));
    QFile::remove(path);
    QCOMPARE(page->text(), expected);
    const qint64 bound = mode == CopyMode::LogExport ? FIECopyThread::maxLogPartSize : qint64(Md5Xml::maxDocumentSize);
    QVERIFY(fixture->io.messages(Diagnostics::Warning)
                .contains("\"'" + QFile::encodeName(path) + "' is larger than " + QByteArray::number(bound) + " bytes, not read.\""));
    QVERIFY(cardFiles().isEmpty());
}

void TestFileImExport::failedWriteKeepsTheEarlierFile()
{
    const QString dest = card.filePath(QStringLiteral("crvxconf.xml"));
    const QString source = card.filePath(QStringLiteral("new.xml"));
    writeFile(dest, "earlier export");
    writeFile(source, QByteArray(8192, 'x'));
    // A card that fills up half-way: no file may grow beyond 4 KB while the copy runs.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    QVERIFY(::getrlimit(RLIMIT_FSIZE, &limit) == 0);
    const rlimit full{4096, limit.rlim_max};
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &full) == 0);
    const bool copied = FIECopyThread::catFiles(dest, source, QString(), 1024 * 1024);
    QVERIFY(::setrlimit(RLIMIT_FSIZE, &limit) == 0);
    std::signal(SIGXFSZ, previous);
    QVERIFY(!copied);
    QCOMPARE(readFile(dest), QByteArray("earlier export"));
    QCOMPARE(cardFiles(), QStringList({"crvxconf.xml", "new.xml"})); // no half-written temporary file
}

// The title and the result line follow a change of the device's language while the page is open (as
// the screenshots in every language make); the copy's messages keep the language they were prepared in.
void TestFileImExport::followsTheLanguage()
{
    fixture->io.card->directory.clear();
    auto* const page = new FileImExport(fixture->context(), &fixture->display, CopyMode::LogExport,
                                        I18nString(PATH::menus_operator_imexport_menu_logExport));
    page->start();
    QVERIFY(finished(page));
    QVERIFY(drawnTexts(*page).contains(QStringLiteral("Export log files")));
    QVERIFY(fixture->basics->setActiveLanguage(QStringLiteral("DE-DE")));
    QVERIFY(drawnTexts(*page).contains(QStringLiteral("Logfiles exportieren")));
    QCOMPARE(page->text(), noCard + QStringLiteral("\nFehler beim Exportieren der Daten.\n"));
    QVERIFY(fixture->basics->setActiveLanguage(QStringLiteral("EN-GB")));
    QCOMPARE(page->text(), noCard + exportFailed);
}

void TestFileImExport::textLengthTests()
{
    auto* const page = new FileImExport(fixture->context(), &fixture->display, CopyMode::ConfigImport, I18nString(PATH::menus_operator_imexport_menu_confImport));
    const mkList<TLT::Test> tests = page->getTextLengthTests();
    QStringList described;
    for (const TLT::Test& test : tests)
        described.append(test.describe(QString()));
    QCOMPARE(described, QStringList({"menus/operator/imexport/menu/confImport", "strings/fileExport/noCard",
                                     "strings/fileExport/mountFailedRead", "strings/fileExport/errorImport",
                                     "strings/fileExport/finalOkImport", "strings/fileExport/finalErrorImport"}));
    QCOMPARE(tests.front().name, QStringLiteral("file im-/export title"));
    QCOMPARE(tests.back().name, QStringLiteral("file im-/export"));
    QCOMPARE(tests.back().box, QSize(310, 57));
}

QTEST_MAIN(TestFileImExport)
#include "tst_fileimexport.moc"
