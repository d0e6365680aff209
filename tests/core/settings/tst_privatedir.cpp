/*
 * Tests PrivateDir, a directory named from a prefix, the process id and a random part, and
 * PrivateDir::removeLeftovers, which deletes such directories once their process has ended. Every
 * directory goes under one QTemporaryDir that lives as long as the test object. LeftoverDirs
 * plants ready-made directories with a chosen name, mode and content. One ended child process,
 * kept for the whole run, gives a pid that no running program holds. Each row then checks that
 * only the exact name form, an owner-only mode and the expected file names lead to removal.
 */
#include "core/settings/PrivateDir.h"
#include "tests/support/LeftoverDirs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

const QString prefix = QStringLiteral("crvx-test-");
// Regular expression for the file names a leftover may hold; any other file keeps its directory.
const QString files = QStringLiteral("a\\.wav|b\\.wav");

// For example, named(1234, "AbCdEf") gives "crvx-test-1234-AbCdEf".
QString named(qint64 pid, const char* random)
{
    return prefix + QString::number(pid) + QLatin1Char('-') + QLatin1String(random);
}

} // namespace

// The private directories of a running program, and what killed programs left of them.
class TestPrivateDir : public QObject
{
    Q_OBJECT

private slots:
    void ownerOnlyAndRemovedWithTheObject();
    void leftovers_data();
    void leftovers();
    void ownNameFormIsRecognised();
    void linkIsNeverFollowed();

private:
    QTemporaryDir parent;
    const LeftoverDirs::EndedChild endedProgram; // for the whole run: its pid is no other program's
};

void TestPrivateDir::ownerOnlyAndRemovedWithTheObject()
{
    QString path;
    {
        // Inner scope so the destructor runs before the existence check below.
        const PrivateDir dir(parent.path(), prefix);
        QVERIFY(dir.isValid());
        path = dir.path();
        QVERIFY(QFileInfo(path).fileName().startsWith(prefix + QString::number(QCoreApplication::applicationPid()) + '-'));
        struct stat info;
        QCOMPARE(::lstat(QFile::encodeName(path).constData(), &info), 0);
        // Masks permission and special bits: only the owner may read, write and enter.
        QCOMPARE(info.st_mode & 07777, mode_t(0700));
        QCOMPARE(dir.filePath("a.wav"), path + "/a.wav");
    }
    QVERIFY(!QFileInfo::exists(path));
    // A parent that doesn't exist makes the object invalid; nothing is created.
    const PrivateDir nowhere(parent.filePath("missing/deeper"), prefix);
    QVERIFY(!nowhere.isValid());
    QVERIFY(nowhere.filePath("a.wav").isEmpty()); // never a name at the root
}

// Only what an ended program of this user made, as it made it and holding only its files, goes. The
// ended program is killed but not yet reaped by its parent, which counts as ended too.
void TestPrivateDir::leftovers_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<bool>("removed");
    // Read once per data call; the same ended pid serves every row.
    const qint64 ended = endedProgram.pid();
    const QStringList sounds{"a.wav", "b.wav"};
    QTest::newRow("an ended program's") << named(ended, "AbCdEf") << 0700 << sounds << true;
    QTest::newRow("an ended program's, empty") << named(ended, "AbCdEf") << 0700 << QStringList() << true;
    QTest::newRow("a running program's") << named(LeftoverDirs::runningPid(), "AbCdEf") << 0700 << sounds << false;
    QTest::newRow("this program's") << named(QCoreApplication::applicationPid(), "AbCdEf") << 0700 << sounds << false;
    QTest::newRow("a user's file beside") << named(ended, "AbCdEf") << 0700 << QStringList{"a.wav", "mine.txt"} << false;
    QTest::newRow("a user's file alone") << named(ended, "AbCdEf") << 0700 << QStringList("mine.txt") << false;
    QTest::newRow("open to others") << named(ended, "AbCdEf") << 0755 << sounds << false;
    // Each row from here on breaks one part of the name: no pid, digits in the random part, seven
    // letters, pid 0, a pid too large for any process, another prefix.
    QTest::newRow("no pid") << prefix + "User12" << 0700 << sounds << false;
    QTest::newRow("digits where the letters go") << named(ended, "AbC123") << 0700 << sounds << false;
    QTest::newRow("seven letters") << named(ended, "AbCdEfG") << 0700 << sounds << false;
    QTest::newRow("pid 0") << named(0, "AbCdEf") << 0700 << sounds << false;
    QTest::newRow("pid beyond any") << prefix + "99999999999-AbCdEf" << 0700 << sounds << false;
    QTest::newRow("another prefix") << "crvx-other-" + QString::number(ended) + "-AbCdEf" << 0700 << sounds << false;
}

void TestPrivateDir::leftovers()
{
    QFETCH(QString, name);
    QFETCH(int, mode);
    QFETCH(QStringList, held);
    QFETCH(bool, removed);
    // Removes what the row planted even when a check fails; "crvx-" also covers the "crvx-other-"
    // row.
    const auto cleanUp = qScopeGuard([this] { LeftoverDirs::removePlanted(parent.path(), "crvx-"); });
    QVERIFY(LeftoverDirs::plant(parent.path(), name, mode_t(mode), held));
    PrivateDir::removeLeftovers(parent.path(), prefix, files);
    // A removed directory must be gone; a kept one must still exist.
    QCOMPARE(QFileInfo::exists(parent.filePath(name)), !removed);
    if (!removed) {
        QCOMPARE(LeftoverDirs::contents(parent.path(), name), held); // untouched, not emptied in part
        for (const QString& file : held)
            QCOMPARE(QFileInfo(parent.filePath(name + '/' + file)).size(), file.size());
    }
}

// A directory this program makes is taken for a leftover once its program has ended.
void TestPrivateDir::ownNameFormIsRecognised()
{
    const qint64 own = QCoreApplication::applicationPid();
    // Twenty rounds draw different random parts, and each must match the leftover form.
    for (int i = 0; i < 20; ++i) {
        PrivateDir dir(parent.path(), prefix);
        QVERIFY(dir.isValid());
        const QString name = QFileInfo(dir.path()).fileName();
        // Swaps this program's pid for the ended one's and keeps the random part as it was made.
        const QString ended = QString(name).replace(QString::number(own), QString::number(endedProgram.pid()));
        QVERIFY(QDir(parent.path()).rename(name, ended));
        PrivateDir::removeLeftovers(parent.path(), prefix, files);
        QVERIFY2(!QFileInfo::exists(parent.filePath(ended)), qPrintable(ended));
    }
}

void TestPrivateDir::linkIsNeverFollowed()
{
    const auto cleanUp = qScopeGuard([this] { LeftoverDirs::removePlanted(parent.path(), "crvx-"); });
    QVERIFY(LeftoverDirs::plant(parent.path(), "crvx-target", 0700, {"a.wav"}));
    const QString link = named(endedProgram.pid(), "AbCdEf");
    // The link has the leftover form and points at a directory holding an allowed file, so
    // following it would empty that directory.
    QVERIFY(QFile::link(parent.filePath("crvx-target"), parent.filePath(link)));
    PrivateDir::removeLeftovers(parent.path(), prefix, files);
    // The link itself stays, and the target keeps its file.
    QVERIFY(QFileInfo(parent.filePath(link)).isSymLink());
    QCOMPARE(LeftoverDirs::contents(parent.path(), "crvx-target"), QStringList("a.wav"));
}

QTEST_GUILESS_MAIN(TestPrivateDir)
#include "tst_privatedir.moc"
