/*
 * Tests the picture and font store: each member picture must load at its expected size with the
 * same pixels as a plain QPixmap load, names outside the members go into a cache once, and missing
 * or undecodable names raise fatal stops counted by a RecordingIoManager. init makes sure the
 * store exists before each test, and the store is released only after the last one, so tests
 * compare cache sizes against values taken at their own start. Detecting a format from content and
 * reloading a rewritten file are tested on QuiloImage directly.
 */
#include "core/diagnostics/Global.h"
#include "tests/support/RecordingIoManager.h"
#include "ui/kit/Resource.h"

#include <QFontInfo>
#include <QTemporaryDir>
#include <QTest>

// The picture and font store.
class TestResource : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs data functions before init, which is why the data function creates the store
    // itself.
    void init() { Resource::instance(); }
    void cleanupTestCase() { Resource::release(); }

    void memberPicturesLoadAtTheirSizes_data();
    void memberPicturesLoadAtTheirSizes();
    void everyMemberIsListedOnce();
    void valuePicturesAreCachedOnce();
    void memberNamesWinOverTheCache();
    void missingPictureStopsTheDevice();
    void picturesOfOtherFormatsStillLoad();
    void aPictureWrittenAnewIsLoadedAnew();
    void deviceFont();
};

void TestResource::memberPicturesLoadAtTheirSizes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QSize>("size");
    // The comma operator calls instance first, so global::resource is set before it is
    // dereferenced.
    const Resource& r = (Resource::instance(), *global::resource);
    auto rows = [](const auto& images, QSize size) {
        for (const QuiloImage& image : images)
            QTest::newRow(qPrintable(image.name)) << image.name << size;
    };
    rows(r.batteryImages, QSize(60, 20));
    QTest::newRow("battery_fail") << r.batteryFailImage.name << QSize(60, 20);
    // Sizes pair with statusImages by index, so there must be one size for each status picture.
    const QSize status[] = {{320, 27}, {18, 18}, {18, 18}, {90, 27}, {32, 27}, {32, 27}};
    for (std::size_t i = 0; i < r.statusImages.size(); ++i)
        QTest::newRow(qPrintable(r.statusImages[i].name)) << r.statusImages[i].name << status[i];
    rows(r.alarmImages, QSize(320, 22));
    QTest::newRow("cpr-lung") << r.cprLungImage.name << QSize(25, 25);
    QTest::newRow("manometer") << r.manometerImage.name << QSize(160, 160);
    const QSize menu[] = {{104, 28}, {104, 28}, {145, 44}, {145, 44}, {104, 7}, {104, 7}};
    const QSize bigMenu[] = {{300, 28}, {300, 28}, {310, 41}, {310, 41}, {300, 7}, {300, 7}};
    // Both menu sets are walked together by index; for example, index 2 expects 145 x 44 and 310 x
    // 41.
    for (std::size_t i = 0; i < 6; ++i) {
        QTest::newRow(qPrintable(r.menuImages[i].name)) << r.menuImages[i].name << menu[i];
        QTest::newRow(qPrintable(r.bigMenuImages[i].name)) << r.bigMenuImages[i].name << bigMenu[i];
    }
    QTest::newRow("modusdisplay") << r.modeImages[0].name << QSize(320, 30);
    QTest::newRow("bigmodusdisplay") << r.modeImages[1].name << QSize(320, 60);
    rows(r.ftestImages, QSize(320, 191));
    rows(r.testImages, QSize(20, 20));
    QTest::newRow("inhalation") << r.inhalationImage.name << QSize(320, 191);
    rows(r.patientConfigImages, QSize(320, 191));
    QTest::newRow("screentest") << r.screenTestImage.name << QSize(320, 240);
    // Pictures that only the repository names, found through the cache.
    for (const char* name : {"value_airmix", "value_cpr_tick", "value_ivalve", "value_patient_adult"})
        QTest::newRow(name) << QStringLiteral(":%1").arg(QLatin1String(name)) << QSize(104, 28);
    QTest::newRow("value_airmix_big") << QStringLiteral(":value_airmix_big") << QSize(145, 39);
    QTest::newRow("value_ivalve_on_big") << QStringLiteral(":value_ivalve_on_big") << QSize(145, 39);
    QTest::newRow("value_patient_child_big") << QStringLiteral(":value_patient_child_big") << QSize(145, 44);
    for (const char* name : {"bigmenu-adult", "bigmenu-child", "bigmenu-infant"})
        QTest::newRow(name) << QStringLiteral(":%1").arg(QLatin1String(name)) << QSize(300, 28);
}

void TestResource::memberPicturesLoadAtTheirSizes()
{
    QFETCH(QString, name);
    QFETCH(QSize, size);
    RecordingIoManager io;
    const QuiloImage* const image = Resource::getQuiloImage(name);
    QVERIFY(image);
    // check loads the pixmap on demand; a failed load would show in the fatal-stop count compared
    // next.
    image->check();
    QCOMPARE(io.fatalStops, 0);
    QCOMPARE(image->pixmap.size(), size);
    // The same pixels as the picture loaded with its format found from the content.
    QCOMPARE(image->pixmap.toImage(), QPixmap(name).toImage());
}

void TestResource::everyMemberIsListedOnce()
{
    const Resource& r = *global::resource;
    // The first and last checks fix the list to member order, from the battery pictures to the
    // screen test picture.
    QCOMPARE(r.ownImages.size(), 60);
    // Two members share ":menu-button": the soft key's comes first in member order.
    QCOMPARE(Resource::getQuiloImage(QStringLiteral(":menu-button")), &r.dialogImage);
    QCOMPARE(r.ownImages.first(), &r.batteryImages[0]);
    QCOMPARE(r.ownImages.last(), &r.screenTestImage);
}

void TestResource::valuePicturesAreCachedOnce()
{
    // ":value_cpr_302" is no member, so the first lookup adds one cache entry and the second
    // returns that same entry.
    const int before = global::resource->imageCache.size();
    const QuiloImage* const first = Resource::getQuiloImage(QStringLiteral(":value_cpr_302"));
    const QuiloImage* const second = Resource::getQuiloImage(QStringLiteral(":value_cpr_302"));
    QVERIFY(first);
    QCOMPARE(first, second);
    QCOMPARE(global::resource->imageCache.size(), before + 1);
    QVERIFY(first->pixmap.isNull()); // loaded only when a widget checks it
}

void TestResource::memberNamesWinOverTheCache()
{
    const int before = global::resource->imageCache.size();
    // ":menu-up" names menuImages[5], so it is found among the members and the cache keeps its
    // size.
    QCOMPARE(Resource::getQuiloImage(QStringLiteral(":menu-up")), &global::resource->menuImages[5]);
    QCOMPARE(global::resource->imageCache.size(), before);
}

void TestResource::missingPictureStopsTheDevice()
{
    RecordingIoManager io;
    const int before = global::resource->imageCache.size();
    // An unknown name gives null, one fatal stop with a level-4 message, and no cache entry.
    QCOMPARE(Resource::getQuiloImage(QStringLiteral(":no-such-picture")), nullptr);
    QCOMPARE(io.fatalStops, 1);
    QCOMPARE(io.messages(4), QByteArrayList{"\"Image file ':no-such-picture' not found!\""});
    QCOMPARE(global::resource->imageCache.size(), before);

    // A name that exists but is no picture fails when it is loaded.
    io.clear();
    // ":version" exists, so the lookup succeeds; the failure appears only when check tries to
    // decode it.
    const QuiloImage* const notAPicture = Resource::getQuiloImage(QStringLiteral(":version"));
    QVERIFY(notAPicture);
    notAPicture->check();
    QCOMPARE(io.messages(4), QByteArrayList{"\"failed to load image ':version'\""});
    QCOMPARE(io.fatalStops, 1);
}

void TestResource::picturesOfOtherFormatsStillLoad()
{
    // The bundles hold PNG pictures only; a picture in another format is found from its content.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("picture")); // no suffix, as in the bundles
    // One odd pixel at (3, 2) in the 7 x 5 fill lets the comparison catch a shifted or flipped
    // load.
    QImage drawn(7, 5, QImage::Format_RGB32);
    drawn.fill(QColor(10, 200, 30));
    drawn.setPixel(3, 2, qRgb(250, 0, 0));
    QVERIFY(drawn.save(file, "BMP"));

    RecordingIoManager io;
    QVERIFY(QuiloImage::isPicture(file));
    const QuiloImage image(file);
    image.check();
    QCOMPARE(io.fatalStops, 0);
    // Converted first, because QImage equality also compares formats and the pixmap's image may
    // use another one.
    QCOMPARE(image.pixmap.toImage().convertToFormat(QImage::Format_RGB32), drawn);

    QVERIFY(QuiloImage::isPicture(QStringLiteral(":Bedienfolie.png")));
    QVERIFY(!QuiloImage::isPicture(QStringLiteral(":version")));
    QVERIFY(!QuiloImage::isPicture(dir.filePath(QStringLiteral("missing"))));
}

void TestResource::aPictureWrittenAnewIsLoadedAnew()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("picture"));
    // setFileTime works only on an open file, hence the open after saving.
    const auto write = [&file](QSize size, const QDateTime& time) {
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QFile written(file);
        return image.save(file, "PNG") && written.open(QIODevice::ReadWrite)
            && written.setFileTime(time, QFileDevice::FileModificationTime);
    };
    // Explicit times one second apart make the rewrite visible by modification time even when both
    // writes fall within one wall-clock second; the reload must give 6 x 2, not the earlier 4 x 4.
    const QDateTime first = QDateTime::currentDateTimeUtc().addSecs(-60);
    QVERIFY(write(QSize(4, 4), first));
    QPixmap picture;
    QVERIFY(QuiloImage::load(picture, file));
    QCOMPARE(picture.size(), QSize(4, 4));

    QVERIFY(write(QSize(6, 2), first.addSecs(1)));
    QVERIFY(QuiloImage::load(picture, file));
    QCOMPARE(picture.size(), QSize(6, 2));
}

void TestResource::deviceFont()
{
    // The family comes from the bundled font file, whatever name the device's own file has.
    const QFont font = Resource::getFont(16);
    // The requested pixel size applies to the returned font only; the store's own font keeps a
    // different size and prefers antialiasing.
    QCOMPARE(font.pixelSize(), 16);
    QCOMPARE(font.family(), QStringLiteral("DejaVu Sans"));
    QCOMPARE(QFontInfo(font).family(), QStringLiteral("DejaVu Sans"));
    QVERIFY(global::resource->font.pixelSize() != 16);
    QCOMPARE(global::resource->font.styleStrategy() & QFont::PreferAntialias, QFont::PreferAntialias);
}

QTEST_MAIN(TestResource)
#include "tst_resource.moc"
