/*
 * Runs the picture generator once into a temporary directory and checks what it writes against the
 * device bundle. There must be exactly the 93 expected files, each loadable at the size the
 * screens place it by and not a single flat colour. Further checks look inside chosen pictures:
 * the scroll arrows must be mostly transparent, the text areas of the function-check pages must be
 * one plain colour, and the three key-test pictures may differ only inside the key rectangles.
 * initTestCase must run first, since every other slot reads the files it leaves in dir. isPlain
 * and differingPixels do the pixel scans.
 */
#include "tests/tools/GeneratorRun.h"

#include <QDir>
#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// One row of expectedPictures: the file name as written, without extension, and the picture's
// width and height in pixels.
struct Expected
{
    const char* name;
    int width;
    int height;
};

// The device bundle's 93 screen pictures and the sizes the screens place them by.
constexpr Expected expectedPictures[] = {
    {"battery_0", 60, 20}, {"battery_0_charge", 60, 20}, {"battery_1", 60, 20}, {"battery_1_charge", 60, 20},
    {"battery_2", 60, 20}, {"battery_2_charge", 60, 20}, {"battery_3", 60, 20}, {"battery_3_charge", 60, 20},
    {"battery_4", 60, 20}, {"battery_4_charge", 60, 20}, {"battery_5", 60, 20}, {"battery_5_charge", 60, 20},
    {"battery_fail", 60, 20},
    {"statusline", 320, 27}, {"statusline-modus", 90, 27}, {"statusline-airmix_on", 32, 27},
    {"statusline-airmix_off", 32, 27}, {"statusline-alarm_on", 18, 18}, {"statusline-alarm_mute", 18, 18},
    {"alarmline_gray", 320, 22}, {"alarmline_cyan", 320, 22}, {"alarmline_yellow", 320, 22},
    {"alarmline_red", 320, 22},
    {"menu-button", 104, 28}, {"menu-limit", 104, 28}, {"menu-up", 104, 7}, {"menu-down", 104, 7},
    {"menu-zoom", 145, 44}, {"menu-zoom-warn", 145, 44},
    {"bigmenu-button", 300, 28}, {"bigmenu-limit", 300, 28}, {"bigmenu-up", 300, 7}, {"bigmenu-down", 300, 7},
    {"bigmenu-adult", 300, 28}, {"bigmenu-child", 300, 28}, {"bigmenu-infant", 300, 28},
    {"bigmenu-zoom", 310, 41}, {"bigmenu-zoom-warn", 310, 41},
    {"modusdisplay", 320, 30}, {"bigmodusdisplay", 320, 60},
    {"ftest_alarm_on", 320, 191}, {"ftest_alarm_off", 320, 191}, {"ftest_filter", 320, 191},
    {"ftest_keys_disabled", 320, 191}, {"ftest_keys_tested", 320, 191}, {"ftest_keys_untested", 320, 191},
    {"ftest_prepare_1", 320, 191}, {"ftest_prepare_2", 320, 191}, {"ftest_prepare_2_QXT", 320, 191},
    {"ftest_prepare_3", 320, 191}, {"ftest_prepare_3_QXT", 320, 191}, {"inhalation", 320, 191},
    {"patient_config", 320, 191}, {"patient_config_small", 320, 191},
    {"test_success", 20, 20}, {"test_manual", 20, 20}, {"test_failed", 20, 20}, {"test_attention", 20, 20},
    {"test_maintenance", 20, 20},
    {"cpr-lung", 25, 25}, {"manometer", 160, 160}, {"screentest", 320, 240},
    {"value_airmix", 104, 28}, {"value_airmix_big", 145, 39}, {"value_noairmix", 104, 28},
    {"value_noairmix_big", 145, 39}, {"value_cpr_100", 104, 28}, {"value_cpr_100_big", 145, 39},
    {"value_cpr_152", 104, 28}, {"value_cpr_152_big", 145, 39}, {"value_cpr_302", 104, 28},
    {"value_cpr_302_big", 145, 39}, {"value_cpr_tick", 104, 28}, {"value_cpr_tick_big", 145, 39},
    {"value_cpr_notick", 104, 28}, {"value_cpr_notick_big", 145, 39}, {"value_cpr_pause", 104, 28},
    {"value_cpr_pause_big", 145, 39}, {"value_ivalve", 104, 28}, {"value_ivalve_on_big", 145, 39},
    {"value_ivalve_off_big", 145, 39},
    {"value_patient_adult", 104, 28}, {"value_patient_adult_big", 145, 44}, {"value_patient_child", 104, 28},
    {"value_patient_child_big", 145, 44}, {"value_patient_infant", 104, 28}, {"value_patient_infant_big", 145, 44},
    {"value_emPatient_adult", 104, 28}, {"value_emPatient_adult_big", 145, 44},
    {"value_emPatient_child", 104, 28}, {"value_emPatient_child_big", 145, 44},
    {"value_emPatient_infant", 104, 28}, {"value_emPatient_infant_big", 145, 44},
};

// The key test's rectangles (corners inclusive) and the trigger accessory's.
const QRect keyRects[] = {
    QRect(QPoint(282, 1), QPoint(316, 35)),    QRect(QPoint(282, 39), QPoint(316, 73)),
    QRect(QPoint(282, 77), QPoint(316, 111)),  QRect(QPoint(282, 115), QPoint(316, 149)),
    QRect(QPoint(17, 149), QPoint(38, 190)),   QRect(QPoint(55, 149), QPoint(76, 190)),
    QRect(QPoint(39, 162), QPoint(54, 177)),   QRect(QPoint(132, 149), QPoint(153, 190)),
    QRect(QPoint(169, 149), QPoint(190, 190)), QRect(QPoint(153, 162), QPoint(168, 177)),
    QRect(QPoint(245, 149), QPoint(266, 190)), QRect(QPoint(282, 149), QPoint(303, 190)),
    QRect(QPoint(266, 162), QPoint(281, 177)), QRect(QPoint(227, 23), QPoint(276, 115)),
};

// True when every pixel of r has the raw QRgb value, alpha included, of r's top-left pixel; one
// stray pixel anywhere in the area makes it false. Callers pass areas inside the picture.
bool isPlain(const QImage& img, const QRect& r)
{
    const QRgb first = img.pixel(r.topLeft());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixel(x, y) != first)
                return false;
    return true;
}

int differingPixels(const QImage& a, const QImage& b, const QRect& r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                ++n;
    return n;
}

} // namespace

// Apart from initTestCase, each slot reloads the pictures it needs through load, so the slots
// share only the generated directory and no state between them.
class TestPictureGen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writesExactlyTheBundlesPictures();
    void everyPictureLoadsAtItsSize_data();
    void everyPictureLoadsAtItsSize();
    void scrollArrowsAreOverlays_data();
    void scrollArrowsAreOverlays();
    void pageAreasForTextStayPlain_data();
    void pageAreasForTextStayPlain();
    void keyTestPicturesDifferOnlyInKeys();

private:
    QImage load(const QString& name) const;

    // Holds the generated files for all slots and is removed together with the test object.
    QTemporaryDir dir;
};

// Converting to ARGB32 makes pixel comparisons independent of the format the file decoded to and
// keeps alpha, so transparency can be counted; a failed load gives a null image, which stays null
// after conversion.
QImage TestPictureGen::load(const QString& name) const
{
    // Loaded as the picture store does: by name without extension, format from the content.
    QImage img;
    img.load(dir.filePath(name));
    return img.convertToFormat(QImage::Format_ARGB32);
}

void TestPictureGen::initTestCase()
{
    QVERIFY(dir.isValid());
    QString errors;
    // runGenerator gives -1 when the generator does not start or does not finish within a minute,
    // so a hang fails here instead of stalling the whole run.
    QCOMPARE(runGenerator(QStringLiteral(CORVEX_PICTUREGEN), {dir.path()}, &errors), 0);
}

void TestPictureGen::writesExactlyTheBundlesPictures()
{
    QStringList expected;
    for (const Expected& e : expectedPictures)
        expected << QLatin1String(e.name);
    expected.sort();
    // Checks the table itself: a row dropped or added in expectedPictures changes this count
    // before it could hide a missing or extra file.
    QCOMPARE(expected.size(), 93);
    // Only files are listed, so subdirectories are ignored. Because the names carry no extension,
    // any file written with a suffix, left out or added makes the sorted lists differ.
    QStringList written = QDir(dir.path()).entryList(QDir::Files);
    written.sort();
    QCOMPARE(written, expected);
}

void TestPictureGen::everyPictureLoadsAtItsSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    for (const Expected& e : expectedPictures)
        QTest::newRow(e.name) << QString::fromLatin1(e.name) << QSize(e.width, e.height);
}

void TestPictureGen::everyPictureLoadsAtItsSize()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    const QImage img = load(name);
    // A file that cannot be decoded, or does not exist, loads as a null image and is reported
    // before the size comparison.
    QVERIFY2(!img.isNull(), "not a loadable picture");
    QCOMPARE(img.size(), size);
    // Something is painted.
    QVERIFY(!isPlain(img, img.rect()));
}

void TestPictureGen::scrollArrowsAreOverlays_data()
{
    QTest::addColumn<QString>("name");
    for (const char* n : {"menu-up", "menu-down", "bigmenu-up", "bigmenu-down"})
        QTest::newRow(n) << QString::fromLatin1(n);
}

// A plain picture is rejected by the whole-rectangle isPlain check above; here the check counts
// pixels with alpha 0 instead.
void TestPictureGen::scrollArrowsAreOverlays()
{
    QFETCH(QString, name);
    const QImage img = load(name);
    // More than nine tenths of the pixels must be fully transparent. For menu-up, 104 by 7 = 728
    // pixels, that means at least 656 transparent ones.
    int transparent = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) == 0)
                ++transparent;
    // Drawn over the item, they must leave the item's text visible.
    QVERIFY(transparent * 10 > img.width() * img.height() * 9);
}

void TestPictureGen::pageAreasForTextStayPlain_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("area");
    // Both areas lie on the 320 by 191 function-check pages. The title spans 27..307 by 5..22 with
    // inclusive corners, and softKeys covers rows 162..190, the bottom 29 rows across the full
    // width.
    const QRect title(QPoint(27, 5), QPoint(307, 22));
    const QRect softKeys(0, 191 - 29, 320, 29);
    for (const char* n : {"ftest_prepare_1", "ftest_prepare_2", "ftest_prepare_3", "ftest_prepare_2_QXT",
                          "ftest_prepare_3_QXT", "ftest_alarm_on", "ftest_alarm_off", "ftest_filter"}) {
        // The picture name and the area name together make each of the sixteen rows for the eight
        // pages distinct.
        QTest::newRow(qPrintable(QString::fromLatin1(n) + QStringLiteral(" title"))) << QString::fromLatin1(n) << title;
        QTest::newRow(qPrintable(QString::fromLatin1(n) + QStringLiteral(" soft keys")))
            << QString::fromLatin1(n) << softKeys;
    }
    QTest::newRow("keys title") << "ftest_keys_untested" << QRect(QPoint(10, 5), QPoint(234, 25));
    QTest::newRow("keys text") << "ftest_keys_untested" << QRect(QPoint(10, 27), QPoint(226, 147));
    // The result marks of the function check stand left of the text.
    QTest::newRow("filter marks") << "ftest_filter" << QRect(QPoint(5, 5), QPoint(24, 84));
}

// The check asks for a single colour over the area, whatever that colour is, so the screens can
// draw text over it on any background.
void TestPictureGen::pageAreasForTextStayPlain()
{
    QFETCH(QString, name);
    QFETCH(QRect, area);
    QVERIFY(isPlain(load(name), area));
}

void TestPictureGen::keyTestPicturesDifferOnlyInKeys()
{
    const QImage untested = load(QStringLiteral("ftest_keys_untested"));
    const QImage tested = load(QStringLiteral("ftest_keys_tested"));
    const QImage disabled = load(QStringLiteral("ftest_keys_disabled"));
    // The key test copies single key rectangles between the three pictures, so each key
    // must change inside its rectangle ...
    for (const QRect& r : keyRects) {
        // More than a quarter of each rectangle must change for a key to be visibly marked. The
        // last rectangle, 227..276 by 23..115, is 50 by 93 = 4650 pixels and needs at least 1163
        // differing ones.
        QVERIFY2(differingPixels(untested, tested, r) * 4 > r.width() * r.height(),
                 qPrintable(QStringLiteral("tested key at %1,%2").arg(r.x()).arg(r.y())));
        QVERIFY2(differingPixels(untested, disabled, r) * 4 > r.width() * r.height(),
                 qPrintable(QStringLiteral("disabled key at %1,%2").arg(r.x()).arg(r.y())));
    }
    // ... and nothing may differ outside the rectangles.
    for (int y = 0; y < untested.height(); ++y)
        for (int x = 0; x < untested.width(); ++x) {
            // Every pixel of the page is tested against all 14 rectangles. A pixel inside any of
            // them is skipped, and the first pixel outside where tested or disabled differs from
            // untested ends the test with its coordinates.
            bool inKey = false;
            for (const QRect& r : keyRects)
                inKey = inKey || r.contains(x, y);
            if (!inKey && (untested.pixel(x, y) != tested.pixel(x, y) || untested.pixel(x, y) != disabled.pixel(x, y)))
                QFAIL(qPrintable(QStringLiteral("pictures differ outside the keys at %1,%2").arg(x).arg(y)));
        }
}

// A core application is enough, because the slots only load images and read their pixels.
QTEST_GUILESS_MAIN(TestPictureGen)
#include "tst_picturegen.moc"
