/*
 * Shows the battery's data as a table of labelled values below a page title, with an OK dialog at
 * the bottom that closes the page. The constructor lays out one box per row, connects the I/O
 * manager's battery updates and requests them, then draws at once from the current info. Each
 * update or language change repaints the whole buffer. A fixed row table gives each label, the
 * BatteryInfo field it shows, its scaling and unit, and the flag that must be set for the value to
 * appear. The destructor releases the battery-info request.
 */
#include "service/pages/BatteryInfoPage.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/IoManager.h"
#include "core/texts/Basics.h"
#include "resources/Path.h"
#include "service/pages/PageTitle.h"
#include "ui/kit/Resource.h"

#include <QPainter>

namespace {

// Says which BatteryInfo flag must be set for a row's value to be shown; None always shows it.
enum class Condition { None, StatusFlag, BatteryPresent, MeteredValid };

struct Row
{
    const char* label;  // a repository path when `keyed`, else a fixed text
    bool keyed;
    int BatteryInfo::*field; // null: the row has no value
    float divisor;           // 0: shown as an integer
    const char* unit;        // UTF-8
    Condition condition;
};

// Rows 0 to 2 need the status flag, rows 3 to 6 need a present battery, row 7 is a heading, and
// rows 8 and 9 need valid metered values. For example, voltage_now 12345678 with divisor 1000000
// shows '12.3457 V'.
constexpr Row rows[BatteryInfoPage::rowCount] = {
    {"strings/operator/batInfo_serial_number", true, &BatteryInfo::serial_number, 0, "", Condition::StatusFlag},
    {"strings/operator/batInfo_capacity_full", true, &BatteryInfo::energy_full, 1000000, "Wh", Condition::StatusFlag},
    {"strings/operator/batInfo_cycle_count", true, &BatteryInfo::cycle_count, 0, "", Condition::StatusFlag},
    {"strings/operator/batInfo_capacity", true, &BatteryInfo::capacity, 0, "%", Condition::BatteryPresent},
    {"temperature", false, &BatteryInfo::temp, 10, "\u2103", Condition::BatteryPresent},
    {"current now", false, &BatteryInfo::current_now, 1000, "mA", Condition::BatteryPresent},
    {"voltage now", false, &BatteryInfo::voltage_now, 1000000, "V", Condition::BatteryPresent},
    {"internally metered values:", false, nullptr, 0, "", Condition::None},
    {"battery voltage", false, &BatteryInfo::adc_battery, 1000, "V", Condition::MeteredValid},
    {"net voltage", false, &BatteryInfo::adc_net, 1000, "V", Condition::MeteredValid},
};

constexpr int rowLeft = 10;
constexpr int rowWidth = 150;
constexpr int rowHeight = 14;
constexpr int groupGap = 10;
// This is the index of the heading row; a gap of groupGap pixels is put above it.
constexpr int firstMeteredRow = 7;
// Values are drawn 170 px right of their label box, which is 20 px past the label's 150 px width.
constexpr int valueOffset = 170;
constexpr int rowFlags = Qt::AlignLeft | Qt::AlignTop;

bool conditionMet(const BatteryInfo& info, Condition condition)
{
    switch (condition) {
    case Condition::StatusFlag: return info.statusFlag;
    case Condition::BatteryPresent: return info.batteryPresent;
    case Condition::MeteredValid: return info.meteredValid;
    case Condition::None: return true;
    }
    // Reached only for a value outside the enum.
    return false;
}

} // namespace

BatteryInfoPage::BatteryInfoPage(const ScreenContext& context, QWidget* parent, bool serviceView, const I18nString& title)
    : DoubleBufferWidget(parent, global::resource->screenRect)
    , context(context)
    , serviceView(serviceView)
    , dialog(this, I18nString(PATH::strings_dialog_ok), I18nString(), I18nString())
    , title(title)
    , titleBox(global::resource->titleRect)
{
    // Rows stack down from the title's bottom, 14 px each. Row 7 starts 10 px lower, at the
    // title's bottom plus 108.
    int top = titleBox.bottom();
    for (int row = 0; row < rowCount; ++row) {
        if (row == firstMeteredRow)
            top += groupGap;
        // A heading row has no value: its label may run on through the value's place.
        const int width = rows[row].field ? rowWidth : titleBox.right() + 1 - rowLeft;
        boxes[size_t(row)] = QRect(rowLeft, top, width, rowHeight);
        top += rowHeight;
    }
    IoManager& io = context.io;
    dialog.move(0, height() - dialog.height());
    dialog.show();
    CRVX_CALL(Diagnostics::Error, connect(&dialog, &Dialog::userSelect, this, &BatteryInfoPage::buttonEvent));
    CRVX_CALL(Diagnostics::Error, connect(&io, &IoManager::newBatteryInfo, this, &BatteryInfoPage::updateBatteryInfo));
    // Battery info is requested here and released in the destructor. The current info is drawn at
    // once, so the page shows values before the first update.
    io.requestBatteryInfo();
    updateBatteryInfo(io.batteryInfo);
    show();
    dialog.setFocus(Qt::OtherFocusReason);
    CRVX_CALL(Diagnostics::Error, connect(&context.repository, &Basics::languageChanged, this, &BatteryInfoPage::draw));
}

BatteryInfoPage::~BatteryInfoPage()
{
    context.io.releaseBatteryInfo();
}

QString BatteryInfoPage::labelText(int row)
{
    const Row& r = rows[row];
    return r.keyed ? I18nString(BasicsPath(r.label)).qstring() : QString::fromLatin1(r.label);
}

QString BatteryInfoPage::valueText(const BatteryInfo& info, int row)
{
    const Row& r = rows[row];
    if (!r.field)
        return QString();
    if (!conditionMet(info, r.condition))
        return QStringLiteral("-");
    // The field is read as an int through the member pointer. With divisor 0 the raw integer is
    // shown; temp 253 with divisor 10 reads as 25.3 followed by the Celsius sign.
    const int raw = info.*(r.field);
    const QString number = r.divisor > 0 ? QString::number(double(float(raw) / r.divisor), 'g', 6)
                                         : QString::number(raw);
    return number + QLatin1Char(' ') + QString::fromUtf8(r.unit);
}

void BatteryInfoPage::updateBatteryInfo(const BatteryInfo& bi)
{
    batteryInfo = bi;
    draw();
}

void BatteryInfoPage::draw()
{
    // The whole buffer is cleared and repainted, then update() schedules the widget to show it.
    clearBuffer();
    {
        // The painter is scoped so that it finishes painting on the buffer before update() is
        // called.
        QPainter painter(&buffer);
        PageTitle::draw(painter, titleBox, title.qstring());
        painter.setFont(Resource::getFont(global::resource->pageTextFontSize));
        // Only the first shownRows() rows are drawn.
        for (int row = 0; row < shownRows(); ++row) {
            const QRect box = boxes[size_t(row)];
            painter.drawText(box, rowFlags, labelText(row));
            painter.drawText(box.translated(valueOffset, 0), rowFlags, valueText(batteryInfo, row));
        }
    }
    update();
}

void BatteryInfoPage::buttonEvent(Dialog::Button button)
{
    // Only the right button closes the page; other buttons are ignored.
    if (button == Dialog::Right)
        emit close();
}

// Builds one text-length test for the title and one per shown row label, each against its box size
// and font; the values are not tested.
mkList<TLT::Test> BatteryInfoPage::getTextLengthTests() const
{
    mkList<TLT::Test> tests;
    tests.append(TLT::Test(title, titleBox.size(), global::resource->titleFontSize, QStringLiteral("battery info title"),
                           PageTitle::flags()));
    for (int row = 0; row < shownRows(); ++row) {
        const I18nString label = rows[row].keyed ? I18nString(BasicsPath(rows[row].label))
                                                 : I18nString(QString::fromLatin1(rows[row].label));
        tests.append(TLT::Test(label, boxes[size_t(row)].size(), global::resource->pageTextFontSize,
                               QStringLiteral("battery info"), rowFlags));
    }
    return tests;
}
