/*
 * Draws the alarm line strip below the status line: a gray bar with optional info text at its left
 * and right edges, and an AlarmDisplay child of the same size on top that covers the strip while
 * an alarm is shown. setInfoKind() chooses the text: none, ventilation values, or the last
 * function check. settingChanged() and languageChanged() recompute the text only for the settings
 * and language that the current kind shows. Alarm updates pass straight through to the display.
 */
#include "ui/views/AlarmLine.h"

#include "core/alarms/AlarmTextBox.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/io/XE.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/settings/SettingLimits.h"
#include "core/texts/Basics.h"
#include "core/texts/I18nString.h"
#include "resources/Path.h"
#include "ui/kit/Resource.h"
#include "ui/views/LiveSettings.h"

#include <QDateTime>
#include <QPainter>

namespace {

// Text area inset from the bar's edges; both texts share it, one aligned left, one right.
const QRect lineTextRect{QPoint(3, 1), QPoint(316, 20)};

// A missing setting counts as 0, so e.g. a missing tidal volume gives "MV = 0.0 l/min".
int liveValue(const SettingManager& settings, const BasicsPath& gid)
{
    const Setting* const setting = settings.getSetting(gid);
    return setting ? setting->get() : 0;
}

} // namespace

AlarmLine::AlarmLine(const ScreenContext& context, QWidget* parent)
    : QWidget(parent)
    , context(context)
    , textRect(lineTextRect)
    , display(context, this, QSize(AlarmTextBox::width, AlarmTextBox::height))
    , font(Resource::getFont(AlarmTextBox::fontSize))
{
    // paintEvent covers the whole widget with the gray picture, so no background needs erasing.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Placed directly under the status bar, at its height of 27 pixels.
    setGeometry(0, global::resource->statusHeight, AlarmTextBox::width, AlarmTextBox::height);
    // Same size as the line, so a shown alarm hides the info texts entirely.
    display.move(0, 0);
    CRVX_CALL(Diagnostics::Error,
              connect(&context.settings, &SettingManager::settingChanged, this, &AlarmLine::settingChanged));
    // The repository switches its language after the language setting's change has been relayed,
    // so the translated text follows the switch itself.
    CRVX_CALL(Diagnostics::Error,
              connect(&context.repository, &Basics::languageChanged, this, &AlarmLine::languageChanged));
}

void AlarmLine::updateAlarm(bool muted, const Alarm* const alarm)
{
    display.updateAlarm(muted, alarm);
}

void AlarmLine::setInfoKind(int kind)
{
    infoKind = kind;
    if (kind == NoInfo) {
        leftText.clear();
        rightText.clear();
    } else if (kind == VentilationInfo) {
        updateVentilationValues();
    } else if (kind == FunctionCheckInfo) {
        updateFunctionCheck();
    }
    update();
}

void AlarmLine::settingChanged(const BasicSetting& setting)
{
    const BasicsPath& gid = setting.getGid();
    // Only these four settings enter the ventilation texts.
    if (infoKind == VentilationInfo
        && (gid == PATH::settings_ventilationMode || gid == PATH::settings_vt
            || gid == PATH::settings_freq || gid == PATH::settings_i2e)) {
        updateVentilationValues();
        update();
    } else if (infoKind == FunctionCheckInfo
               && (gid == PATH::settings_lastFunctioncheck || gid == PATH::settings_language)) {
        updateFunctionCheck();
        update();
    }
}

void AlarmLine::languageChanged()
{
    if (infoKind != FunctionCheckInfo)
        return;
    updateFunctionCheck();
    update();
}

void AlarmLine::updateVentilationValues()
{
    // In other modes both texts are empty.
    if (!XE::isMandatoryMode(liveVentilationMode(context.settings))) { // no fixed minute volume and inspiration time
        leftText.clear();
        rightText.clear();
        return;
    }
    // E.g. a volume of 500 and a frequency of 12 give 0.5 * 12 = 6.0, shown as "MV = 6.0 l/min"; a
    // Ti of 1700 is shown as "Ti = 1.7 s".
    const double minuteVolume
        = liveValue(context.settings, PATH::settings_vt) / 1000.0 * liveValue(context.settings, PATH::settings_freq);
    leftText = QStringLiteral("MV = %1 l/min").arg(minuteVolume, 0, 'f', 1);
    rightText = QStringLiteral("Ti = %1 s").arg(SettingLimits::getCurrentTi() / 1000.0, 0, 'f', 1);
}

void AlarmLine::updateFunctionCheck()
{
    // 0 means no check was recorded and shows "-"; any other value is read as seconds since the
    // epoch.
    const int passed = liveValue(context.settings, PATH::settings_lastFunctioncheck);
    I18nString text(BasicsPath("strings/misc/lastFunctionCheck"));
    text.setArg(passed == 0 ? QStringLiteral("-")
                            : QDateTime::fromSecsSinceEpoch(passed).toString(QStringLiteral("yyyy-MM-dd hh:mm")));
    leftText = text.qstring();
}

// The sample argument is as long as any formatted date, so the test checks the longest text this
// line can show.
mkList<TLT::Test> AlarmLine::getTextLengthTests()
{
    I18nString text(BasicsPath("strings/misc/lastFunctionCheck"));
    text.setArg(QStringLiteral("0000-00-00 00:00"));
    return {TLT::Test(text, textRect.size(), AlarmTextBox::fontSize, QStringLiteral("last functiontest"), 0)};
}

void AlarmLine::paintEvent(QPaintEvent* /*event*/)
{
    const Resource& r = *global::resource;
    // The gray picture is the base of the line in every state.
    const QuiloImage& gray = r.alarmImages[0];
    gray.check();
    QPainter painter(this);
    painter.drawPixmap(0, 0, gray.pixmap);
    painter.setFont(font);
    painter.setPen(r.alarmLineColor);
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignTop, leftText);
    painter.drawText(textRect, Qt::AlignRight | Qt::AlignTop, rightText);
}
