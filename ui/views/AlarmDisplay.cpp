/*
 * Shows the top alarm as a bar over the alarm line. updateAlarm() only records the mute state and
 * the alarm and starts a single-shot update timer, so changes within updateMs are applied once, by
 * displayChanges(). displayChanges() picks the priority row, restarts blinking and the tone when
 * the row changes, and pre-renders both blink phases into phasePicture. paintEvent() only draws
 * the phase that flashPhase selects. The LED timer sends the LED state again every ledMs while an
 * alarm is shown.
 */
#include "ui/views/AlarmDisplay.h"

#include "core/alarms/Alarm.h"
#include "core/alarms/AlarmTextBox.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/texts/Basics.h"
#include "ui/ScreenContext.h"
#include "ui/kit/Resource.h"

#include <QPainter>

namespace {

// Indices into the store's alarm-line pictures.
enum { Gray = 0, Cyan = 1, Yellow = 2, Red = 3 };

// alarmColors is indexed by row * 2 + phase to match these pictures.
struct PrioRow
{
    int picture[2]; // by flash phase
    int soundPeriodMs;
    int flashPeriodMs;
    int sound; // IoManager::playSound
};

// Rows in PRIO_LOW, PRIO_MEDIUM, PRIO_HIGH order; e.g. a high alarm alternates red and gray every
// 250 ms and plays tone 3 every 8 s, while a low alarm stays cyan in both phases and so shows no
// blinking.
constexpr PrioRow prioRows[AlarmDisplay::PRIO_COUNT] = {
    {{Cyan, Cyan}, 45000, 1000, 1},
    {{Yellow, Gray}, 15000, 500, 2},
    {{Red, Gray}, 8000, 250, 3},
};

// The high row sets ledAlarm; every other state, including no alarm, sets ledNormal.
constexpr int ledAlarm = 0;
constexpr int ledNormal = 2;

} // namespace

AlarmDisplay::AlarmDisplay(const ScreenContext& context, QWidget* const parent, const QSize& size)
    : QWidget(parent)
    , io(context.io)
    , font(Resource::getFont(AlarmTextBox::fontSize))
{
    soundTimer.setSingleShot(false);
    flashTimer.setSingleShot(false);
    updateTimer.setInterval(updateMs);
    updateTimer.setSingleShot(true);
    ledTimer.setInterval(ledMs);
    CRVX_CALL(Diagnostics::Error, connect(&soundTimer, &QTimer::timeout, this, &AlarmDisplay::playAlarmSound));
    CRVX_CALL(Diagnostics::Error, connect(&flashTimer, &QTimer::timeout, this, &AlarmDisplay::toggleAlarmDisplay));
    CRVX_CALL(Diagnostics::Error, connect(&updateTimer, &QTimer::timeout, this, &AlarmDisplay::displayChanges));
    CRVX_CALL(Diagnostics::Error, connect(&ledTimer, &QTimer::timeout, this, &AlarmDisplay::updateLed));
    CRVX_CALL(Diagnostics::Error,
              connect(&context.repository, &Basics::languageChanged, this, &AlarmDisplay::displayChanges));
    resize(size);
    hide();
}

// Leaves the LED out of its alarm state when the display goes away.
AlarmDisplay::~AlarmDisplay()
{
    io.setAlarmLed(ledNormal);
}

// Any priority up to PRIO_LOW, including negative ones, maps to the low row; anything above
// PRIO_MEDIUM maps to the high row.
int AlarmDisplay::rowOf(int priority)
{
    if (priority <= Alarm::PRIO_LOW)
        return PRIO_LOW;
    return priority <= Alarm::PRIO_MEDIUM ? PRIO_MEDIUM : PRIO_HIGH;
}

void AlarmDisplay::updateAlarm(bool newMuted, const Alarm* const newAlarm)
{
    muted = newMuted;
    alarm = newAlarm;
    // A running timer is not restarted, so the first change opens the window and later ones do not
    // delay it.
    if (!updateTimer.isActive())
        updateTimer.start();
}

void AlarmDisplay::displayChanges()
{
    // Muting has no effect on alarms at or above PRIO_HIGH_UNMUTABLE.
    const bool muteEffective = muted && (!alarm || alarm->getPriority() < Alarm::PRIO_HIGH_UNMUTABLE);
    if (!alarm) {
        hide();
        soundTimer.stop();
        flashTimer.stop();
        ledTimer.stop();
        activeAlarmPrio = -1;
        alarmText.clear();
        flashPhase = false;
        updateLed();
        return;
    }
    show();
    const int row = rowOf(alarm->getPriority());
    // activeAlarmPrio is -1 without an alarm, so the first alarm always counts as a row change.
    const bool rowChanged = row != activeAlarmPrio;
    activeAlarmPrio = row;
    if (rowChanged) {
        flashPhase = false;
        flashTimer.start(prioRows[row].flashPeriodMs);
    }
    alarmText = alarm->getText().qstring();
    renderPhases();
    update();
    if (muteEffective) {
        soundTimer.stop();
    } else if (!soundTimer.isActive() || rowChanged) {
        playAlarmSound();
        soundTimer.start(prioRows[row].soundPeriodMs);
    }
    ledTimer.start();
    updateLed();
}

void AlarmDisplay::renderPhases()
{
    const Resource& r = *global::resource;
    for (int phase = 0; phase < 2; ++phase) {
        // E.g. the medium row in phase 1 uses the Gray picture with alarmColors[3].
        const QuiloImage& bar = r.alarmImages[std::size_t(prioRows[activeAlarmPrio].picture[phase])];
        bar.check();
        // Draws on a copy so the shared store picture stays unchanged.
        QPixmap picture = bar.pixmap.copy();
        QPainter painter(&picture);
        painter.setFont(font);
        painter.setPen(r.alarmColors[std::size_t(activeAlarmPrio * 2 + phase)]);
        painter.drawText(r.alarmRect, Qt::AlignCenter, alarmText);
        painter.end();
        phasePicture[std::size_t(phase)] = picture;
    }
}

void AlarmDisplay::playAlarmSound() const
{
    CRVX_ASSERT(Diagnostics::Error, activeAlarmPrio >= PRIO_LOW);
    CRVX_ASSERT(Diagnostics::Error, activeAlarmPrio < PRIO_COUNT);
    // Keeps the prioRows index in range when no row is active.
    if (activeAlarmPrio < PRIO_LOW || activeAlarmPrio >= PRIO_COUNT)
        return;
    io.playSound(prioRows[activeAlarmPrio].sound);
}

// When the text changed, displayChanges() re-renders both phases; the row is unchanged, so the
// blink timer keeps its rhythm.
void AlarmDisplay::toggleAlarmDisplay()
{
    flashPhase = !flashPhase;
    // A new language or a new argument (the remaining battery time) shows from the next toggle on.
    if (alarm && alarm->getText().qstring() != alarmText)
        displayChanges();
    update();
}

void AlarmDisplay::updateLed()
{
    io.setAlarmLed(activeAlarmPrio == PRIO_HIGH ? ledAlarm : ledNormal);
}

void AlarmDisplay::paintEvent(QPaintEvent* /*event*/)
{
    // No alarm row is active, so nothing is drawn.
    if (activeAlarmPrio == -1)
        return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, phasePicture[flashPhase ? 1 : 0]);
}
