/*
 * Tests the airway-pressure dial by feeding it sensor packets through the fixture's io double.
 * send() builds one packet whose blocks each hold a channel and copies of one raw value from
 * sensorValueToRaw, then emits newSensorData. Results are read back through the dial's pressure
 * getters, its angle and marker-end helpers, and pixels of its picture, which also shows the pMax
 * setting. init() builds the dial on a fresh fixture, so every function starts from the -5
 * reading.
 */
#include "core/io/InputDataHdr.h"
#include "core/io/SensorName.h"
#include "tests/ui/views/ViewsFixture.h"
#include "ui/views/Manometer.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QTest>

#include <vector>

// The airway-pressure dial: its uneven scale, the marker lines, when it redraws and which sensor
// packets it takes.
class TestManometer : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        f = std::make_unique<ViewsFixture>();
        dial = new Manometer(f->context(), &f->display);
    }
    void cleanup() { ViewsFixture::finish(f); }
    void cleanupTestCase() { Resource::release(); }

    void geometry();
    void angle_data();
    void angle();
    void markerEnds_data();
    void markerEnds();
    void pieColours();
    void unitLabelAsPlainText();
    void redrawThreshold();
    void phaseChangeRestartsPeak();
    void packetsTaken();
    void pMaxFollowsSetting();

private:
    // The defaults give one PAW block of four samples, each hPa converted as PAW even when the
    // block names another channel.
    void send(float hPa, int channel = PAW, int blocks = 1, int samples = 4)
    {
        std::vector<SensorDataHdr> data(static_cast<size_t>(blocks));
        for (SensorDataHdr& block : data) {
            block.channel = channel;
            block.count = samples;
            for (int i = 0; i < samples; ++i)
                block.samples[i] = sensorValueToRaw(hPa, PAW);
        }
        InputDataHdr packet;
        // blocks points into data's storage, which lives until send() returns.
        packet.count = blocks;
        packet.blocks = data.data();
        emit f->io.newSensorData(packet);
    }
    QColor pixel(const QPoint& p) const { return dial->picture().toImage().pixelColor(p); }

    std::unique_ptr<ViewsFixture> f;
    Manometer* dial = nullptr;
};

void TestManometer::geometry()
{
    QCOMPARE(dial->size(), QSize(160, 160));
    QCOMPARE(dial->dial(), QRect(QPoint(34, 33), QPoint(124, 124)));
    // -5 is the starting reading and also the scale's low end.
    QCOMPARE(dial->currentPressure(), -5.0f);
    QCOMPARE(dial->pMaxPressure(), (*f)["pMax"].get());
}

void TestManometer::angle_data()
{
    QTest::addColumn<float>("pressure");
    QTest::addColumn<float>("degrees");
    // Below -5 clamps to -30 degrees. From -5 to 30 each hPa is 6 degrees, so 15 gives 90. Above
    // 30 each hPa is 3 degrees: 40 gives 210, 80 gives 330, and higher values clamp there.
    QTest::newRow("-10 clamped") << -10.0f << -30.0f;
    QTest::newRow("-5") << -5.0f << -30.0f;
    QTest::newRow("0") << 0.0f << 0.0f;
    QTest::newRow("15") << 15.0f << 90.0f;
    QTest::newRow("30") << 30.0f << 180.0f;
    QTest::newRow("40 coarse") << 40.0f << 210.0f;
    QTest::newRow("80") << 80.0f << 330.0f;
    QTest::newRow("100 clamped") << 100.0f << 330.0f;
}

void TestManometer::angle()
{
    QFETCH(float, pressure);
    QFETCH(float, degrees);
    QCOMPARE(Manometer::angle(pressure), degrees);
}

void TestManometer::markerEnds_data()
{
    // Centre (80, 79), radius 44.5, coordinates truncated.
    QTest::addColumn<float>("pressure");
    QTest::addColumn<QPoint>("end");
    // For 15 at 90 degrees, x = 80 + 44.5 = 124.5, truncated to 124; for 0, y = 79 - 44.5 = 34.5,
    // truncated to 34.
    QTest::newRow("0: twelve o'clock") << 0.0f << QPoint(80, 34);
    QTest::newRow("15: three o'clock") << 15.0f << QPoint(124, 79);
    QTest::newRow("30: six o'clock") << 30.0f << QPoint(80, 123);
    QTest::newRow("60: nine o'clock") << 60.0f << QPoint(35, 79);
}

void TestManometer::markerEnds()
{
    QFETCH(float, pressure);
    QFETCH(QPoint, end);
    const QPoint got = dial->markerEnd(pressure);
    // One pixel either way for the truncation of values that float arithmetic puts just below.
    QVERIFY2((got - end).manhattanLength() <= 1, qPrintable(QStringLiteral("(%1, %2)").arg(got.x()).arg(got.y())));
}

void TestManometer::pieColours()
{
    const QColor green(0, 225, 0);
    const QColor blue(0, 0, 225);
    send(15.0f);
    QCOMPARE(dial->currentPressure(), 15.0f);
    // A positive reading fills a green pie clockwise from twelve; at 15 it covers only the first
    // quarter.
    QCOMPARE(pixel(QPoint(101, 58)), green);  // inside the quarter from twelve to three
    QVERIFY(pixel(QPoint(60, 58)) != green);  // the quarter before twelve stays empty
    send(-5.0f);
    // -5 draws a blue wedge of 30 degrees before twelve, and the green pie is gone.
    QCOMPARE(pixel(QPoint(72, 50)), blue);    // 15 degrees before twelve
    QVERIFY(pixel(QPoint(101, 58)) != green);
}

void TestManometer::unitLabelAsPlainText()
{
    send(1.0f); // a thin pie at twelve o'clock, clear of the label
    const QFont font = Resource::getFont(13);
    const QString text = QStringLiteral("mbar");
    const QPoint at = dial->unitLabelPoint();
    QCOMPARE(at, QPoint(42, 70));
    QImage expected = Resource::getQuiloImage(QStringLiteral(":manometer"))->pixmap.toImage();
    QPainter painter(&expected);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(at, text);
    painter.end();
    // The text's bounding box at the label point, widened by one pixel each side.
    const QRect label = QFontMetrics(font).boundingRect(text).translated(at).adjusted(-1, -1, 1, 1);
    const QImage shown = dial->picture().toImage().copy(label).convertToFormat(QImage::Format_RGB32);
    // The region must equal the manometer picture with the text painted straight onto it.
    QCOMPARE(shown, expected.copy(label).convertToFormat(QImage::Format_RGB32));
    int ink = 0; // the label is there at all
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x)
            ink += qGray(shown.pixel(x, y)) < 64 ? 1 : 0;
    }
    // More than 20 dark pixels (grey under 64) rule out an equal but empty region.
    QVERIFY(ink > 20);
}

void TestManometer::redrawThreshold()
{
    // Values on the sensor's 1/128 hPa grid.
    send(10.0f);
    send(10.25f); // a new peak: drawn although less than half a unit
    QCOMPARE(dial->currentPressure(), 10.25f);
    QCOMPARE(dial->peakPressure(), 10.25f);
    // Falls of less than half a unit are not taken, so the reading stays at 10.25.
    send(10.0f); // a fall of 0.25: not drawn
    QCOMPARE(dial->currentPressure(), 10.25f);
    send(9.75f); // a fall of 0.5: drawn
    QCOMPARE(dial->currentPressure(), 9.75f);
    QCOMPARE(dial->peakPressure(), 10.25f);
}

void TestManometer::phaseChangeRestartsPeak()
{
    send(25.0f);
    send(12.0f);
    QCOMPARE(dial->peakPressure(), 25.0f);
    // A new phase restarts the peak from the current 12.
    f->io.emitVentilationphase(true);
    QCOMPARE(dial->peakPressure(), 12.0f);
    QCOMPARE(dial->markerEnd(dial->peakPressure()), dial->markerEnd(12.0f));
}

void TestManometer::packetsTaken()
{
    // A packet of two blocks is ignored, and so is a single PMC block; only one PAW block is
    // taken.
    send(20.0f, PAW, 2);
    QCOMPARE(dial->currentPressure(), -5.0f);
    send(20.0f, PMC, 1);
    QCOMPARE(dial->currentPressure(), -5.0f);
    send(20.0f);
    QCOMPARE(dial->currentPressure(), 20.0f);
    send(20.0f, PAW, 1, 0); // a block without samples is 0
    QCOMPARE(dial->currentPressure(), 0.0f);
}

void TestManometer::pMaxFollowsSetting()
{
    const QColor red(225, 0, 0);
    (*f)["pMax"].set(35);
    (*f)["pMax"].set(30);
    QCOMPARE(dial->pMaxPressure(), 30);
    // The dotted red line runs from the centre to six o'clock.
    const QImage image = dial->picture().toImage();
    int redPixels = 0;
    // Counts rows 85 to 119 where any of x 79 to 81 is red; more than five such rows shows a line
    // drawn toward six o'clock, where 30 lies.
    for (int y = 85; y < 120; ++y)
        redPixels += image.pixelColor(80, y) == red || image.pixelColor(81, y) == red || image.pixelColor(79, y) == red;
    // On failure the picture is saved to the temp directory for inspection.
    if (redPixels <= 5)
        dial->picture().save(QDir::temp().filePath(QStringLiteral("manometer.png")));
    QVERIFY(redPixels > 5);
}

QTEST_MAIN(TestManometer)
#include "tst_manometer.moc"
