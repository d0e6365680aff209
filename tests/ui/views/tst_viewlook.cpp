/*
 * Screenshot tests for the ventilation mode screen. Before each test, init builds a fresh
 * ViewsFixture and a VentilationMode on its display. Each test grabs the screen into an image,
 * saves it with keepScreenshot, and checks a child widget's area for enough pixels of one colour.
 * showMain prepares the main view: it starts a patient in the given mode, switches views, hides
 * the mode display and feeds two pressure samples through the fixture's io signal.
 */
#include "core/io/InputDataHdr.h"
#include "core/io/SensorName.h"
#include "tests/support/Screenshots.h"
#include "tests/ui/views/ViewsFixture.h"
#include "ui/kit/MenuWidget.h"
#include "ui/views/LiveSettings.h"
#include "ui/views/MainView.h"
#include "ui/views/PatientConfig.h"
#include "ui/views/StartView.h"
#include "ui/views/VentilationMode.h"

#include <QTest>

namespace {

// Counts pixels that match the colour exactly. QRect's right() and bottom() are inclusive, so both
// loops use <=. An empty rectangle, whose right is below its left, gives 0.
int countColour(const QImage& image, const QRect& area, const QColor& colour)
{
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y) == colour;
    return n;
}

} // namespace

// The ventilation mode screen as drawn on the 320 x 240 display.
class TestViewLook : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        // A new fixture for each test keeps state from leaking between tests, since cleanup drops
        // the previous one.
        f = std::make_unique<ViewsFixture>();
        screen = new VentilationMode(f->context(), &f->display, false, QString());
    }
    void cleanup() { f.reset(); }
    // Runs once, after the last test.
    void cleanupTestCase() { Resource::release(); }

    void startView();
    void mainViewIppv();
    void mainViewCpr302();
    void patientSetUp();

private:
    QImage grab() { return screen->grab().toImage(); }
    // The main view two seconds after its start (the mode pop-up gone) at 15 mbar after a peak of 22.
    MainView* showMain(XE::VentilationMode mode)
    {
        // The patient has to begin in the mode before the main view is shown, because showMainView
        // builds the view from the current settings.
        ventilationSettings(f->context()).beginPatient(PatientPresets::ADULT, mode);
        INVOKE_BY_NAME(screen, "showMainView");
        // Pending deletions are flushed before currentMainView is read.
        ViewsFixture::flushDeletes();
        MainView* const view = screen->currentMainView();
        view->modeDisplay().hide();
        for (const float hPa : {22.0f, 15.0f}) {
            // Each packet carries one block with a single PAW sample, converted from hPa (equal to
            // mbar) to a raw value. The packet points at the local block, so it is emitted while
            // that block still exists.
            SensorDataHdr block;
            block.channel = PAW;
            block.count = 1;
            block.samples[0] = sensorValueToRaw(hPa, PAW);
            InputDataHdr packet;
            packet.count = 1;
            packet.blocks = &block;
            emit f->io.newSensorData(packet);
        }
        return view;
    }

    std::unique_ptr<ViewsFixture> f;
    VentilationMode* screen = nullptr;
};

void TestViewLook::startView()
{
    const QImage image = grab();
    keepScreenshot(image, "start-view");
    QCOMPARE(image.size(), QSize(320, 240));
    // The cursor frame around the emergency adult item.
    const QRect cursor = screen->currentStartView()->startMenu().geometry().translated(0, 49);
    // The threshold checks that the colour is present over a fair area, not the exact shape of the
    // frame.
    QVERIFY(countColour(image, cursor, QColor(Qt::blue)) > 100);
}

void TestViewLook::mainViewIppv()
{
    MainView* const view = showMain(XE::VentilationMode::IPPV);
    QVERIFY(view);
    const QImage image = grab();
    keepScreenshot(image, "main-ippv");
    // The dial's black outline lies in the manometer's place.
    const QRect dial = view->dial().geometry().translated(0, 49);
    QVERIFY(countColour(image, dial, QColor(Qt::black)) > 100);
}

void TestViewLook::mainViewCpr302()
{
    MainView* const view = showMain(XE::VentilationMode::CPR302);
    QVERIFY(view);
    QVERIFY(view->timeBox().isVisible());
    const QImage image = grab();
    keepScreenshot(image, "main-cpr302");
    const QRect box = view->timeBox().geometry().translated(0, 49);
    QVERIFY(countColour(image, box, QColor(Qt::black)) > 20);
}

void TestViewLook::patientSetUp()
{
    StartView* const start = screen->currentStartView();
    QVERIFY(start->startMenu().setActiveItem(PATH::menus_startmenu_newPatient));
    // With the new-patient item active, a W key press on the start view must open the patient
    // configuration.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QString());
    QApplication::sendEvent(start, &press);
    QVERIFY(start->patientConfig());
    keepScreenshot(grab(), "patient-page");
    start->patientConfig()->currentMenu()->setActiveItem(PATH::menus_patsize_next);
    QKeyEvent confirm(QEvent::KeyPress, Qt::Key_W, Qt::NoModifier, QString());
    // The confirm key goes twice to the soft keys. After the deletions are flushed, the patient
    // configuration must show the main mode menu.
    QApplication::sendEvent(&start->patientConfig()->softKeys(), &confirm);
    QApplication::sendEvent(&start->patientConfig()->softKeys(), &confirm);
    ViewsFixture::flushDeletes();
    keepScreenshot(grab(), "patient-mode-page");
    QCOMPARE(start->patientConfig()->currentMenu()->getGid(), BasicsPath(PATH::menus_main_mode_menu));
}

QTEST_MAIN(TestViewLook)
#include "tst_viewlook.moc"
