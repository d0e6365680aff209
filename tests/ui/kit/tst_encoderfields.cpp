/*
 * Drives the three encoder boxes and the shared zoom editor through key presses, on a new
 * KitFixture for each test. init builds the fixture, then an EncoderFields on the fixture's screen
 * and zoom, and places vt right, pInsp middle and freq left. Each test presses keys through the
 * fixture and compares the zoom's edited widget, pending value, visibility and timer with the
 * setting's stored value. The stored value changes only on a confirming press.
 */
#include "core/settings/SettingLimits.h"
#include "resources/Path.h"
#include "tests/support/TimerExpiry.h"
#include "tests/ui/kit/KitFixture.h"
#include "ui/kit/EPWidget.h"
#include "ui/kit/EncoderFields.h"

#include <QSignalSpy>
#include <QTest>

// Encoder fields and the zoom editor: turns open and step, a press confirms, anything else discards.
class TestEncoderFields : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase() { Resource::release(); }

    void placement();
    void firstTurnOpensTheZoom();
    void turnsStepAndPressConfirms();
    void timeoutDiscards();
    void turnOnAnotherEncoderOnlyCloses();
    void disabledPlacementKeepsTheTarget();
    void limitHintsAreReset();
    void hiddenByOtherMeansResets_data();
    void hiddenByOtherMeansResets();
    void destroyedWidgetClosesTheZoom();
    void editEndsWhenTheBoxGoes_data();
    void editEndsWhenTheBoxGoes();
    void unboundEncoderPassesKeys();

private:
    // Looks a setting up by name in the current fixture; the reference is good only until cleanup
    // resets kit.
    Setting& setting(const char* name) { return (*kit)[name]; }

    std::unique_ptr<KitFixture> kit;
    std::unique_ptr<EncoderFields> fields;
};

void TestEncoderFields::init()
{
    kit = std::make_unique<KitFixture>();
    fields = std::make_unique<EncoderFields>(PATH::efMain, &kit->screen, &kit->zoom);
    // Each placement binds a setting to an encoder position; true leaves the box enabled, while
    // disabledPlacementKeepsTheTarget shows what false does.
    fields->setPosition(EncoderFields::Right, setting("vt"), true);
    fields->setPosition(EncoderFields::Middle, setting("pInsp"), true);
    fields->setPosition(EncoderFields::Left, setting("freq"), true);
}

void TestEncoderFields::cleanup()
{
    // The fields go first, because they were built on the screen and zoom that the fixture owns.
    fields.reset();
    kit.reset();
}

void TestEncoderFields::placement()
{
    QCOMPARE(fields->getWidgets().size(), 3);
    EPWidget* const vt = fields->getEPWidget(setting("vt"));
    // The right box is 104 by 28 and its top is 240 - 28 - 1 = 211, so its bottom row is 238, one
    // pixel above the bottom of the 240-pixel screen.
    QCOMPARE(vt->geometry(), QRect(213, 240 - 28 - 1, 104, 28));
    // The boxes stand 106 pixels apart, 104 wide with a 2-pixel gap between them: 1, 107, 213.
    QCOMPARE(fields->getEPWidget(setting("pInsp"))->pos(), QPoint(107, 211));
    QCOMPARE(fields->getEPWidget(setting("freq"))->pos(), QPoint(1, 211));
    QCOMPARE(fields->target(EncoderFields::Right), vt);
    // A setting that was never placed has no box, so the lookup returns null and logs the message
    // checked next.
    QCOMPARE(fields->getEPWidget(setting("peep")), nullptr);
    QCOMPARE(kit->io.messages(3), QByteArrayList{"\"not found for setting settings/peep\""});
}

void TestEncoderFields::firstTurnOpensTheZoom()
{
    Setting& vt = setting("vt");
    const int before = vt.get();
    // press returns whether the key was taken; the first turn of the right encoder only opens the
    // zoom on its box.
    QVERIFY(kit->press(Qt::Key_2));
    QCOMPARE(kit->zoom.editedWidget(), fields->getEPWidget(vt));
    // The zoom starts from the preview of the current value and leaves the setting itself
    // untouched.
    QCOMPARE(kit->zoom.pendingValue(), SettingLimits::previewCurrent(vt));
    QCOMPARE(vt.get(), before);
    QVERIFY(kit->zoom.isVisible());
    QCOMPARE(kit->zoom.size(), QSize(145, 44));
    // Centred over the box and kept inside the screen.
    QCOMPARE(kit->zoom.geometry().right(), 319);
    QCOMPARE(kit->zoom.geometry().bottom(), 239);
}

void TestEncoderFields::turnsStepAndPressConfirms()
{
    Setting& vt = setting("vt");
    vt.set(150);
    const auto changes = countChanges(&vt, &BasicSetting::changed);
    // From 150, the first Key_2 opens the zoom at 150 and the second steps to 175; each turn is 25
    // here, and Key_1 steps back down.
    kit->press({Qt::Key_2, Qt::Key_2});
    QCOMPARE(kit->zoom.pendingValue(), 175);
    kit->press(Qt::Key_2);
    QCOMPARE(kit->zoom.pendingValue(), 200);
    kit->press(Qt::Key_1);
    QCOMPARE(kit->zoom.pendingValue(), 175);
    QCOMPARE(vt.get(), 150);
    // A value that is only pending emits no change signal.
    QCOMPARE(changes->count, 0);
    // Key_W, the right encoder's press, stores the pending value, emits one change, closes the
    // zoom and stops its timer.
    QVERIFY(kit->press(Qt::Key_W));
    QCOMPARE(vt.get(), 175);
    QCOMPARE(changes->count, 1);
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
    QVERIFY(kit->zoom.isHidden());
    QVERIFY(!kit->zoom.timer().isActive());
    kit->press(Qt::Key_W); // opens anew
    QCOMPARE(kit->zoom.editedWidget(), fields->getEPWidget(vt));
    // Reopening stores nothing, so the count stays at one.
    QCOMPARE(changes->count, 1);
}

void TestEncoderFields::timeoutDiscards()
{
    Setting& vt = setting("vt");
    const int before = vt.get();
    // Four turns: the first opens the zoom and three move the pending value away from the stored
    // one.
    kit->press({Qt::Key_2, Qt::Key_2, Qt::Key_2, Qt::Key_2});
    QVERIFY(kit->zoom.pendingValue() != before);
    // The zoom's timeout is 5000 ms and runs while the edit is open. When it fires, the pending
    // value is dropped and the setting keeps its old value.
    QCOMPARE(kit->zoom.timer().interval(), 5000);
    QVERIFY(kit->zoom.timer().isActive());
    QVERIFY(expire(kit->zoom.timer())); // five seconds without a turn
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
    QVERIFY(kit->zoom.isHidden());
    QCOMPARE(vt.get(), before);
}

void TestEncoderFields::turnOnAnotherEncoderOnlyCloses()
{
    Setting& vt = setting("vt");
    Setting& pInsp = setting("pInsp");
    const int vtBefore = vt.get();
    const int pBefore = pInsp.get();
    kit->press({Qt::Key_2, Qt::Key_2});
    // Key_4 belongs to the middle encoder. Turning it while the right box is in the zoom is taken
    // as a key but only closes the edit, and neither setting is stored.
    QVERIFY(kit->press(Qt::Key_4));
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
    QCOMPARE(vt.get(), vtBefore);
    QCOMPARE(pInsp.get(), pBefore);
    // A second turn of the middle encoder now opens the zoom on the middle encoder's own box.
    kit->press(Qt::Key_4);
    QCOMPARE(kit->zoom.editedWidget(), fields->getEPWidget(pInsp));
    // A press on another field closes without storing anything.
    QVERIFY(kit->press(Qt::Key_T));
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
    QCOMPARE(pInsp.get(), pBefore);
}

void TestEncoderFields::disabledPlacementKeepsTheTarget()
{
    EPWidget* const pInsp = fields->getEPWidget(setting("pInsp"));
    // Placing vt in the middle position but disabled moves its box there. The middle encoder still
    // targets pInsp, which is enabled.
    fields->setPosition(EncoderFields::Middle, setting("vt"), false);
    EPWidget* const vt = fields->getEPWidget(setting("vt"));
    QVERIFY(!vt->isEnabled());
    // A disabled box's field is not selectable either.
    QVERIFY(!vt->getField().selectable);
    QCOMPARE(vt->pos(), QPoint(107, 211));
    QCOMPARE(fields->target(EncoderFields::Middle), pInsp);
    // Its own encoder still points at it, but a disabled box cannot be zoomed.
    QVERIFY(kit->press(Qt::Key_2));
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
}

void TestEncoderFields::limitHintsAreReset()
{
    Setting& vt = setting("vt");
    Setting& freq = setting("freq");
    // The zoom opens on vt, and the hints are set afterwards on vt and on freq, which is not being
    // edited.
    kit->press(Qt::Key_2);
    freq.setLimitHint(2);
    vt.setLimitHint(1);
    // From here on, counts the hint notifications that freq sends.
    const auto hints = countHints(&freq);
    QVERIFY(expire(kit->zoom.timer()));
    // Closing by timeout resets the hints of the placed settings, including freq, which was not
    // edited, and freq reports the reset once.
    QCOMPARE(freq.getLimitHint(), 0);
    QCOMPARE(vt.getLimitHint(), 0);
    QCOMPARE(hints->count, 1);

    kit->press(Qt::Key_2);
    freq.setLimitHint(2);
    // A confirming press resets the hints as well.
    kit->press(Qt::Key_W);
    QCOMPARE(freq.getLimitHint(), 0);
}

void TestEncoderFields::hiddenByOtherMeansResets_data()
{
    QTest::addColumn<int>("means");
    // Three ways to end the edit without a key: hide() on the zoom, setVisible(false) on it, or
    // hiding the screen it lives on.
    QTest::newRow("QWidget::hide") << 0;
    QTest::newRow("setVisible(false)") << 1;
    QTest::newRow("screen hidden") << 2;
}

void TestEncoderFields::hiddenByOtherMeansResets()
{
    QFETCH(int, means);
    Setting& vt = setting("vt");
    const int before = vt.get();
    kit->press({Qt::Key_2, Qt::Key_2});
    QWidget& zoom = kit->zoom;
    switch (means) {
    case 0: zoom.hide(); break;
    case 1: zoom.setVisible(false); break;
    default: kit->screen.hide(); break;
    }
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
    QVERIFY(!kit->zoom.timer().isActive());
    // The pending value is reset to 0 as well.
    QCOMPARE(kit->zoom.pendingValue(), 0);
    // The screen is shown again so that the next press reaches the fields.
    kit->screen.show();
    kit->press(Qt::Key_W); // a press now opens, it confirms nothing
    QCOMPARE(vt.get(), before);
    QCOMPARE(kit->zoom.editedWidget(), fields->getEPWidget(vt));
}

// The boxes belong to the screen: one it deletes ends the zoom edit on it, and the fields go
// afterwards without deleting it again.
void TestEncoderFields::destroyedWidgetClosesTheZoom()
{
    kit->press(Qt::Key_2);
    FieldWidget* const edited = kit->zoom.editedWidget();
    QCOMPARE(edited, static_cast<FieldWidget*>(fields->target(EncoderFields::Right)));
    // Deleting the edited box from outside clears the zoom's reference to it and hides the zoom.
    delete edited;
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
    QVERIFY(kit->zoom.isHidden());
    // After the fields go, the two remaining boxes are still children of the screen. The fields
    // neither delete them nor touch the one that is already gone.
    fields.reset();
    QCOMPARE(kit->screen.findChildren<EPWidget*>().size(), 2);
}

void TestEncoderFields::editEndsWhenTheBoxGoes_data()
{
    QTest::addColumn<bool>("disable");
    QTest::newRow("placed disabled") << true;
    QTest::newRow("box hidden") << false;
}

// A box that can no longer be edited ends the edit on it; the pending value goes nowhere.
void TestEncoderFields::editEndsWhenTheBoxGoes()
{
    QFETCH(bool, disable);
    Setting& vt = setting("vt");
    const int before = vt.get();
    kit->press({Qt::Key_2, Qt::Key_2});
    EPWidget* const box = fields->getEPWidget(vt);
    QCOMPARE(kit->zoom.editedWidget(), box);
    // Re-placing the edited setting, disabled, at its own position disables its box and so ends
    // the edit.
    if (disable)
        fields->setPosition(EncoderFields::Right, vt, false);
    else
        box->hide();
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
    QVERIFY(kit->zoom.isHidden());
    // This press would confirm if the edit were still open, so the stored value must not change.
    kit->press(Qt::Key_W);
    QCOMPARE(vt.get(), before);
}

void TestEncoderFields::unboundEncoderPassesKeys()
{
    // Only the right position is bound here. The shared fields are reset so that this object alone
    // sees the keys.
    EncoderFields single(PATH::efMain, &kit->screen, &kit->zoom);
    fields.reset();
    single.setPosition(EncoderFields::Right, setting("vt"), true);
    // Keys of unbound encoders pass on, and so do keys that belong to no encoder, such as Key_A.
    // The right encoder's Key_1 is taken.
    QVERIFY(!kit->press(Qt::Key_3));
    QVERIFY(!kit->press(Qt::Key_T));
    QVERIFY(kit->press(Qt::Key_1));
    QVERIFY(!kit->press(Qt::Key_A));
}

QTEST_MAIN(TestEncoderFields)
#include "tst_encoderfields.moc"
