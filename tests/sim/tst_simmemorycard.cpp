#include "sim/SimIoManager.h"
#include "sim/SimMemoryCard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

// The simulation's memory card: a directory that stands for the card, mounted and unmounted.
class TestSimMemoryCard : public QObject
{
    Q_OBJECT

private slots:
    void presenceMountAndWriting();
};

void TestSimMemoryCard::presenceMountAndWriting()
{
    QVERIFY(!SimMemoryCard(QString()).isPresent()); // no variable: no card
    QVERIFY(!SimMemoryCard(QString()).mount(true, false));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString cardDir = dir.filePath(QStringLiteral("card"));
    SimMemoryCard card(cardDir);
    QVERIFY(!card.isPresent()); // the directory stands for the inserted card
    QVERIFY(!card.mount(true, false));
    QVERIFY(QDir().mkdir(cardDir));
    QVERIFY(card.isPresent());
    QCOMPARE(card.path(), cardDir);

    QVERIFY(card.mount(true, false));
    QVERIFY(card.isMounted());
    QVERIFY(!card.isWritable()); // read-only mount: writers are refused
    QVERIFY(card.mount(true, true));
    QVERIFY(card.isWritable());
    QVERIFY(card.mount(false, false));
    QVERIFY(!card.isMounted());
    QVERIFY(!card.isWritable());

    // Taking the card out leaves nothing mounted.
    QVERIFY(card.mount(true, true));
    QVERIFY(QDir(cardDir).removeRecursively());
    QVERIFY(!card.isPresent());
    QVERIFY(!card.isMounted());
    QVERIFY(!card.isWritable());

    // The simulated I/O manager takes the card from the environment at switch-on.
    qputenv(SimMemoryCard::environmentVariable, QFile::encodeName(dir.path()));
    {
        SimIoManager io;
        QVERIFY(io.isMmcPresent());
        QCOMPARE(io.mmcPath(), dir.path());
        QVERIFY(io.mountMmc(true, false));
        QVERIFY(io.isMmcMounted());
        QVERIFY(!io.isMmcWritable());
        const char* script = nullptr;
        QCOMPARE(io.cryptoMount("/nonexistent", &script), -1); // never runs anything from a file
    }
    qunsetenv(SimMemoryCard::environmentVariable);

    // A card whose directory cannot be written mounts only for reading.
    QVERIFY(QDir().mkdir(cardDir));
    QVERIFY(QFile::setPermissions(cardDir, QFile::ReadOwner | QFile::ExeOwner));
    const bool writesEverywhere = QFileInfo(cardDir).isWritable();
    if (!writesEverywhere) {
        QVERIFY(!card.mount(true, true));
        QVERIFY(card.mount(true, false));
    }
    QVERIFY(QFile::setPermissions(cardDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    if (writesEverywhere)
        QSKIP("running with rights that write everywhere: a read-only directory cannot be made");
}

QTEST_MAIN(TestSimMemoryCard)
#include "tst_simmemorycard.moc"
