/*
 * Tests AtomicFile::write and AtomicFile::removeLeftovers in throwaway QTemporaryDir folders that
 * also hold other owners' files, directories and links. Each test plants those entries, runs a
 * write or a clean-up, then compares the folder's full listing, hidden and system entries
 * included, with what must remain. Any stray temporary file or removed neighbour therefore fails
 * the check. The leftover test runs a real write on a second thread and keeps it stopped through
 * HeldSyncs while its temporary file exists, so a running write and an ended one can be told
 * apart.
 */
#include "core/settings/AtomicFile.h"
#include "tests/support/HeldSyncs.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

namespace {

// Gives an empty array when the file can't be opened, so a missing file never equals expected
// content.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QVERIFY and QCOMPARE return only from this helper, so the caller goes on after a failure here
// and fails at its own later checks.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
}

// Every entry, links and hidden ones included, sorted by name so two listings compare as plain
// lists.
QStringList entries(const QTemporaryDir& folder)
{
    return QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

// Files replaced in one step in a folder where others keep files too.
class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void replacesOnlyItsTarget_data();
    void replacesOnlyItsTarget();
    void unwantedWriteLeavesTheTarget();
    void leftoversOfEndedWritesOnly();
};

void TestAtomicFile::replacesOnlyItsTarget_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("planted"); // "<kind>:<name>", a file or a directory already in the folder
    QTest::addColumn<bool>("written");
    QTest::newRow("new file") << "shot.png" << QString() << true;
    QTest::newRow("beside a file <target>~") << "shot.png" << "file:shot.png~" << true;
    QTest::newRow("over an earlier file") << "shot.png" << "file:shot.png" << true;
    QTest::newRow("name as long as a name may be") << QString(255, QLatin1Char('n')) << QString() << true;
    QTest::newRow("directory at the target") << "shot.png" << "dir:shot.png" << false;
}

void TestAtomicFile::replacesOnlyItsTarget()
{
    QFETCH(QString, target);
    QFETCH(QString, planted);
    QFETCH(bool, written);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // section(':', 1) keeps the part after the kind: "file:shot.png~" gives "shot.png~", and an
    // empty row gives an empty name.
    const QString plantedName = planted.section(QLatin1Char(':'), 1);
    if (planted.startsWith(QLatin1String("dir:"))) {
        QVERIFY(QDir(folder.path()).mkdir(plantedName));
    } else if (!planted.isEmpty()) {
        QFile file(folder.filePath(plantedName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's own");
    }
    const QString path = folder.filePath(target);
    // A directory already at the path can't be replaced by a file, so that row expects false and
    // the directory stays.
    QCOMPARE(AtomicFile::write(QFile::encodeName(path).constData(), "new", AtomicFile::Temporary::Unique), written);

    // The folder must end with the target and the planted entry and nothing else; a planted name
    // equal to the target counts once.
    QStringList expected(target);
    if (!plantedName.isEmpty() && plantedName != target)
        expected.append(plantedName);
    expected.sort();
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name),
             expected);
    QFile result(path);
    if (written) {
        QVERIFY(result.open(QIODevice::ReadOnly));
        QCOMPARE(result.readAll(), QByteArray("new"));
    }
    // A neighbour whose name only extends the target's, such as "shot.png~", must keep its own
    // content.
    if (planted.startsWith(QLatin1String("file:")) && plantedName != target) {
        QFile own(folder.filePath(plantedName));
        QVERIFY(own.open(QIODevice::ReadOnly));
        QCOMPARE(own.readAll(), QByteArray("the user's own"));
    }
}

// Asked right before the rename, a writer that no longer wants its file leaves the target as it was.
void TestAtomicFile::unwantedWriteLeavesTheTarget()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("crvxconf.xml"));
    writeFile(path, "earlier");
    int asked = 0;
    const auto notWanted = [&asked] {
        ++asked;
        return false;
    };
    // The callback returns false, so the write gives up before the rename and must leave neither
    // the new bytes nor a temporary file.
    QVERIFY(!AtomicFile::write(QFile::encodeName(path).constData(), "new", AtomicFile::Temporary::Unique, nullptr, notWanted));
    // The callback is asked once per write.
    QCOMPARE(asked, 1);
    QCOMPARE(readFile(path), QByteArray("earlier"));
    QCOMPARE(entries(folder), QStringList("crvxconf.xml"));
    QVERIFY(AtomicFile::write(QFile::encodeName(path).constData(), "new", AtomicFile::Temporary::Unique, nullptr, [] { return true; }));
    QCOMPARE(readFile(path), QByteArray("new"));
}

// A write cut short (its program killed while the disk held it) leaves its temporary file beside the
// target: that file is a leftover of the target's. A write that still goes on (another program on the
// same card) keeps its file and completes; the user's files around them, whatever their names look
// like, are not touched.
void TestAtomicFile::leftoversOfEndedWritesOnly()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // Names close to the leftover form but not it: five or seven characters after ".crvx-" instead
    // of six, another target, or the target's name inside a longer one.
    const QStringList usersFiles{"crvxconf.xml.backup", "crvxconf.xml.crvx-AbC12", "crvxconf.xml.crvx-AbC1234",
                                 "crvxconf.xml~", "other.xml.crvx-AbC123", "xcrvxconf.xml.crvx-AbC123"};
    for (const QString& name : usersFiles)
        writeFile(folder.filePath(name), "the user's own");
    // A directory and a symbolic link in the leftover form were not made by a writer and must
    // survive.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("crvxconf.xml.crvx-Dir123")));
    QVERIFY(QFile::link(folder.filePath(QStringLiteral("other.xml.crvx-AbC123")), folder.filePath(QStringLiteral("crvxconf.xml.crvx-Lnk123"))));
    // Snapshot taken before the ended write's file is added: exactly what must remain once
    // everything finishes.
    const QStringList kept = entries(folder);
    writeFile(folder.filePath("crvxconf.xml.crvx-Ended1"), "a killed program's");

    HeldSyncs held(folder.path());
    const QString target = folder.filePath(QStringLiteral("crvxconf.xml"));
    std::atomic<bool> written{false};
    std::thread writer([&target, &written] { written = AtomicFile::write(QFile::encodeName(target).constData(), "new"); });
    // Lets the held writer go on and joins it; runs once explicitly and again from the guard,
    // where joinable() makes it do nothing.
    const auto finishWrite = [&held, &writer] {
        held.release(0);
        if (writer.joinable())
            writer.join();
    };
    const auto finishedAtLast = qScopeGuard(finishWrite); // also when a check fails
    // Once one sync is held, the writer's temporary file exists, so the listing holds the kept
    // entries plus two: that file and the ended program's.
    QVERIFY(held.waitForHeld(1));
    const QStringList withTemporaries = entries(folder);
    QCOMPARE(withTemporaries.size(), kept.size() + 2);

    // escape() turns the target name into a literal pattern, so its dots match only dots.
    AtomicFile::removeLeftovers(folder.path(), QRegularExpression::escape(QStringLiteral("crvxconf.xml")));
    QStringList stillThere = withTemporaries;
    stillThere.removeOne("crvxconf.xml.crvx-Ended1");
    QCOMPARE(entries(folder), stillThere); // the running write's file stays
    for (const QString& name : usersFiles)
        QCOMPARE(readFile(folder.filePath(name)), QByteArray("the user's own"));
    finishWrite();
    QVERIFY(written);
    QCOMPARE(readFile(target), QByteArray("new"));
    // After the write completes only the planted entries and the target remain; the running
    // write's temporary file is gone.
    QStringList after = kept + QStringList("crvxconf.xml");
    after.sort();
    QCOMPARE(entries(folder), after);
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
