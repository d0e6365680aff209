/*
 * Runs the function check as a page state machine. The dialog's soft keys step through Prepare,
 * AlarmTest, KeyTest, Filter and Results via dialogSelect, and the KeyTest child's end reuses that
 * slot with its own button. One timer cycles the preparation pictures and the alarm phases, and
 * the controller check, started with the alarm test, reports through fcheckXeEnd. drawState paints
 * the current page into the buffer, and start() must come before each run because it resets the
 * results and the record flag.
 */
#include "ui/views/FunctionCheck.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Event.h"
#include "core/log/LogEntry_FCheck.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "ui/kit/Resource.h"
#include "ui/views/LiveSettings.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

const QRect titleRect(QPoint(27, 5), QPoint(307, 22));
constexpr int textTop = 26;
// These are the places of the result marks in the left column, top to bottom; results.marks()
// gives at most four, one for each place.
const std::array<QPoint, 4> markPoints{{{5, 5}, {5, 25}, {5, 45}, {5, 65}}};
constexpr int textFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// The filter gauge: its needle turns around the pivot between these angles.
const QPointF needlePivot(252, 107);
constexpr double needleLength = 63;
// The needle runs from 15 to 165 degrees measured from the left. The y part is subtracted, so the
// needle points upward.
constexpr double needleMin = 15;
constexpr double needleSpan = 150;
constexpr double pi = 3.14159265358979323846;

// The alarm-test cycle: the tone in phase 1, the second alarm generator in phase 3.
constexpr int ledOn = 1;
constexpr int ledNormal = 2;
constexpr int soundTest = 4;
constexpr int soundSilence = 5;

const QuiloImage& picture(const QString& name)
{
    const QuiloImage* const image = Resource::getQuiloImage(name);
    image->check();
    return *image;
}

void drawTitle(QPainter& painter, const I18nString& text)
{
    painter.setFont(Resource::getFont(global::resource->pageFontSize));
    painter.drawText(titleRect, textFlags, text.qstring());
}

// The lines are joined by newlines, so one word-wrapped drawText call lays them out.
QString joinedLines(const QList<I18nString>& lines)
{
    QStringList texts;
    for (const I18nString& line : lines)
        texts.append(line.qstring());
    return texts.join(QLatin1Char('\n'));
}

} // namespace

FunctionCheck::FunctionCheck(const ScreenContext& context, QWidget* parent)
    : DoubleBufferWidget(parent, Resource::instance().viewRect)
    , context(context)
    , dialog(this, I18nString(PATH::strings_dialog_start), I18nString(PATH::strings_dialog_cancel), I18nString())
    , keyTest(context, this)
    , fcheckXe(context.io)
{
    // With the trigger option on, the second and third preparation pictures are the variants that
    // show it.
    const bool withTrigger = liveSetting(context.settings, PATH::settings_optQXT).get() == 1;
    prepareImages = {{&picture(QStringLiteral(":ftest_prepare_1")),
                      &picture(withTrigger ? QStringLiteral(":ftest_prepare_2_QXT") : QStringLiteral(":ftest_prepare_2")),
                      &picture(withTrigger ? QStringLiteral(":ftest_prepare_3_QXT") : QStringLiteral(":ftest_prepare_3"))}};
    dialog.move(0, height() - dialog.height());
    hide();
    CRVX_CALL(Diagnostics::Error, connect(&dialog, &Dialog::userSelect, this, &FunctionCheck::dialogSelect));
    CRVX_CALL(Diagnostics::Error, connect(&timer, &QTimer::timeout, this, qOverload<>(&FunctionCheck::timerEvent)));
    // KeyTest::end gives Right for a complete test and Middle for an aborted one. Either is
    // handled as if that soft key had been pressed in the KeyTest state.
    CRVX_CALL(Diagnostics::Error, connect(&keyTest, &KeyTest::end, this, &FunctionCheck::dialogSelect));
    CRVX_CALL(Diagnostics::Error, connect(&fcheckXe, &FCheckXE::end, this, &FunctionCheck::fcheckXeEnd));
    // A language change repaints the current page with the new texts.
    CRVX_CALL(Diagnostics::Error, connect(&context.repository, &Basics::languageChanged, this, &FunctionCheck::drawState));
}

void FunctionCheck::start()
{
    results = FunctionCheckResult();
    resultsRecorded = false;
    state = State::Prepare;
    // Phase 1 sounds the tone, so the alarm test starts with it.
    alarmPhase = 1;
    show();
    dialog.setFocus();
    timer.start(prepareInterval);
    drawState();
}

QRect FunctionCheck::textRect() const
{
    // The text area spans from below the title to just above the dialog, at the title's width.
    return QRect(QPoint(titleRect.left(), textTop), QPoint(titleRect.right(), height() - dialog.height() - 1));
}

double FunctionCheck::needleAngle(int remainingSeconds, int lifetimeSeconds)
{
    // The angle is the share of remaining to total lifetime, applied to the span. For example,
    // 1800 of 3600 seconds gives 15 + 75 = 90, pointing straight up. A lifetime below 1 counts as
    // 1, so there is no division by zero.
    const double angle = needleMin + needleSpan * double(remainingSeconds) / double(std::max(lifetimeSeconds, 1));
    // A used-up filter or a remaining time above the lifetime stays at the ends. For example, -100
    // of 3600 s gives about 10.8, which becomes 15.
    return std::clamp(angle, needleMin, needleMin + needleSpan);
}

void FunctionCheck::dialogSelect(Dialog::Button button)
{
    IoManager& io = context.io;
    switch (state) {
    case State::Prepare:
        // Middle is the cancel key here; any other key starts the alarm test.
        if (button == Dialog::Middle) {
            emit end();
            return;
        }
        state = State::AlarmTest;
        drawState();
        timer.start(alarmInterval);
        dialog.setButtonText(Dialog::Right, I18nString(PATH::strings_dialog_yes));
        dialog.setButtonText(Dialog::Middle, I18nString(PATH::strings_dialog_no));
        // The controller check runs alongside the alarm and key tests, and its end arrives through
        // fcheckXeEnd.
        fcheckXe.start();
        break;
    case State::AlarmTest:
        // Right is the yes key; any other button counts as failed.
        results.alarm = button == Dialog::Right ? FunctionCheckResult::Outcome::Passed
                                                : FunctionCheckResult::Outcome::Failed;
        // The LED, the tone and the second alarm generator may have been left on by the last
        // phase, so they are switched back before the key test.
        io.setAlarmLed(ledNormal);
        io.playSound(soundSilence);
        io.setMspAlarm(false);
        state = State::KeyTest;
        keyTest.start();
        keyTest.setFocus();
        timer.stop();
        break;
    case State::KeyTest:
        results.keys = button == Dialog::Right ? FunctionCheckResult::Outcome::Passed
                                               : FunctionCheckResult::Outcome::Failed;
        // The trigger is NotTested when it was disabled for this test; otherwise it passes only if
        // it was pressed.
        results.trigger = keyTest.isTriggerDisabled() ? FunctionCheckResult::Outcome::NotTested
            : keyTest.isTriggerTested()               ? FunctionCheckResult::Outcome::Passed
                                                      : FunctionCheckResult::Outcome::Failed;
        keyTest.hide();
        state = State::Filter;
        drawState();
        dialog.setButtonText(Dialog::Right, I18nString(PATH::strings_dialog_next));
        dialog.setButtonText(Dialog::Middle, I18nString(PATH::strings_dialog_reset));
        dialog.setFocus();
        break;
    case State::Filter:
        // Middle resets the filter and stays on the page; Right goes on to the results.
        if (button == Dialog::Middle) {
            resetFilter();
            return;
        }
        state = State::Results;
        drawState();
        break;
    case State::Results:
        // On the results page any key ends the check, including the cancel key shown while the
        // controller is still running.
        emit end();
        break;
    }
}

void FunctionCheck::resetFilter()
{
    dialog.setButtonText(Dialog::Middle, I18nString());
    Setting& lifetime = liveSetting(context.settings, PATH::settings_filterLifetime);
    // The lifetime goes back to its default, the value the gauge treats as a full filter.
    lifetime.set(lifetime.getDefault());
    context.io.resetAirmixTimer();
    context.io.logEntry(LogEntry_Event(LogEntry_Event::FILTER_COUNTER_RESET, std::string()));
    // The page is redrawn so the gauge and the filter-due text follow the new lifetime.
    drawState();
}

void FunctionCheck::timerEvent()
{
    // Prepare cycles the pictures 0, 1, 2. AlarmTest cycles the phases 0 to 3, one per second, so
    // a full alarm cycle lasts 4 s; other pages ignore the timer.
    if (state == State::Prepare)
        prepareIndex = (prepareIndex + 1) % int(prepareImages.size());
    else if (state == State::AlarmTest)
        alarmPhase = (alarmPhase + 1) % 4;
    else
        return;
    drawState();
}

void FunctionCheck::fcheckXeEnd()
{
    // Only the lower 32 bits are passed on; every controller bit in use lies between 9 and 15. An
    // abort fails all controller results.
    results.setControllerResults(fcheckXe.getState() == FCheckXE::State::Aborted,
                                 fcheckXe.getErrors() & 0xffffffffu);
    // Only the results page waits on the controller, and it is redrawn here once the controller
    // ends. Earlier pages pick up the result when the results page is reached.
    if (state == State::Results)
        drawState();
}

void FunctionCheck::drawState()
{
    QPainter painter(&buffer);
    painter.setPen(Qt::black);
    switch (state) {
    case State::Prepare:
        painter.drawPixmap(0, 0, prepareImages[std::size_t(prepareIndex)]->pixmap);
        drawTitle(painter, I18nString(PATH::strings_ftest_prepare));
        break;
    case State::AlarmTest:
        drawAlarmPhase(painter);
        break;
    // The KeyTest page is painted by the KeyTest widget, so nothing is drawn into the buffer here.
    case State::KeyTest:
        break;
    case State::Filter:
        drawFilter(painter);
        break;
    case State::Results:
        drawResults(painter);
        break;
    }
    painter.end();
    update();
}

void FunctionCheck::drawAlarmPhase(QPainter& painter)
{
    IoManager& io = context.io;
    // Phases 1 and 3 light the LED, phase 1 with the tone and phase 3 with the second alarm
    // generator. Phases 0 and 2 switch all three back.
    const bool on = alarmPhase == 1 || alarmPhase == 3;
    if (on) {
        io.setAlarmLed(ledOn);
        if (alarmPhase == 1)
            io.playSound(soundTest);
        else
            io.setMspAlarm(true);
    } else {
        io.playSound(soundSilence);
        io.setAlarmLed(ledNormal);
        io.setMspAlarm(false);
    }
    painter.drawPixmap(0, 0, picture(on ? QStringLiteral(":ftest_alarm_on") : QStringLiteral(":ftest_alarm_off")).pixmap);
    drawTitle(painter, I18nString(PATH::strings_ftest_alarm));
}

void FunctionCheck::drawFilter(QPainter& painter)
{
    painter.drawPixmap(0, 0, picture(QStringLiteral(":ftest_filter")).pixmap);
    drawTitle(painter, I18nString(PATH::strings_ftest_filter));
    const Setting& lifetime = liveSetting(context.settings, PATH::settings_filterLifetime);
    // Remaining filter seconds are the set lifetime minus the load counted by the I/O manager, and
    // may be negative.
    const int remaining = lifetime.get() - context.io.getFilterLoad();
    const double angle = needleAngle(remaining, lifetime.getDefault()) * pi / 180.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(needlePivot, needlePivot - QPointF(needleLength * std::cos(angle), needleLength * std::sin(angle)));
    painter.restore();
    // filterDue is set only here, so it holds what the filter page last showed. For example, 3000
    // s left is under 3600 and shows the change text.
    results.filterDue = remaining < filterDueSeconds;
    if (results.filterDue) {
        painter.drawPixmap(markPoints[1], picture(QStringLiteral(":test_attention")).pixmap);
        painter.drawText(textRect(), textFlags, I18nString(PATH::strings_ftest_filter_change).qstring());
    }
}

void FunctionCheck::drawResults(QPainter& painter)
{
    painter.fillRect(buffer.rect(), global::resource->bgColor);
    // While the controller has not ended, only a wait title and a cancel key are shown;
    // fcheckXeEnd draws this page again once it ends.
    if (!fcheckXe.isFinished()) {
        drawTitle(painter, I18nString(PATH::strings_ftest_msg_wait));
        dialog.setButtonText(Dialog::Middle, I18nString());
        dialog.setButtonText(Dialog::Right, I18nString(PATH::strings_dialog_cancel));
        return;
    }
    // The maintenance time is read when the results are shown, and the detail lines use that
    // value.
    results.secondsToMaintenance = context.io.secondsToMaintenance();
    recordResults();
    const QStringList marks = results.marks();
    for (int i = 0; i < marks.size() && i < int(markPoints.size()); ++i)
        painter.drawPixmap(markPoints[std::size_t(i)], picture(marks[i]).pixmap);
    drawTitle(painter, I18nString(results.title()));
    painter.setFont(Resource::getFont(global::resource->pageSmallFontSize));
    painter.drawText(textRect(), textFlags, joinedLines(results.details()));
    dialog.setButtonText(Dialog::Middle, I18nString());
    dialog.setButtonText(Dialog::Right, I18nString(PATH::strings_dialog_stop));
}

void FunctionCheck::recordResults()
{
    // Once per run: the page is drawn again when the language changes.
    if (resultsRecorded)
        return;
    resultsRecorded = true;
    // Only a passed check updates the last function check time, in seconds since the epoch; the
    // log entry is written either way.
    if (results.passed())
        liveSetting(context.settings, PATH::settings_lastFunctioncheck).set(int(QDateTime::currentSecsSinceEpoch()));
    context.io.logEntry(results.logEntry());
}

mkList<TLT::Test> FunctionCheck::getTextLengthTests() const
{
    mkList<TLT::Test> tests;
    const QSize titleBox = titleRect.size();
    const int pageFont = global::resource->pageFontSize;
    // Each page title and each results title must fit the title box at the page font.
    for (const BasicsPath& path : {PATH::strings_ftest_prepare, PATH::strings_ftest_alarm, PATH::strings_ftest_filter,
                                   PATH::strings_ftest_msg_ok, PATH::strings_ftest_msg_broken,
                                   PATH::strings_ftest_msg_wait})
        tests.append(TLT::Test(path, titleBox, pageFont, QStringLiteral("functiontest"), textFlags));

    // The longest detail texts: every line that can come together, with each kind of controller
    // failure and its closing line.
    I18nString remind(PATH::strings_ftest_maintenance_remind);
    // The remind line is tested with its largest day count, 60 days from remindSeconds.
    remind.setArg(QString::number(FunctionCheckResult::daysToMaintenance(FunctionCheckResult::remindSeconds)));
    const I18nString maintenance[] = {I18nString(PATH::strings_ftest_maintenance_overdue), remind};
    // Each pair is a controller failure line together with the closing line details() gives with
    // it.
    const BasicsPath failures[][2] = {
        {PATH::strings_ftest_err_supply_pressure, PATH::strings_ftest_msg_rerun},
        {PATH::strings_ftest_err_hoseSystem, PATH::strings_ftest_msg_repair},
        {PATH::strings_ftest_err_hoseSystem, PATH::strings_ftest_msg_rerun},
    };
    // Two first lines times three failures give six result texts. Each is checked against the text
    // box at the small font.
    for (const I18nString& first : maintenance) {
        for (const auto& failure : failures) {
            const QList<I18nString> lines{first,
                                          I18nString(PATH::strings_ftest_filter_change),
                                          I18nString(failure[0]),
                                          I18nString(PATH::strings_ftest_err_keys),
                                          I18nString(PATH::strings_ftest_err_alarm),
                                          I18nString(PATH::strings_ftest_err_quilotrigger),
                                          I18nString(failure[1])};
            tests.append(TLT::Test(I18nString(joinedLines(lines)), textRect().size(),
                                   global::resource->pageSmallFontSize, QStringLiteral("functiontest result"),
                                   textFlags));
        }
    }
    return tests;
}
