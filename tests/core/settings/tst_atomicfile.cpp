#include "core/settings/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Files replaced in one step in a folder where others keep files too.
class TestAtomicFile : public QObject
{
    Q_OBJECT

private slots:
    void replacesOnlyItsTarget_data();
    void replacesOnlyItsTarget();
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
    const QString plantedName = planted.section(QLatin1Char(':'), 1);
    if (planted.startsWith(QLatin1String("dir:"))) {
        QVERIFY(QDir(folder.path()).mkdir(plantedName));
    } else if (!planted.isEmpty()) {
        QFile file(folder.filePath(plantedName));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("the user's own");
    }
    const QString path = folder.filePath(target);
    QCOMPARE(AtomicFile::write(QFile::encodeName(path).constData(), "new", AtomicFile::Temporary::Unique), written);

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
    if (planted.startsWith(QLatin1String("file:")) && plantedName != target) {
        QFile own(folder.filePath(plantedName));
        QVERIFY(own.open(QIODevice::ReadOnly));
        QCOMPARE(own.readAll(), QByteArray("the user's own"));
    }
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
