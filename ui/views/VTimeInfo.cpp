/*
 * Shows two counters driven by a one-second timer: the seconds since start() and the seconds since
 * the last inspiration began. Each tick adds one to both and repaints. An inspiration event resets
 * only the phase count. The box is built hidden and is only visible between start() and stop().
 */
#include "ui/views/VTimeInfo.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "resources/Path.h"
#include "ui/kit/Resource.h"

#include <QPainter>

namespace {

constexpr int stepMs = 1000;
const QSize boxSize(135, 60);
const QRect labelRect(QPoint(0, 0), QPoint(71, 29));
const QRect totalRect(QPoint(72, 0), QPoint(132, 29));
const QRect phaseRect(QPoint(72, 30), QPoint(132, 59));
const QPoint lungTopRight(72, 30);
constexpr int timeGap = 4; // between the label and the total time

} // namespace

VTimeInfo::VTimeInfo(IoManager& io, QWidget* parent)
    : QWidget(parent)
    , timer(this)
    , font(Resource::getFont(global::resource->timeInfoFontSize))
    , timeFont(Resource::fittingFont(font, QStringLiteral("88:88"), totalRect.width() - timeGap))
    , cprText(PATH::strings_misc_cpr)
    , rsiText(PATH::strings_misc_rsi)
{
    timer.setInterval(stepMs);
    CRVX_CALL(Diagnostics::Error, connect(&timer, &QTimer::timeout, this, &VTimeInfo::tick));
    CRVX_CALL(Diagnostics::Error, connect(&io, &IoManager::event_ventilationphaseChanged, this,
                                          &VTimeInfo::event_ventilationphaseChanged));
    setFixedSize(boxSize);
    // The box stays hidden until start().
    stop();
}

QString VTimeInfo::timeText(int secs)
{
    // Counts are clamped before formatting. For example, 125 becomes "02:05", and 6100 is capped
    // at 5999, which shows as "99:59".
    const int shown = qMin(secs, maxShownSecs);
    return QString::asprintf("%02d:%02d", shown / 60, shown % 60);
}

void VTimeInfo::start(int newKind)
{
    // Both counts restart from zero on each start, even when one run follows another.
    totalSecs = 0;
    phaseSecs = 0;
    kind = newKind;
    timer.start();
    show();
    update();
}

void VTimeInfo::stop()
{
    timer.stop();
    hide();
}

void VTimeInfo::tick()
{
    ++totalSecs;
    ++phaseSecs;
    update();
}

void VTimeInfo::event_ventilationphaseChanged(const VentilatorStatus& s)
{
    // Only the start of an inspiration resets the phase time; other phase changes are ignored.
    if (!s.inspiration)
        return;
    phaseSecs = 0;
    update();
}

void VTimeInfo::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font);
    painter.setPen(Qt::black);
    const int align = Qt::AlignRight | Qt::AlignVCenter;
    painter.drawText(labelRect, align, (kind == Cpr ? cprText : rsiText).qstring());
    painter.setFont(timeFont);
    painter.drawText(totalRect, align, timeText(totalSecs));
    painter.drawText(phaseRect, align, timeText(phaseSecs));
    const QuiloImage& lung = global::resource->cprLungImage;
    lung.check();
    // The lung picture's right edge sits at x 72, just left of the phase time.
    painter.drawPixmap(lungTopRight.x() - lung.pixmap.width(), lungTopRight.y(), lung.pixmap);
}

mkList<TLT::Test> VTimeInfo::getTextLengthTests() const
{
    mkList<TLT::Test> tests;
    // The box matches labelRect, which runs from 0 to 71 and 0 to 29 inclusive, so 72 by 30.
    const QSize box(72, 30);
    tests.append(TLT::Test(cprText, box, font.pixelSize(), QStringLiteral("cpr time"), 0));
    tests.append(TLT::Test(rsiText, box, font.pixelSize(), QStringLiteral("rsi time"), 0));
    return tests;
}
