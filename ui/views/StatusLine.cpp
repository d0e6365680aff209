/*
 * Draws the status line from the store's pictures, points and rectangles. Two timers drive
 * repaints: a one-second clock timer and a half-second blink timer for the maintenance sign.
 * Setting, battery and mute changes also trigger repaints. Each change calls update() on only the
 * rectangle it affects. paintEvent then repaints the background inside the damaged rectangle and
 * draws each element whose rectangle intersects it. The state used for painting (time shown,
 * battery picture, mute, blink phase, title) is kept in members, so painting never asks the
 * devices again.
 */
#include "ui/views/StatusLine.h"

#include "core/alarms/Alarm_BatteryWeak.h"
#include "core/io/BatteryInfo.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "ui/kit/Resource.h"

#include <QPainter>
#include <QPaintEvent>
#include <QTime>

namespace {

constexpr int clockMs = 1000;
constexpr int maintenanceBlinkMs = 500;

// Indices into the store's status pictures, points and rectangles.
enum StatusImage { Background = 0, MutedSign = 1, SoundingSign = 2, ModeBox = 3, AirmixOn = 4, AirmixOff = 5 };
enum StatusPoint { BatteryPoint = 0, MutePoint = 1, AirmixPoint = 2, MaintenancePoint = 3 };
enum StatusRect { ClockRect = 0, AirmixRect = 1, TitleRect = 2, ModeRect = 3 };

constexpr int maintenanceImage = 4; // of the store's result marks

// The lowest capacity (per cent) of each battery picture above the empty one.
constexpr int batteryLevels[] = {Alarm_BatteryWeak::weakAbove + 1, Alarm_BatteryWeak::weakUpTo + 1, 50, 70, 90};

const QPixmap& pixmapOf(const QuiloImage& image)
{
    // check() runs on every image before its pixmap is taken for drawing.
    image.check();
    return image.pixmap;
}

const Resource& store()
{
    return Resource::instance();
}

} // namespace

StatusLine::StatusLine(const ScreenContext& context, QWidget* parent)
    : QWidget(parent)
    , context(context)
    , font(Resource::getFont(store().statusFontSize))
    , clockFont(Resource::fittingFont(font, QStringLiteral("88:88:88"), store().statusRects[ClockRect].width()))
{
    const Resource& r = store();
    // paintEvent always draws the background itself for the damaged area, so Qt need not clear it
    // first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Both mute pictures share this rectangle, which is sized from the muted sign.
    muteRect = QRect(r.statusPoints[MutePoint], pixmapOf(r.statusImages[MutedSign]).size());
    maintenanceRect = QRect(r.statusPoints[MaintenancePoint], pixmapOf(r.testImages[maintenanceImage]).size());
    // Every battery picture is drawn at this rectangle, which is sized from the fail picture.
    batteryRect = QRect(r.statusPoints[BatteryPoint], pixmapOf(r.batteryFailImage).size());
    setGeometry(0, 0, r.screenRect.width(), r.statusHeight);
    clockTimer.start(clockMs);
    maintenanceTimer.start(maintenanceBlinkMs);
    const QTime now = QTime::currentTime();
    // Starting with the current time means the first tick only repaints if the second has already
    // changed.
    shownTime = {now.hour(), now.minute(), now.second()};
    CRVX_CALL(Diagnostics::Error, connect(&clockTimer, &QTimer::timeout, this, &StatusLine::clockTimeoutEvent));
    CRVX_CALL(Diagnostics::Error,
              connect(&maintenanceTimer, &QTimer::timeout, this, &StatusLine::maintenanceTimeoutEvent));
    CRVX_CALL(Diagnostics::Error,
              connect(&context.settings, &SettingManager::settingChanged, this, &StatusLine::settingChanged));
    CRVX_CALL(Diagnostics::Error, connect(&context.io, &IoManager::newBatteryInfo, this, &StatusLine::batteryChanged));
    // The first battery picture is set from the state the io manager already holds.
    batteryChanged(context.io.batteryInfo);
}

const QuiloImage& StatusLine::getBatImage(const BatteryInfo& info)
{
    const Resource& r = store();
    // A missing battery or a battery error shows the fail picture, whatever the capacity.
    if (!info.batteryPresent || info.hasError())
        return r.batteryFailImage;
    int capacity = info.capacity;
    // Capacities outside 0 to 100 are logged and drawn as 0, which is the empty picture.
    if (capacity < 0 || capacity > 100) {
        CRVX_LOG(Diagnostics::Warning, "battery reports wrong capacity: %d, forcing value to be 0", capacity);
        capacity = 0;
    }
    int level = 0;
    for (const int lowest : batteryLevels)
        level += capacity >= lowest ? 1 : 0;
    // The store holds each level's plain and charging picture in turn.
    return r.batteryImages[std::size_t(level * 2 + (info.isCharging() ? 1 : 0))];
}

void StatusLine::setTitle(const I18nString& newTitle)
{
    title = newTitle;
    const Resource& r = store();
    // All three rectangles are repainted, because a non-empty title replaces the mode name and
    // airmix sign, and clearing it brings them back.
    update(r.statusRects[ModeRect]);
    update(r.statusRects[AirmixRect]);
    update(r.statusRects[TitleRect]);
}

mkList<TLT::Test> StatusLine::getTextLengthTests()
{
    mkList<TLT::Test> tests;
    const QString name = QStringLiteral("statusline");
    if (const Setting* const mode = context.settings.getSetting(PATH::settings_ventilationMode)) {
        // One test per mode value: the string under strings/vModes named by the value path's last
        // element, in an 88 by 27 box at size 16.
        for (const auto& value : mode->getDomain().valueMap())
            tests.append(TLT::Test(BasicsPath("strings/vModes").join(value.second.path.lastElement()),
                                   QSize(88, 27), 16, name, 0));
    }
    tests.append(TLT::Test(BasicsPath("strings/misc/functionCheck"), QSize(155, 29), 16, name, 0));
    return tests;
}

void StatusLine::setMute(bool on)
{
    // Setting the same state again causes no repaint.
    if (on == muted)
        return;
    muted = on;
    update(muteRect);
}

void StatusLine::clockTimeoutEvent()
{
    const QTime now = QTime::currentTime();
    // The clock timer can fire twice within one second, so the clock box is only repainted when
    // the displayed second changes.
    if (now.hour() == shownTime.hour && now.minute() == shownTime.minute && now.second() == shownTime.second)
        return;
    shownTime = {now.hour(), now.minute(), now.second()};
    update(store().statusRects[ClockRect]);
}

void StatusLine::maintenanceTimeoutEvent()
{
    // While hidden, the blink phase is frozen and no repaint is requested.
    if (maintenanceHidden)
        return;
    maintenanceBlink = !maintenanceBlink;
    // While maintenance is not due and no sign is left to erase, a repaint would change nothing.
    if (maintenanceSignShown || maintenanceDue())
        update(maintenanceRect);
}

bool StatusLine::maintenanceDue() const
{
    // Maintenance counts as due at zero seconds left and also once overdue.
    return context.io.secondsToMaintenance() <= 0;
}

void StatusLine::settingChanged(const BasicSetting& changed)
{
    const BasicsPath& gid = changed.getGid();
    if (gid == PATH::settings_ventilationMode)
        repaintModeAndAirmix();
    else if (gid == PATH::settings_airmix)
        update(store().statusRects[AirmixRect]);
}

void StatusLine::batteryChanged(const BatteryInfo& info)
{
    // Pictures are compared by name, so a battery report that maps to the same picture causes no
    // repaint.
    const QString previous = batteryImage.name;
    batteryImage = getBatImage(info);
    if (batteryImage.name != previous)
        update(batteryRect);
}

void StatusLine::repaintModeAndAirmix()
{
    const Resource& r = store();
    update(r.statusRects[ModeRect]);
    update(r.statusRects[AirmixRect]);
}

QString StatusLine::clockText() const
{
    return QString::asprintf("%02d:%02d:%02d", shownTime.hour, shownTime.minute, shownTime.second);
}

QString StatusLine::modeText() const
{
    const Setting* const mode = context.settings.getSetting(PATH::settings_ventilationMode);
    if (!mode)
        return QString();
    return I18nString(BasicsPath("strings/vModes").join(mode->getValuePath().lastElement())).qstring();
}

bool StatusLine::airmixOn() const
{
    const Setting* const airmix = context.settings.getSetting(PATH::settings_airmix);
    return airmix && airmix->getValuePath() == PATH::settings_airmix_yes;
}

void StatusLine::paintEvent(QPaintEvent* event)
{
    const Resource& r = store();
    const QRect damaged = event->rect();
    QPainter painter(this);
    // Only the damaged part of the background is copied, so the other parts of the line stay as
    // they were.
    painter.drawPixmap(damaged, pixmapOf(r.statusImages[Background]), damaged);
    // The battery picture has an empty name until one is chosen, and it is not drawn while the
    // name is empty.
    if (!batteryImage.name.isEmpty() && batteryRect.intersects(damaged))
        painter.drawPixmap(batteryRect.topLeft(), pixmapOf(batteryImage));
    if (muteRect.intersects(damaged))
        painter.drawPixmap(muteRect.topLeft(), pixmapOf(r.statusImages[muted ? MutedSign : SoundingSign]));
    if (maintenanceRect.intersects(damaged)) {
        // The drawn state is recorded so maintenanceTimeoutEvent knows whether a sign is left to
        // erase.
        maintenanceSignShown = maintenanceBlink && !maintenanceHidden && maintenanceDue();
        if (maintenanceSignShown)
            painter.drawPixmap(maintenanceRect.topLeft(), pixmapOf(r.testImages[maintenanceImage]));
    }
    const bool titled = !title.qstring().isEmpty();
    if (!titled && r.statusRects[AirmixRect].intersects(damaged))
        painter.drawPixmap(r.statusPoints[AirmixPoint], pixmapOf(r.statusImages[airmixOn() ? AirmixOn : AirmixOff]));
    painter.setFont(font);
    painter.setPen(r.statusTextColor);
    if (titled && r.statusRects[TitleRect].intersects(damaged))
        painter.drawText(r.statusRects[TitleRect], Qt::AlignCenter, title.qstring());
    if (r.statusRects[ClockRect].intersects(damaged)) {
        // The narrower clock font is used only for the time, and the status font is set back
        // afterwards.
        painter.setFont(clockFont);
        painter.drawText(r.statusRects[ClockRect], Qt::AlignCenter, clockText());
        painter.setFont(font);
    }
    if (!titled && r.statusRects[ModeRect].intersects(damaged)) {
        const QPixmap& box = pixmapOf(r.statusImages[ModeBox]);
        // The mode box is drawn against the right screen edge, and the mode name goes on it in the
        // inverse colour.
        painter.drawPixmap(r.screenRect.width() - box.width(), 0, box);
        painter.setPen(r.statusInverseColor);
        painter.drawText(r.statusRects[ModeRect], Qt::AlignCenter, modeText());
    }
}
