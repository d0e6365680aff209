#include "core/io/SensorName.h"
#include "device/DeviceSoftware.h"
#include "sim/SampleCounters.h"
#include "tests/service/FakeConnection.h"
#include "tests/sim/SimDevice.h"
#include "ui/Corvex.h"
#include "ui/kit/Resource.h"
#include "ui/views/VentilationMode.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>

#include <algorithm>
#include <memory>

namespace {

const QByteArray password = "start-Pw-31";

// The device software on the simulated I/O manager, switched on, with one service connection; the
// simulated ventilator runs on a clock that moves only when the test lets time pass.
class Device
{
public:
    Device()
        : io(std::make_unique<TestIo>(&clock))
    {
        panel.setGeometry(0, 0, 320, 240);
        panel.show();
        root = new Corvex(software.repository(), software.settings(), software.modeScreens(), false, &panel);
        io->setRootWidget(root);
        root->setGeometry(0, 0, 320, 240);
        root->show();
        QObject::connect(io.get(), &IoManager::newSensorData, [this](const InputDataHdr& data) {
            const SensorDataHdr& b = *data.blocks;
            if (b.channel == PAW)
                paw += QList<int>(b.samples, b.samples + b.count);
        });
        sendLine("unlock " + password);
    }
    ~Device()
    {
        root->prepareShutdown();
        delete root;
    }

    QByteArray sendLine(const QByteArray& text)
    {
        line.feed(text + "\r\n");
        emit io->newServiceData(line);
        settle();
        return line.takeOutput();
    }
    // The right encoder's press, as the front panel sends it.
    void press()
    {
        QWidget* target = QApplication::focusWidget();
        if (!target)
            target = panel.focusWidget();
        QCoreApplication::postEvent(target ? target : root, new QKeyEvent(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier));
        QCoreApplication::postEvent(root, new QKeyEvent(QEvent::KeyRelease, Qt::Key_W, Qt::NoModifier));
        settle();
    }
    void pass(int ms)
    {
        for (int t = 0; t < ms; t += SimWrapper::tickMs) {
            clock.advance(SimWrapper::tickMs);
            QMetaObject::invokeMethod(&io->simulation(), "timeSteps");
        }
        settle();
    }
    bool showsVentilation() const
    {
        const auto* const screen = root->findChild<VentilationMode*>();
        return screen && screen->currentMainView();
    }

    FakeClock clock;
    std::unique_ptr<TestIo> io;
    QList<int> paw; // 1/128 hPa, one sample per millisecond

private:
    static void settle()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QWidget panel;
    DeviceSoftware software;
    Corvex* root = nullptr;
    FakeConnection line;
};

} // namespace

// Every way into ventilation ends with the simulated patient ventilated, whatever the service line
// told the controller before.
class TestVentilationStart : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("CORVEX_SERVICE_PASSWORD", password); }
    void init() { SampleCounters::process() = SampleCounters(); }
    void cleanupTestCase() { Resource::release(); }

    void patientStartVentilates_data();
    void patientStartVentilates();
};

void TestVentilationStart::patientStartVentilates_data()
{
    QTest::addColumn<QByteArrayList>("lines"); // on the service line, before the start
    QTest::newRow("nothing") << QByteArrayList{};
    QTest::newRow("bleed test stopped") << QByteArrayList{"testbleedtime 0"};
    QTest::newRow("bleed test started") << QByteArrayList{"testbleedtime 1"};
    QTest::newRow("bleed test after a flow") << QByteArrayList{"setflowstp 10", "testbleedtime 1"};
    QTest::newRow("flow") << QByteArrayList{"setflowstp 10"};
    QTest::newRow("differential pressure") << QByteArrayList{"setdiffpressure 100", "abort"};
    QTest::newRow("mixing chamber pressure") << QByteArrayList{"setpmc 1000", "abort"};
    QTest::newRow("valve current") << QByteArrayList{"setvalvecurrent 100"};
    QTest::newRow("valve enable") << QByteArrayList{"setflowstp 10", "setvalveenable 1"};
    QTest::newRow("leak test aborted") << QByteArrayList{"testleaktightness 3000", "abort"};
    QTest::newRow("valve calibration aborted") << QByteArrayList{"setvalvecalibration", "abort"};
}

void TestVentilationStart::patientStartVentilates()
{
    QFETCH(QByteArrayList, lines);
    Device device;
    device.pass(3000);
    for (const QByteArray& line : lines) {
        device.sendLine(line);
        device.pass(500);
    }
    for (int press = 0; press < 3 && !device.showsVentilation(); ++press)
        device.press();
    QVERIFY(device.showsVentilation());
    device.pass(5000); // a restarted controller runs its self-test first
    // The start view's patient breathes at least every 6 s: each window holds a breath that lifts
    // the airway pressure well above its lowest value.
    for (int window = 0; window < 3; ++window) {
        device.paw.clear();
        device.pass(6000);
        QVERIFY(!device.paw.isEmpty());
        const auto [lowest, highest] = std::minmax_element(device.paw.cbegin(), device.paw.cend());
        QVERIFY2(*highest - *lowest >= 4 * 128,
                 qPrintable(QStringLiteral("window %1: %2..%3 (1/128 hPa)").arg(window).arg(*lowest).arg(*highest)));
    }
}

QTEST_MAIN(TestVentilationStart)
#include "tst_ventilationstart.moc"
