#include "resources/Path.h"
#include "service/pages/SPageModuleTests.h"
#include "service/pages/ServiceMode.h"
#include "service/procedures/BleedtimeTest.h"
#include "tests/sim/PanelDevice.h"
#include "ui/Corvex.h"
#include "ui/kit/MenuItem.h"
#include "ui/kit/MenuWidget.h"
#include "ui/kit/Resource.h"

#include <QTest>

#include <algorithm>

namespace {

const QByteArray password = "bleed-Pw-62";
const QString serviceCode = QStringLiteral("s1mb"); // the repository's

// The whole device with one service connection, worked from the front panel and the service line.
class Device : public PanelDevice
{
public:
    Device() : PanelDevice(password) { switchOn(); }

    // "@adult", "@child", "@infant": that emergency patient from the start view; "@inspiration",
    // "@expiration": time passes until the controller is 300 ms into that phase; "@<ms>": time passes;
    // anything else is a line on the service line, followed by 500 ms.
    void step(const QByteArray& text)
    {
        static const QByteArrayList patients{"@adult", "@child", "@infant"};
        if (patients.contains(text)) {
            for (int up = 0; up < patients.indexOf(text); ++up)
                key(Qt::Key_1);
            key(Qt::Key_W);
        } else if (text == "@inspiration" || text == "@expiration") {
            const int32_t phase = text == "@inspiration" ? 1 : 0;
            for (int t = 0; t < 10000 && io->status.inspiration == phase; t += SimWrapper::tickMs)
                pass(SimWrapper::tickMs);
            for (int t = 0; t < 10000 && io->status.inspiration != phase; t += SimWrapper::tickMs)
                pass(SimWrapper::tickMs);
            pass(300);
        } else if (text.startsWith('@')) {
            pass(text.mid(1).toInt());
        } else {
            sendLine(text);
            pass(500);
        }
    }
    ServiceMode* serviceScreen() const { return qobject_cast<ServiceMode*>(root->modeScreen()); }
    // The service code: each digit turned up from '0' with the right encoder, then its press; `pause`
    // ms after each key.
    void typeCode(int pause)
    {
        for (const QChar digit : serviceCode) {
            const int turns = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz").indexOf(digit) + 1; // '-' first
            for (int turn = 0; turn < turns; ++turn) {
                key(Qt::Key_2);
                pass(pause);
            }
            key(Qt::Key_W);
            pass(pause);
        }
    }
    // Moves the cursor of `menu` to `path` with the right encoder (up first, then down) and presses
    // it twice (the zoom editor magnifies on the first press).
    void choose(MenuWidget& menu, const BasicsPath& path)
    {
        for (const int turn : {Qt::Key_1, Qt::Key_2}) {
            for (int i = 0; i < 20 && currentItem(menu) != path; ++i)
                key(turn);
        }
        QCOMPARE(currentItem(menu), path);
        key(Qt::Key_W);
        key(Qt::Key_W);
    }
    SPageModuleTests& modulePage() const { return *serviceScreen()->moduleTests(); }
    // The module page's "Bleed test" item.
    void chooseBleedTest() { choose(modulePage().pageMenu(), PATH::menus_service_sensors_bleedtest); }

    // The bleed test's timer stands still with the device's clock; in its place the test's waits are
    // taken in the simulated ventilator's time while `ms` pass, or until the test has ended.
    void followBleedTest(int ms)
    {
        const BleedtimeTest& test = modulePage().bleedTest();
        qint64 since = clock.nowMs();
        enterWait = -1;
        longestWait = 0;
        const QMetaObject::Connection modes =
            QObject::connect(io.get(), &IoManager::event_devicemodeChanged, [&](const VentilatorStatus& s) {
                if (s.deviceMode == XE::Ventilating && enterWait < 0) {
                    enterWait = clock.nowMs() - since;
                    since = clock.nowMs();
                }
            });
        const QMetaObject::Connection counted = QObject::connect(&test, &BleedtimeTest::progress, [&](int n) {
            if (n > 0) {
                longestWait = std::max(longestWait, clock.nowMs() - since);
                since = clock.nowMs();
            }
        });
        for (int t = 0; t < ms && test.state() != BleedtimeTest::State::Finished; t += SimWrapper::tickMs)
            pass(SimWrapper::tickMs);
        QObject::disconnect(modes);
        QObject::disconnect(counted);
    }

    qint64 enterWait = -1; // ms from the start until the controller ventilated
    qint64 longestWait = 0; // ms, the longest wait for an inspiration while counting

private:
    static BasicsPath currentItem(MenuWidget& menu)
    {
        MenuWidget* open = &menu;
        while (open->getChildMenu())
            open = open->getChildMenu();
        const MenuItem* const item = open->getCurrentItem();
        return item ? item->path : BasicsPath();
    }
};

} // namespace

// The module page's bleed test passes on a healthy device whatever ran before it, and however long
// the service code took.
class TestServiceBleedTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("CORVEX_SERVICE_PASSWORD", password); }
    void cleanupTestCase() { Resource::release(); }

    void passesWhateverRanBefore_data();
    void passesWhateverRanBefore();
};

void TestServiceBleedTest::passesWhateverRanBefore_data()
{
    QTest::addColumn<QByteArrayList>("before"); // Device::step, before the service menu
    QTest::addColumn<int>("keyPause");          // ms after each key of the service code
    QTest::addColumn<QByteArray>("onPage");     // before the bleed test: "passed", "stopped" or nothing
    const QByteArrayList nothing;
    const QByteArrayList adultInspiration{"@adult", "@8000", "@inspiration"};
    QTest::newRow("start view") << nothing << 300 << QByteArray();
    QTest::newRow("adult, left in an expiration") << QByteArrayList{"@adult", "@8000", "@expiration"} << 300 << QByteArray();
    QTest::newRow("adult, left in an inspiration") << adultInspiration << 300 << QByteArray();
    QTest::newRow("adult, left in an inspiration, slow code") << adultInspiration << 2000 << QByteArray();
    QTest::newRow("child, left in an inspiration") << QByteArrayList{"@child", "@8000", "@inspiration"} << 300 << QByteArray();
    QTest::newRow("infant, left in an inspiration") << QByteArrayList{"@infant", "@8000", "@inspiration"} << 300 << QByteArray();
    QTest::newRow("service line's bleed test, stopped in an inspiration")
        << QByteArrayList{"testbleedtime 1", "@8000", "@inspiration", "testbleedtime 0"} << 300 << QByteArray();
    QTest::newRow("flow regulation") << QByteArrayList{"setflowstp 100"} << 300 << QByteArray();
    QTest::newRow("valve current") << QByteArrayList{"setvalvecurrent 600"} << 300 << QByteArray();
    QTest::newRow("mixing chamber pressure") << QByteArrayList{"setpmc 900", "abort"} << 300 << QByteArray();
    QTest::newRow("leak test") << QByteArrayList{"testleaktightness 3000", "@2000", "abort"} << 300 << QByteArray();
    QTest::newRow("after a bleed test that passed") << nothing << 300 << QByteArray("passed");
    QTest::newRow("after a bleed test stopped in an inspiration") << nothing << 300 << QByteArray("stopped");
}

void TestServiceBleedTest::passesWhateverRanBefore()
{
    QFETCH(QByteArrayList, before);
    QFETCH(int, keyPause);
    QFETCH(QByteArray, onPage);
    Device device;
    device.pass(3000);
    for (const QByteArray& step : before)
        device.step(step);
    device.sendLine("setservicemode");
    QVERIFY(device.serviceScreen());
    device.pass(keyPause);
    device.typeCode(keyPause);
    QVERIFY(!device.serviceScreen()->currentCodeDialog());
    device.choose(device.serviceScreen()->serviceMenu(), PATH::menus_service_spsensor);
    QVERIFY(device.serviceScreen()->moduleTests());
    SPageModuleTests& page = device.modulePage();
    if (onPage == "passed") {
        device.chooseBleedTest();
        device.followBleedTest(40000);
        QCOMPARE(page.bleedTest().state(), BleedtimeTest::State::Finished);
        device.pass(1000);
    } else if (onPage == "stopped") {
        device.chooseBleedTest();
        device.pass(8000);
        device.step("@inspiration");
        QCOMPARE(page.bleedTest().state(), BleedtimeTest::State::Counting);
        device.chooseBleedTest();
        QCOMPARE(page.bleedTest().state(), BleedtimeTest::State::Idle);
        device.pass(1000);
    }

    device.chooseBleedTest();
    QCOMPARE(page.message(), QStringLiteral("bleed test in progress 0/8 ..."));
    device.followBleedTest(40000);
    QCOMPARE(page.bleedTest().state(), BleedtimeTest::State::Finished);
    QVERIFY2(page.message().startsWith(QStringLiteral("max bleed time: ")), qPrintable(page.message()));
    // The test's own limits, which its timer keeps on the device.
    QVERIFY2(device.enterWait >= 0 && device.enterWait < BleedtimeTest::enterTimeout.count(),
             qPrintable(QString::number(device.enterWait)));
    QVERIFY2(device.longestWait < BleedtimeTest::breathTimeout.count(), qPrintable(QString::number(device.longestWait)));
    QCOMPARE(device.io->fatalStops, 0);
}

QTEST_MAIN(TestServiceBleedTest)
#include "tst_servicebleedtest.moc"
