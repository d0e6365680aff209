/*
 * Draws the device information page into its buffer and handles its soft keys. The constructor
 * lays out one box per line, then draws, and draws again on each language change. draw asks
 * lineText for each shown line, and lineText reads live values from the I/O manager and the
 * settings at that moment. In the service view the middle key opens a number entry. Entering a
 * number runs setMaintenance, which sets and logs the maintenance counter and disables that key;
 * both entering and aborting close the entry through closeMaintenanceDialog.
 */
#include "service/pages/DeviceInfo.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/log/LogEntry_Event.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "service/pages/PageTitle.h"
#include "ui/kit/NumberEdit.h"
#include "ui/kit/Resource.h"
#include "ui/views/Retire.h"

#include <QDateTime>
#include <QPainter>

namespace {

// Left and right edges of every line box; getTextLengthTests takes the line width from them, 314 -
// 10 + 1 = 305.
constexpr int lineLeft = 10;
constexpr int lineRight = 314;
constexpr int secondsPerDay = 86400;
constexpr int maintenanceLimitDays = 1000;
constexpr int lineFlags = Qt::AlignLeft | Qt::AlignTop;
// The digits the maintenance entry starts with, the same number as maintenanceMaxDays.
const char* const maintenanceDigits = "730";

QRect lineRect(int top, int bottom)
{
    return QRect(QPoint(lineLeft, top), QPoint(lineRight, bottom));
}

QString withSuffix(const BasicsPath& key, const QString& suffix)
{
    return I18nString(key).qstring() + suffix;
}

QString withArg(const BasicsPath& key, const QString& arg)
{
    I18nString text(key);
    text.setArg(arg);
    return text.qstring();
}

} // namespace

DeviceInfo::DeviceInfo(const ScreenContext& context, QWidget* parent, bool serviceView, const I18nString& title)
    : DoubleBufferWidget(parent, global::resource->screenRect)
    , context(context)
    , serviceView(serviceView)
    , dialog(this, I18nString(PATH::strings_dialog_ok), I18nString(), I18nString())
    , title(title)
    , titleBox(global::resource->titleRect)
{
    // Each block starts right after the last box above it that this variant shows. In the service
    // view Versions ends at b + 81, so c = b + 82; in the operator view SoftwareVersion ends at b
    // + 19, so c = b + 20. Likewise d follows OperatingHours (c + 54) or, without it, SerialNumber
    // (c + 34).
    const int b = titleBox.bottom();
    const int c = b + (serviceView ? 82 : 20);
    const int d = c + (serviceView ? 55 : 35);
    boxes[size_t(Line::SoftwareVersion)] = lineRect(b, b + 19);
    boxes[size_t(Line::Versions)] = lineRect(b + 20, b + 81);
    boxes[size_t(Line::DeviceId)] = lineRect(c, c + 14);
    boxes[size_t(Line::SerialNumber)] = lineRect(c + 15, c + 34);
    boxes[size_t(Line::OperatingHours)] = lineRect(c + 35, c + 54);
    boxes[size_t(Line::LastFunctionCheck)] = lineRect(d, d + 19);
    boxes[size_t(Line::Maintenance)] = lineRect(d + 20, d + 39);

    dialog.move(0, height() - dialog.height());
    dialog.show();
    CRVX_CALL(Diagnostics::Error, connect(&dialog, &Dialog::userSelect, this, &DeviceInfo::buttonEvent));
    draw();
    show();
    dialog.setFocus(Qt::OtherFocusReason);
    CRVX_CALL(Diagnostics::Error, connect(&context.repository, &Basics::languageChanged, this, &DeviceInfo::draw));
}

bool DeviceInfo::shows(Line line) const
{
    // Only Versions and OperatingHours are service-only; every other line shows in both variants.
    return serviceView || (line != Line::Versions && line != Line::OperatingHours);
}

int DeviceInfo::maintenanceDays(int secondsToMaintenance)
{
    // Adding half a day before the conversion to int truncates rounds a positive count half up:
    // 129600 s is 1.5 days, plus 0.5 gives 2.0, so 2 days.
    return int(float(secondsToMaintenance) / float(secondsPerDay) + 0.5f);
}

int DeviceInfo::liveValue(const BasicsPath& path) const
{
    const Setting* const s = context.settings.getSetting(path);
    // A setting that is not found reads as 0, so the serial number then shows as 0 and the
    // function check as "-".
    return s ? s->get() : 0;
}

QString DeviceInfo::maintenanceText() const
{
    const int seconds = context.io.secondsToMaintenance();
    const int days = maintenanceDays(seconds);
    // A count of 1000 days or more leaves the line empty.
    if (days >= maintenanceLimitDays)
        return QString();
    // Only a positive remainder is still due; zero or less is overdue, and the service view shows
    // the overdue days as the positive -days.
    if (seconds > 0)
        return withArg(PATH::strings_operator_maintenance1, QString::number(days));
    if (serviceView)
        return QStringLiteral("Maintenance required for %1 days already.").arg(-days);
    return I18nString(PATH::strings_operator_maintenance2).qstring();
}

QString DeviceInfo::lineText(Line line) const
{
    if (!shows(line))
        return QString();
    const VersionInfo& versions = context.io.versionInfo;
    switch (line) {
    case Line::SoftwareVersion:
        return withSuffix(PATH::strings_operator_swVersion, QLatin1String(": ") + versions.overall.name);
    case Line::Versions:
        return QLatin1String("epc revision: ") + versions.epcVersion + QLatin1String("\nmsp revision: ")
               + versions.mspVersion + QLatin1String("\nxe revision: ") + versions.xeVersion
               + QStringLiteral("\nmainboard revision/assembly: %1/%2").arg(versions.mainboardEpc).arg(versions.assemblyEpc);
    case Line::DeviceId:
        // The device number as eight hex digits padded with zeros, so 0x1A2B shows as 00001a2b.
        return QStringLiteral("%1: %2").arg(I18nString(PATH::strings_operator_deviceId).qstring())
            .arg(uint(versions.deviceNumber), 8, 16, QLatin1Char('0'));
    case Line::SerialNumber:
        return QStringLiteral("%1: %2").arg(I18nString(PATH::strings_operator_deviceSN).qstring())
            .arg(liveValue(PATH::settings_serialDevice));
    case Line::OperatingHours: {
        // The time is taken as seconds: 7530 gives 125 minutes, shown as 2:05.
        const int minutes = context.io.getOperatingTime() / 60;
        return QStringLiteral("total operating hours: %1:%2").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
    }
    case Line::LastFunctionCheck: {
        const int passed = liveValue(PATH::settings_lastFunctioncheck);
        // A stored 0 means no function check has passed and shows "-"; otherwise the seconds since
        // the epoch are shown in local time.
        const QString when = passed == 0
            ? QStringLiteral("-")
            : QDateTime::fromSecsSinceEpoch(passed).toString(QStringLiteral("yyyy-MM-dd hh:mm"));
        return withArg(PATH::strings_operator_lastFTest, when);
    }
    case Line::Maintenance:
        return maintenanceText();
    }
    return QString();
}

void DeviceInfo::draw()
{
    // The whole buffer is cleared first, so a line that became empty or is hidden leaves nothing
    // behind.
    clearBuffer();
    {
        // The painter has its own scope so it has finished with the buffer before update shows it.
        QPainter painter(&buffer);
        PageTitle::draw(painter, titleBox, title.qstring());
        painter.setFont(Resource::getFont(global::resource->pageTextFontSize));
        for (int i = 0; i < lineCount; ++i) {
            const Line line = Line(i);
            if (shows(line))
                painter.drawText(boxes[size_t(i)], lineFlags, lineText(line));
        }
    }
    // Only the service view labels the middle key.
    if (serviceView)
        dialog.setButtonText(Dialog::Middle, I18nString("set maint."));
    update();
}

void DeviceInfo::buttonEvent(Dialog::Button button)
{
    switch (button) {
    case Dialog::Right:
        emit close();
        break;
    case Dialog::Middle:
        if (!serviceView)
            break;
        CRVX_ASSERT(Diagnostics::Error, !maintenanceDialog);
        // An entry that is already open is kept, so no second one is made.
        if (maintenanceDialog)
            break;
        // The entry runs from 0 to maintenanceMaxDays; aborting only closes it, while entering a
        // number goes on to setMaintenance.
        maintenanceDialog = new NumberEdit(this, 0, maintenanceMaxDays, 10);
        CRVX_CALL(Diagnostics::Error, connect(maintenanceDialog, &NumberEdit::aborted, this,
                                              &DeviceInfo::closeMaintenanceDialog));
        CRVX_CALL(Diagnostics::Error, connect(maintenanceDialog, &NumberEdit::entered, this,
                                              &DeviceInfo::setMaintenance));
        maintenanceDialog->enterNumber(I18nString("Enter new maintenance time in days:"), maintenanceDigits);
        break;
    case Dialog::Left:
        break;
    }
}

void DeviceInfo::setMaintenance()
{
    // Without an open entry the counter is set to 0 days. Days become seconds here: 730 days are
    // 63072000 s, well within int.
    const int days = maintenanceDialog ? maintenanceDialog->getNumber() : 0;
    context.io.setMaintenanceIn(days * secondsPerDay);
    context.io.logEntry(
        LogEntry_Event(LogEntry_Event::MAINTENANCE_COUNTER_SET, std::to_string(days)));
    closeMaintenanceDialog();
    // Once per visit of the page.
    dialog.setButtonEnabled(Dialog::Middle, false);
    draw();
}

void DeviceInfo::closeMaintenanceDialog()
{
    // The entry calls this from inside its own signal.
    retire(this, maintenanceDialog);
    // Focus goes back to the soft keys so they take the keys again.
    dialog.setFocus(Qt::OtherFocusReason);
}

mkList<TLT::Test> DeviceInfo::getTextLengthTests() const
{
    const int pageFont = global::resource->pageTextFontSize;
    // Every text is measured against a box as wide as a line and as high as the SoftwareVersion
    // box, 20 pixels.
    const QSize lineSize(lineRight - lineLeft + 1, boxes[size_t(Line::SoftwareVersion)].height());
    mkList<TLT::Test> tests;
    tests.append(TLT::Test(title, titleBox.size(), global::resource->titleFontSize, QStringLiteral("device info title"),
                           PageTitle::flags()));
    // Each text is tested with the widest values it can show: a version, a three-digit day count
    // and a full eight-digit device number.
    TLT::Test version(PATH::strings_operator_swVersion, lineSize, pageFont, QStringLiteral("operator menu device info"), lineFlags);
    version.texts.push_back(I18nString(": v99.99"));
    tests.append(version);
    I18nString due(PATH::strings_operator_maintenance1);
    due.setArg(QStringLiteral("999"));
    tests.append(TLT::Test(due, lineSize, pageFont, QStringLiteral("next maintenance"), lineFlags));
    tests.append(TLT::Test(PATH::strings_operator_maintenance2, lineSize, pageFont, QStringLiteral("maintenance overdue"), lineFlags));
    TLT::Test id(PATH::strings_operator_deviceId, lineSize, pageFont, QStringLiteral("device-id"), lineFlags);
    id.texts.push_back(I18nString(": 99999999"));
    tests.append(id);
    TLT::Test sn(PATH::strings_operator_deviceSN, lineSize, pageFont, QStringLiteral("device-sn"), lineFlags);
    sn.texts.push_back(I18nString(": 999999"));
    tests.append(sn);
    I18nString check(PATH::strings_operator_lastFTest);
    check.setArg(QStringLiteral("0000-00-00 00:00"));
    tests.append(TLT::Test(check, lineSize, pageFont, QStringLiteral("function check"), lineFlags));
    return tests;
}
