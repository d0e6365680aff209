#include "tests/tools/GeneratorRun.h"

#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <QtTest>

// The panel pictures must fit the skin file: the display, the LEDs and every clickable
// area at its place, each area visibly different in the pressed picture.
class TestPanelGen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sizes();
    void displayWindowIsBlack();
    void everyAreaShowsPressed_data();
    void everyAreaShowsPressed();
    void usageErrors();

private:
    QTemporaryDir dir;
    QImage up;
    QImage down;
};

void TestPanelGen::initTestCase()
{
    QVERIFY(dir.isValid());
    QString errors;
    QCOMPARE(runGenerator(QStringLiteral(CORVEX_PANELGEN), {dir.path()}, &errors), 0);
    QVERIFY(up.load(dir.filePath(QStringLiteral("Bedienfolie.png")), "PNG"));
    QVERIFY(down.load(dir.filePath(QStringLiteral("Bedienfolie_down.png")), "PNG"));
}

void TestPanelGen::sizes()
{
    QCOMPARE(up.size(), QSize(527, 400));
    QCOMPARE(down.size(), QSize(527, 400));
}

void TestPanelGen::displayWindowIsBlack()
{
    const QRect display(28, 47, 320, 240);
    for (const QImage* img : {&up, &down})
        for (int y = display.top(); y <= display.bottom(); y += 7)
            for (int x = display.left(); x <= display.right(); x += 7)
                QCOMPARE(img->pixelColor(x, y), QColor(Qt::black));
}

void TestPanelGen::everyAreaShowsPressed_data()
{
    QTest::addColumn<QRect>("area");
    // The skin file's key areas.
    QTest::newRow("EncoderRbutton") << QRect(295, 336, 13, 16);
    QTest::newRow("EncoderR-") << QRect(278, 321, 16, 47);
    QTest::newRow("EncoderR+") << QRect(311, 321, 16, 47);
    QTest::newRow("EncoderMbutton") << QRect(180, 336, 16, 16);
    QTest::newRow("EncoderM-") << QRect(164, 321, 16, 47);
    QTest::newRow("EncoderM+") << QRect(196, 321, 16, 47);
    QTest::newRow("EncoderLbutton") << QRect(66, 336, 16, 16);
    QTest::newRow("EncoderL-") << QRect(50, 321, 16, 47);
    QTest::newRow("EncoderL+") << QRect(82, 321, 16, 47);
    QTest::newRow("Alarmmute") << QRect(390, 82, 53, 40);
    QTest::newRow("Demand") << QRect(393, 134, 53, 40);
    QTest::newRow("Airmix") << QRect(393, 187, 53, 40);
    QTest::newRow("CPR") << QRect(390, 238, 53, 40);
    QTest::newRow("PWR") << QRect(374, 322, 71, 58);
    QTest::newRow("QXTR") << QRect(474, 296, 43, 38);
}

void TestPanelGen::everyAreaShowsPressed()
{
    QFETCH(QRect, area);
    int changed = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (up.pixel(x, y) != down.pixel(x, y))
                ++changed;
    // A pressed key changes a good part of its area, not a stray pixel.
    QVERIFY2(changed * 4 > area.width() * area.height(), qPrintable(QString::number(changed)));
}

void TestPanelGen::usageErrors()
{
    QCOMPARE(runGenerator(QStringLiteral(CORVEX_PANELGEN), {}), 2);
    // A directory that does not exist: the failed write is reported, not passed over.
    QString errors;
    QCOMPARE(runGenerator(QStringLiteral(CORVEX_PANELGEN), {dir.filePath(QStringLiteral("missing/dir"))}, &errors), 1);
    QVERIFY(errors.contains(QStringLiteral("cannot write")));
}

QTEST_GUILESS_MAIN(TestPanelGen)
#include "tst_panelgen.moc"
