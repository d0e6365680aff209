/*
 * Tests the field classes directly, outside any menu: how EPField paints and which text-length
 * tests it yields, ButtonField gates and texts, and the first step of a lone EPWidget. The
 * painting helpers in the anonymous namespace draw a field, or a resource picture, onto white.
 * That way the top rows of two images can be compared pixel for pixel. Each test gets a new
 * KitFixture and looks its settings up by name.
 */
#include "resources/Path.h"
#include "tests/ui/kit/KitFixture.h"
#include "ui/kit/ButtonField.h"
#include "ui/kit/EPField.h"
#include "ui/kit/EPWidget.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTest>

namespace {

// Paints the field at the origin onto a white image of its normal or zoomed size, using the value
// passed in rather than the setting's own.
QImage painted(Field& field, bool zoomed, int value)
{
    QImage image(field.rect(zoomed).size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    field.paint(&painter, QPoint(0, 0), zoomed, value);
    return image;
}

// The top row of a picture, where no text is drawn.
QList<QRgb> topRow(const QImage& image)
{
    QList<QRgb> row;
    for (int x = 0; x < image.width(); ++x)
        row.append(image.pixel(x, 1));
    return row;
}

QImage onWhite(const QuiloImage& picture)
{
    // check() is called on the picture first. Its pixmap is then drawn over white, the same
    // backdrop painted() uses, so the two images can be compared.
    picture.check();
    QImage image(picture.pixmap.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter(&image).drawPixmap(0, 0, picture.pixmap);
    return image;
}

} // namespace

// Fields: background pictures by limit hint, check boxes, gates and the first encoder step.
class TestFields : public QObject
{
    Q_OBJECT

private slots:
    void init() { kit = std::make_unique<KitFixture>(); }
    void cleanup() { kit.reset(); }
    void cleanupTestCase() { Resource::release(); }

    void background_data();
    void background();
    void checkBoxStates();
    void gate_data();
    void gate();
    void buttonFieldText();
    void firstStepOpensTheZoom();
    void textLengthTests();
    void widestValueMeasured_data();
    void widestValueMeasured();

private:
    std::unique_ptr<KitFixture> kit;
};

void TestFields::background_data()
{
    QTest::addColumn<bool>("zoomed");
    QTest::addColumn<int>("hint");
    QTest::addColumn<int>("picture"); // index into menuImages
    // Pictures 0 and 1 are the unzoomed normal and limit backgrounds, 2 and 3 the zoomed normal
    // and warning ones. A warning (hint 1) shows only when zoomed and a limit (hint 2) only when
    // unzoomed.
    QTest::newRow("normal") << false << 0 << 0;
    QTest::newRow("warning does not show unzoomed") << false << 1 << 0;
    QTest::newRow("limit") << false << 2 << 1;
    QTest::newRow("zoom") << true << 0 << 2;
    QTest::newRow("zoom warning") << true << 1 << 3;
    QTest::newRow("limit does not show zoomed") << true << 2 << 2;
}

void TestFields::background()
{
    QFETCH(bool, zoomed);
    QFETCH(int, hint);
    QFETCH(int, picture);
    Setting& vt = (*kit)["vt"];
    EPField field(&vt, ItemImage::narrowLook());
    vt.setLimitHint(hint);
    // Only the top row is compared, where no text is drawn, so the value painted does not affect
    // the result.
    QCOMPARE(topRow(painted(field, zoomed, vt.get())), topRow(onWhite(global::resource->menuImages[picture])));
}

void TestFields::checkBoxStates()
{
    Setting& alarm = (*kit)["cprPMaxAlarm"];
    // The field is built from the setting alone and takes its path from the setting's gid.
    EPField field(nullptr, &alarm, nullptr, ItemImage::wideLook());
    QVERIFY(field.isCheckbox());
    QCOMPARE(field.setting, &alarm);
    QCOMPARE(field.path, alarm.getGid());
    alarm.set(0);
    // Even unticked, the check box stays selectable.
    QVERIFY(field.isSelectable());
    const QImage unticked = painted(field, false, 0);
    alarm.set(1);
    const QImage ticked = painted(field, false, 1);
    // Ticking must change the picture.
    QVERIFY(ticked != unticked);
    // In the narrow layout the long name gives way to the box.
    EPField narrow(nullptr, &alarm, nullptr, ItemImage::narrowLook());
    const QImage narrowTicked = painted(narrow, false, 1);
    alarm.set(0);
    QVERIFY(painted(narrow, false, 0) != narrowTicked);
    // stepUp stops at 1: a ticked box stays ticked, and an unticked one becomes ticked.
    QCOMPARE(field.stepUp(1), 1);
    QCOMPARE(field.stepUp(0), 1);
    // Value 2 is beyond this setting's range; a field of a setting that allows it greys out.
    field.selectable = false;
    QVERIFY(field.isSelectable()); // a check box follows its value, not the flag
}

void TestFields::gate_data()
{
    QTest::addColumn<int>("gate");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("available");
    // Only optDevel = 1 opens the gate; 0 and 2 close it. A hidden field is unavailable even when
    // the gate is open, and a field without a gate setting stays available here.
    QTest::newRow("gate 1") << 1 << true << true;
    QTest::newRow("gate 0") << 0 << true << false;
    QTest::newRow("gate 2") << 2 << true << false;
    QTest::newRow("hidden") << 1 << false << false;
}

void TestFields::gate()
{
    QFETCH(int, gate);
    QFETCH(bool, visible);
    QFETCH(bool, available);
    Setting& optDevel = (*kit)["optDevel"];
    optDevel.set(gate);
    ButtonField field(BasicsPath("menus/main/mode/menu/PCV"), nullptr, ItemImage::narrowLook(), &optDevel);
    field.visible = visible;
    QCOMPARE(field.isAvailable(), available);
    ButtonField ungated(BasicsPath("menus/main/mode/menu/PCV"), nullptr, ItemImage::narrowLook(), nullptr);
    QVERIFY(ungated.isAvailable());
}

void TestFields::buttonFieldText()
{
    ButtonField next(BasicsPath("menus/patsize/next"), nullptr, ItemImage::narrowLook(), nullptr);
    // In the fixture's default language the next button reads "weiter".
    QCOMPARE(next.getText().qstring(), QStringLiteral("weiter"));
    const mkList<TLT::Test> tests = next.getTextLengthTests();
    // A plain button yields one test, for its menu text at size 16.
    QCOMPARE(tests.size(), std::size_t(1));
    QCOMPARE(tests.front().name, QStringLiteral("menu"));
    QCOMPARE(tests.front().fontSize, 16);
    // The text is centred. The narrow row is 104 wide; taking off the 3-pixel text offset and the
    // 2 pixels the frame covers leaves 104 - 3 - 2 = 99, at the row height of 28.
    QCOMPARE(tests.front().flags, int(Qt::AlignCenter));
    // From the text offset to 2 pixels before the right edge, which the cursor frame covers.
    QCOMPARE(tests.front().box, QSize(104 - 3 - 2, 28));
    // With a view setting the text leaves room for the value.
    ButtonField serial(BasicsPath("menus/service/serialNumbers/menu/serialDevice"), &(*kit)["serialDevice"],
                       ItemImage::wideLook(), nullptr);
    // A button with a view setting, in the wide look.
    const TLT::Test withValue = serial.getTextLengthTests().front();
    // Less than 257 pixels are left for the label, which is aligned left so the value keeps its
    // side.
    QVERIFY(withValue.box.width() < 257);
    QCOMPARE(withValue.flags, int(Qt::AlignLeft | Qt::AlignVCenter));
}

void TestFields::firstStepOpensTheZoom()
{
    Setting& vt = (*kit)["vt"];
    // A lone EPWidget on the fixture's screen, using the fixture's zoom; the narrow look makes it
    // 104 by 28.
    EPWidget widget(&vt, &kit->screen, &kit->zoom, ItemImage::narrowLook());
    widget.show();
    QCOMPARE(widget.size(), QSize(104, 28));
    const int before = vt.get();
    // The first step only opens the zoom on this widget and stores nothing.
    widget.stepUp();
    QCOMPARE(kit->zoom.editedWidget(), &widget);
    QCOMPARE(vt.get(), before);
    // The second step moves the pending value up.
    widget.stepUp();
    QVERIFY(kit->zoom.pendingValue() > before);
    widget.setEnabled(false);
    // The zoom is hidden by hand to end the edit, so the next step on the disabled widget has to
    // show that it does not reopen it.
    kit->zoom.hide();
    widget.stepUp(); // a disabled box does nothing
    QCOMPARE(kit->zoom.editedWidget(), nullptr);
}

void TestFields::widestValueMeasured_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<bool>("wide");
    QTest::addColumn<QString>("widest");
    QTest::newRow("year, wide") << "year" << true << "2036";
    QTest::newRow("vt, narrow") << "vt" << false << "2000";
    QTest::newRow("two decimals") << "dPressure" << false << "17.00";
    QTest::newRow("one decimal, half steps") << "pmc" << false << "99.5";
}

void TestFields::widestValueMeasured()
{
    QFETCH(QString, setting);
    QFETCH(bool, wide);
    Setting& s = (*kit)[qPrintable(setting)];
    s.set(s.getDomain().getMin()); // the value shown does not change what is measured
    EPField field(&s, wide ? ItemImage::wideLook() : ItemImage::narrowLook());
    int values = 0;
    for (const TLT::Test& test : field.getTextLengthTests()) {
        // Only the value tests count; the label and unit tests have other names.
        if (!test.name.startsWith(QLatin1String("encoderfield value")))
            continue;
        ++values;
        // QTEST compares the joined text with the "widest" column of the current data row.
        QTEST(test.joinedText(QString()), "widest");
        // Room for it in its font, where the painter puts it.
        const QFont font = Resource::getFont(test.fontSize);
        // The box must be strictly wider than the text's advance in the font of that size.
        QVERIFY2(test.box.width() > QFontMetricsF(font).horizontalAdvance(test.joinedText(QString())),
                 qPrintable(test.name));
    }
    QCOMPARE(values, 2); // normal and magnified
}

void TestFields::textLengthTests()
{
    // A setting without a value map: its label, widest value and unit, normal and magnified.
    EPField vt(&(*kit)["vt"], ItemImage::narrowLook());
    QStringList names;
    for (const TLT::Test& test : vt.getTextLengthTests())
        names.append(test.name);
    // The order is label, value and unit for the normal size, then the same three for the preview.
    // The value and unit names carry the setting's gid.
    QCOMPARE(names, QStringList({"encoderfield (normal)", "encoderfield value (normal) settings/vt",
                                 "encoderfield unit (normal) settings/vt", "encoderfield (preview)",
                                 "encoderfield value (preview) settings/vt", "encoderfield unit (preview) settings/vt"}));
    EPField wide(&(*kit)["vt"], ItemImage::wideLook());
    // The wide look marks its preview tests with "/wide".
    QCOMPARE(wide.getTextLengthTests().back().name, QStringLiteral("encoderfield unit (preview)/wide settings/vt"));

    // A value map with texts: one pair per value text.
    Setting& mode = (*kit)["ventilationMode"];
    EPField modes(&mode, ItemImage::narrowLook());
    const mkList<TLT::Test> tests = modes.getTextLengthTests();
    std::size_t texted = 0;
    // Counts the value-map entries that have a text; entries without a text add no tests.
    for (const auto& value : mode.getDomain().valueMap())
        texted += value.second.text.qstring().isEmpty() ? 0 : 1;
    QVERIFY(texted > 0);
    // Two tests per value that has a text, normal and magnified, and no label or unit tests.
    QCOMPARE(tests.size(), 2 * texted);
    // The normal test comes first at size 16, then the magnified one at 22.
    QCOMPARE(tests.front().name, QStringLiteral("Encoderfield (normal)"));
    QCOMPARE(tests.front().fontSize, 16);
    QCOMPARE(std::next(tests.begin())->fontSize, 22);
}

QTEST_MAIN(TestFields)
#include "tst_fields.moc"
