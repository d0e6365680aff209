/*
 * Checks PngWriter::encode against QImage::save with the PNG format. For each sample drawing, both
 * byte streams are decoded by Qt and must give the same format, pixels and dots per metre. The
 * samples cover an opaque, a straight-alpha and a premultiplied image, a single pixel, and an
 * image with zero resolution.
 */
#include "tools/paintsupport/PngWriter.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QtTest>

// The generators' PNG files must decode to what the general PNG writer's files decode to: the same
// pixels, format and resolution, only faster.
class TestPngWriter : public QObject
{
    Q_OBJECT

private slots:
    void decodesAsTheGeneralWriter_data();
    void decodesAsTheGeneralWriter();
};

namespace {

// Fills with white, or with transparent when translucent, then paints an antialiased gradient
// ellipse with a 2-pixel pen, so the edges carry partial coverage and many distinct colours. When
// translucent, the stops and the pen get alphas 40, 220 and 128.
QImage drawing(QImage::Format format, QSize size, bool translucent)
{
    QImage image(size, format);
    image.fill(translucent ? Qt::transparent : Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient ramp(0, 0, size.width(), size.height());
    ramp.setColorAt(0, QColor(255, 0, 0, translucent ? 40 : 255));
    ramp.setColorAt(1, QColor(0, 90, 255, translucent ? 220 : 255));
    p.setBrush(ramp);
    p.setPen(QPen(QColor(20, 160, 60, translucent ? 128 : 255), 2));
    p.drawEllipse(QRectF(1, 1, size.width() - 2.5, size.height() - 2.5));
    return image;
}

QImage decoded(const QByteArray& png)
{
    return QImage::fromData(png, "PNG");
}

} // namespace

void TestPngWriter::decodesAsTheGeneralWriter_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("opaque panel") << drawing(QImage::Format_RGB32, QSize(53, 40), false);
    QTest::newRow("translucent picture") << drawing(QImage::Format_ARGB32, QSize(31, 17), true);
    QTest::newRow("premultiplied") << drawing(QImage::Format_ARGB32_Premultiplied, QSize(20, 20), true);
    QTest::newRow("one pixel") << drawing(QImage::Format_RGB32, QSize(1, 1), false);
    QImage unscaled = drawing(QImage::Format_ARGB32, QSize(3, 9), true);
    // Zero dots per metre is its own case: whatever the general writer stores for it, encode must
    // decode to the same value.
    unscaled.setDotsPerMeterX(0);
    unscaled.setDotsPerMeterY(0);
    QTest::newRow("no resolution") << unscaled;
}

void TestPngWriter::decodesAsTheGeneralWriter()
{
    QFETCH(QImage, image);
    QByteArray general;
    QBuffer buffer(&general);
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QVERIFY(image.save(&buffer, "PNG"));

    const QImage ours = decoded(PngWriter::encode(image));
    const QImage theirs = decoded(general);
    QVERIFY(!ours.isNull());
    // Comparing the formats first reports a mismatch as a format difference rather than only as
    // unequal images.
    QCOMPARE(ours.format(), theirs.format());
    QCOMPARE(ours, theirs);
    QCOMPARE(ours.dotsPerMeterX(), theirs.dotsPerMeterX());
    QCOMPARE(ours.dotsPerMeterY(), theirs.dotsPerMeterY());
}

QTEST_MAIN(TestPngWriter)
#include "tst_pngwriter.moc"
