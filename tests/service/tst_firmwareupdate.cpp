/*
 * Tests the firmwareupdate service command on a whole DeviceSoftware with its Corvex root widget,
 * driven over a FakeConnection. CardIo stands in for the memory card with a temporary directory
 * and records each mount call as a "mount writable" pair, so the tests can check the order in
 * which the card is released and mounted. Device unlocks the line on construction; send feeds a
 * packet, emits newServiceData and returns what the interpreter wrote.
 */
#include "device/DeviceSoftware.h"
#include "service/pages/UpdateMode.h"
#include "tests/service/FakeConnection.h"
#include "tests/support/RecordingIoManager.h"
#include "ui/Corvex.h"
#include "ui/kit/Resource.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The device link with a memory card in a directory of the test's; mounting is recorded.
class CardIo : public RecordingIoManager
{
    Q_OBJECT

public:
    QString mmcPath() override { return card.path(); }
    bool isMmcPresent() override { return present; }
    // Unmounting always succeeds; mounting succeeds only when mountable is set.
    bool mountMmc(bool mount, bool writable) override
    {
        mounts.append(QStringLiteral("%1 %2").arg(mount).arg(writable));
        return !mount || mountable;
    }

    QTemporaryDir card;
    bool present = true;
    bool mountable = true;
    QStringList mounts;
};

// The switched-on device with its service line unlocked.
struct Device
{
    CardIo io;
    QWidget skin;
    DeviceSoftware software;
    // root is built from software's repository, settings and mode screens, so software must be
    // declared, and therefore constructed, before it.
    Corvex root{software.repository(), software.settings(), software.modeScreens(), false, &skin};
    FakeConnection line;

    Device()
    {
        io.setRootWidget(&root);
        // Unlocks with the configured password so that later commands are accepted.
        send("unlock " + ServiceInterpreter::configuredPassword().toLatin1() + "\r\n");
    }
    QByteArray send(const QByteArray& packet)
    {
        line.feed(packet);
        emit io.newServiceData(line);
        return line.takeOutput();
    }
};

// Returns an empty string when the file cannot be opened, which is why callers check for an empty
// result.
QString writeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    file.write("update");
    return path;
}

} // namespace

// The firmware update through the service line and the root widget's update screen.
class TestFirmwareUpdate : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase() { Resource::release(); }
    void cardProblems_data();
    void cardProblems();
    void updateOfAGivenFileAnswersOnce();
    void updateFromTheCard();
};

void TestFirmwareUpdate::cardProblems_data()
{
    QTest::addColumn<bool>("present");
    QTest::addColumn<bool>("mountable");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QStringList>("mounts");
    // Each row starts with an unmount, "0 0". Without a card the command stops there; a failed
    // mount stops after "1 0"; a missing file unmounts the card again. "%1" is replaced with the
    // card path in cardProblems.
    QTest::newRow("no card") << false << true << QByteArray("e:firmwareupdate ZK40736-9.hex:#no sd-card inserted\r\n")
                             << QStringList{"0 0"};
    QTest::newRow("mount fails") << true << false << QByteArray("e:firmwareupdate ZK40736-9.hex:#failed to mount sd-card\r\n")
                                 << QStringList{"0 0", "1 0"};
    QTest::newRow("not on the card") << true << true << QByteArray("!:firmwareupdate ZK40736-9.hex:#updatefile '%1/ZK40736-9.hex' not found\r\n")
                                     << QStringList{"0 0", "1 0", "0 0"};
}

void TestFirmwareUpdate::cardProblems()
{
    QFETCH(bool, present);
    QFETCH(bool, mountable);
    QFETCH(QByteArray, answer);
    Device device;
    device.io.present = present;
    device.io.mountable = mountable;
    // Kept to check that no update screen replaced the mode screen.
    QWidget* const screen = device.root.modeScreen();
    QCOMPARE(device.send("firmwareupdate ZK40736-9.hex\r\n"), answer.replace("%1", device.io.card.path().toLatin1()));
    QTEST(device.io.mounts, "mounts");
    QCOMPARE(device.root.modeScreen(), screen); // no update screen
    QCOMPARE(device.io.fatalStops, 0);
}

void TestFirmwareUpdate::updateOfAGivenFileAnswersOnce()
{
    Device device;
    // A full path outside the card is used, so the card is never mounted.
    const QString file = writeFile(QDir::tempPath() + QStringLiteral("/ZK40736-9.hex"));
    QVERIFY(!file.isEmpty());
    const QByteArray command = "firmwareupdate " + file.toLatin1();
    QCOMPARE(device.send(command + "\r\n"), "A:" + command + ":#running update, please be patient\r\n");
    QVERIFY(device.io.mounts.isEmpty()); // the card is not touched
    auto* const screen = qobject_cast<UpdateMode*>(device.root.modeScreen());
    QVERIFY(screen);
    // This device link mounts no update container, so the update fails.
    QTRY_COMPARE(device.software.interpreter().activeCommand(), nullptr);
    QCOMPARE(device.line.takeOutput(), "e:" + command + ":#update failed, see display output for details\r\n");

    // Another run of the screen's own reports to nobody, whatever command runs now.
    QCOMPARE(device.send("testkey\r\n"), QByteArray("A:testkey:#command will run until it will be aborted\r\n"));
    // A late fwUpdateDone from the screen must not answer testkey or any other command that is
    // running.
    emit screen->fwUpdateDone(true);
    QCOMPARE(device.line.takeOutput(), QByteArray());
    QCOMPARE(device.send("abort\r\n"), QByteArray("a:abort:#aborted command 'testkey'\r\n"));
    QFile::remove(file);
    QCOMPARE(device.io.fatalStops, 0);
}

void TestFirmwareUpdate::updateFromTheCard()
{
    Device device;
    QVERIFY(!writeFile(device.io.card.filePath(QStringLiteral("ZK40736-9.hex"))).isEmpty());
    QCOMPARE(device.send("firmwareupdate ZK40736-9.hex\r\n"),
             QByteArray("A:firmwareupdate ZK40736-9.hex:#running update, please be patient\r\n"));
    // The card is unmounted first and then mounted read-only.
    QCOMPARE(device.io.mounts, (QStringList{"0 0", "1 0"})); // stays mounted for the update
    QVERIFY(qobject_cast<UpdateMode*>(device.root.modeScreen()));
    QTRY_COMPARE(device.software.interpreter().activeCommand(), nullptr);
    // Only the error status and the command are checked, not the message text.
    QVERIFY(device.line.takeOutput().startsWith("e:firmwareupdate ZK40736-9.hex:"));
}

QTEST_MAIN(TestFirmwareUpdate)
#include "tst_firmwareupdate.moc"
