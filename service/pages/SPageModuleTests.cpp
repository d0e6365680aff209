/*
 * Runs the service page of the pneumatic modules: it collects samples of a fixed set of sensors,
 * shows their means in a table refreshed by a timer, and starts the zeroing, calibration and test
 * procedures chosen in the menu. Incoming sensor blocks only add to per-sensor sums; each timer
 * tick turns the sums into means, writes the rows and clears the sums, so each row shows the mean
 * since the previous refresh. The procedure objects report back through signals that all end in
 * the message line under the title. The flow calibration opens as a child page that leaves through
 * its own close signal.
 */
#include "service/pages/SPageModuleTests.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/InputDataHdr.h"
#include "core/io/IoManager.h"
#include "core/settings/Setting.h"
#include "core/settings/SettingManager.h"
#include "resources/Path.h"
#include "service/procedures/SensorNameText.h"
#include "service/procedures/SensorOffset.h"
#include "service/procedures/ServiceSetpoints.h"
#include "service/pages/PageTitle.h"
#include "service/pages/SPageFlowCal.h"
#include "ui/kit/Resource.h"
#include "ui/views/Retire.h"

#include <QHeaderView>

#include <cmath>

namespace {

// One row's source: the channel, its label and the decimals shown; the constructor turns each into
// a SensorEntry keyed by channel.
struct SensorRow
{
    SensorName channel;
    const char* name; // UTF-8
    int decimals;
};

// The table lists these channels in the key order of the sensors map, not in this order, because
// updateSensorValues walks the map.
constexpr SensorRow sensorRows[] = {
    {FLOWATP, "V\u0307_int_ATP", 2}, {FLOWSTP, "V\u0307_int_STP", 2}, {FLOWBTPS, "V\u0307_int_BTPS", 2},
    {PMC, "P_mc", 2},                {PAW, "P_aw", 2},                {PIN, "P_in", 0},
    {PAMB, "P_amb", 0},              {DPINT, "P_d", 3},               {TGAS, "T_gas", 1},
    {T_DEVICE, "T_device", 1},       {P_DROPTIME, "bleed time", 0},
};

// Ties a calibration menu item to the sensor it zeroes; itemSelected checks these before its other
// items.
struct ZeroingItem
{
    const BasicsPath* path;
    SensorName sensor;
};

// Each sensor here must also be in sensorRows: itemSelected reads its label with sensors.at, which
// throws for a missing key.
const ZeroingItem zeroingItems[] = {
    {&PATH::menus_service_sensors_calibration_menu_0paw, PAW},
    {&PATH::menus_service_sensors_calibration_menu_0pmc, PMC},
    {&PATH::menus_service_sensors_calibration_menu_0pin, PIN},
};

const QPoint menuCornerDistance(0, 0);
constexpr int menuMaxHeight = 240;
constexpr int textFontSize = 11;
constexpr int messageLeft = 11;
constexpr int messageHeight = 26;
constexpr int nameColumnWidth = 90;
// Subtracted from the table width to give the value column's width; e.g. a table 200 px wide gets
// a 106 px value column, so both columns end 4 px short of its right edge.
constexpr int valueColumnMargin = 94;
constexpr int rowHeight = 13;
// The two rows after the sensors: the prop. valve and the flow-measure calibration states.
constexpr int statusRows = 2;
// The inspiration count at which bttProgress reports the bleed-test result instead of progress.
constexpr int bleedInspirations = BleedtimeTest::inspirations;

QString calibratedText(bool calibrated)
{
    return calibrated ? QStringLiteral("calibrated") : QStringLiteral("NOT calibrated");
}

// The helpers change settings themselves; their changes are not setpoint edits.
bool forwardingSetpoint = false;

} // namespace

// The sensor map is filled first because the table's row count and the sensor requests depend on
// it; the message label and the table are placed after setMaxHeight and setActive, as their widths
// come from the menu's x position.
SPageModuleTests::SPageModuleTests(const ScreenContext& context, QWidget* parent, const I18nString& title)
    : QWidget(parent)
    , context(context)
    , title(title)
    , titleRect(global::resource->titleRect)
    , zoom(this)
    , menu(PATH::menus_service_sensors, this, menuCornerDistance, &zoom, nullptr, I18nString())
    , table(this)
    , msgLabel(this)
    , titleLabel(this)
    , t(this)
{
    for (const SensorRow& row : sensorRows) {
        sensors.emplace(row.channel, SensorEntry{row.channel, 0, 0, QString::fromUtf8(row.name),
                                                 QString::fromLatin1(sensorUnit(row.channel)), row.decimals});
    }
    setGeometry(global::resource->screenRect);
    setAutoFillBackground(true);
    show();
    setFocus(Qt::OtherFocusReason);

    IoManager& io = context.io;
    CRVX_CALL(Diagnostics::Error, connect(&menu, &MenuWidget::itemSelected, this, &SPageModuleTests::itemSelected));
    CRVX_CALL(Diagnostics::Error, connect(&menu, &MenuWidget::closed, this, &SPageModuleTests::close));
    CRVX_CALL(Diagnostics::Error, connect(&menu, &MenuWidget::subMenuOpened, this, &SPageModuleTests::subMenuChanged));
    CRVX_CALL(Diagnostics::Error, connect(&menu, &MenuWidget::subMenuClosed, this, &SPageModuleTests::subMenuChanged));
    CRVX_CALL(Diagnostics::Error, connect(&context.settings, &SettingManager::settingChanged, this,
                                          &SPageModuleTests::settingChanged));
    CRVX_CALL(Diagnostics::Error, connect(&io, &IoManager::newSensorData, this, &SPageModuleTests::newSensorData));
    CRVX_CALL(Diagnostics::Error, connect(&pUtils, &PressureUtils::calibrationDone, this, &SPageModuleTests::sensorCalDone));
    CRVX_CALL(Diagnostics::Error, connect(&pUtils, &PressureUtils::diffPressureStable, this,
                                          &SPageModuleTests::diffPressureStable));
    CRVX_CALL(Diagnostics::Error, connect(&pUtils, &PressureUtils::pmcStable, this, &SPageModuleTests::pmcStable));
    CRVX_CALL(Diagnostics::Error, connect(&btt, &BleedtimeTest::progress, this, &SPageModuleTests::bttProgress));
    CRVX_CALL(Diagnostics::Error, connect(&pvc, &PropvalveCalibrator::calibrationDone, this, &SPageModuleTests::pvalveCalDone));
    CRVX_CALL(Diagnostics::Error, connect(&tt, &TightnessTest::done, this, &SPageModuleTests::ttDone));

    titleLabel.setGeometry(titleRect);
    titleLabel.setFont(Resource::getFont(global::resource->titleFontSize));
    titleLabel.setAlignment(Qt::Alignment(PageTitle::flags()));
    titleLabel.show();
    // Sets the initial title: an empty path is not the calibration submenu, so the page title
    // shows.
    subMenuChanged(BasicsPath());

    CRVX_CALL(Diagnostics::Error, connect(&t, &QTimer::timeout, this, &SPageModuleTests::updateSensorValues));
    t.start(refreshInterval);
    menu.setMaxHeight(menuMaxHeight);
    menu.setActive();

    const int leftOfMenu = menu.x();
    // The message sits directly under the title and spans from the left margin to the menu; e.g.
    // with the menu at x = 300 it is 289 px wide.
    msgLabel.setGeometry(messageLeft, titleRect.bottom() + 1, leftOfMenu - messageLeft, messageHeight);
    msgLabel.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    msgLabel.setFont(Resource::getFont(textFontSize));
    setMsg();

    // The table starts under the message and fills the rest of the page height left of the menu.
    const int tableTop = msgLabel.geometry().bottom() + 1;
    table.setGeometry(0, tableTop, leftOfMenu, height() - tableTop);
    table.setFont(Resource::getFont(textFontSize));
    table.setFocusPolicy(Qt::NoFocus);
    table.setFrameShape(QFrame::NoFrame);
    table.setShowGrid(false);
    table.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table.horizontalHeader()->hide();
    table.verticalHeader()->hide();
    table.verticalHeader()->setMinimumSectionSize(rowHeight);
    table.verticalHeader()->setDefaultSectionSize(rowHeight);
    table.setColumnCount(2);
    table.setColumnWidth(0, nameColumnWidth);
    table.setColumnWidth(1, table.width() - valueColumnMargin);
    // One row per sensor plus the status rows.
    table.setRowCount(int(sensors.size()) + statusRows);
    for (int row = 0; row < table.rowCount(); ++row) {
        table.setRowHeight(row, rowHeight);
        for (int column = 0; column < table.columnCount(); ++column) {
            auto* const item = new QTableWidgetItem(); // owned by the table
            // The rows are as high as the font's line: from the top, the symbols above the letters stay.
            item->setTextAlignment(Qt::AlignLeft | Qt::AlignTop);
            table.setItem(row, column, item);
        }
    }
    table.show();
    // Keeps the zoom widget above the table, which was shown after it.
    zoom.raise();

    // Each channel requested here is released in the destructor; INTFLOW_OFFSET has no row and
    // only feeds the bracket value of P_d.
    for (const auto& sensor : sensors)
        io.requestSensor(sensor.first);
    io.requestSensor(INTFLOW_OFFSET);
    // Fills the table at once; with no samples yet every mean reads 0.
    updateSensorValues();
}

SPageModuleTests::~SPageModuleTests()
{
    IoManager& io = context.io;
    // Releases exactly the channels the constructor requested.
    for (const auto& sensor : sensors)
        io.releaseSensor(sensor.first);
    io.releaseSensor(INTFLOW_OFFSET);
    // Before the page's own tests end with the members: an open flow calibration stops its
    // measurement first, as closing it would.
    delete flowCal;
}

void SPageModuleTests::newSensorData(const InputDataHdr& data)
{
    // Only single-block packets are used; a packet with any other block count is dropped whole.
    if (data.count != 1)
        return;
    const SensorDataHdr& block = data.blocks[0];
    if (block.channel == INTFLOW_OFFSET) {
        // The offset is replaced by each block's mean, not accumulated, and is used at the next
        // refresh.
        intflowOffset = sensorRawToValue(block.mean(), INTFLOW_OFFSET);
        return;
    }
    const auto entry = sensors.find(SensorName(block.channel));
    // Channels without a table row are ignored.
    if (entry == sensors.end())
        return;
    // Raw samples are summed; conversion to units happens once per refresh, on the mean.
    for (int i = 0; i < block.count; ++i)
        entry->second.sum += block.samples[i];
    entry->second.count += block.count;
}

float SPageModuleTests::mean(const SensorEntry& entry) const
{
    // With no samples since the last refresh the value is 0; otherwise the raw mean is an integer
    // quotient, e.g. a sum of 10 over 4 samples gives 2, which sensorRawToValue converts to the
    // channel's unit.
    return entry.count > 0 ? sensorRawToValue(entry.sum / entry.count, entry.channel) : 0.0f;
}

QString SPageModuleTests::valueText(float mean, float other, const SensorEntry& entry)
{
    // Exact float comparison: the bracket appears whenever the values differ at all, even below
    // the shown decimals; e.g. 1.234 and 1.236 with two decimals give "1.23 (1.24)" and the unit,
    // equal values just "1.23" and the unit.
    if (mean != other) {
        return QStringLiteral("%1 (%2) %3")
            .arg(double(mean), 0, 'f', entry.decimals)
            .arg(double(other), 0, 'f', entry.decimals)
            .arg(entry.unit);
    }
    return QStringLiteral("%1 %2").arg(double(mean), 0, 'f', entry.decimals).arg(entry.unit);
}

Setting& SPageModuleTests::setting(const BasicsPath& path) const
{
    // The lookup result is dereferenced unchecked, so only paths the setting manager knows may be
    // passed.
    return *context.settings.getSetting(path);
}

void SPageModuleTests::setRow(int row, const QString& name, const QString& value)
{
    // Both items of every row exist, created in the constructor.
    table.item(row, 0)->setText(name);
    table.item(row, 1)->setText(value);
}

void SPageModuleTests::updateSensorValues()
{
    // The ambient mean goes into the Pamb setting before the sums are cleared below, rounded to a
    // whole number; e.g. a mean of 965.6 sets 966, and a value the setting rejects leaves it
    // unchanged.
    const auto ambient = sensors.find(PAMB);
    CRVX_ASSERT(Diagnostics::Error, ambient != sensors.end());
    if (ambient != sensors.end()) {
        Setting& pamb = setting(PATH::settings_Pamb);
        const int rounded = int(std::lround(mean(ambient->second)));
        if (pamb.isValid(rounded))
            pamb.set(rounded);
    }
    int row = 0;
    // Each entry's sums are cleared right after its row is written, so the next refresh averages
    // only new samples.
    for (auto& sensor : sensors) {
        SensorEntry& entry = sensor.second;
        const float value = mean(entry);
        // The bracket value adds an offset to the mean: for P_d the streamed flow offset, for the
        // other channels SensorOffset's offset of that channel.
        const float other = entry.channel == DPINT ? value + intflowOffset : SensorOffset::addOffset(value, entry.channel);
        setRow(row++, entry.name, valueText(value, other, entry));
        entry.sum = 0;
        entry.count = 0;
    }
    // The status rows follow the sensors, so their row indexes depend on sensors.size().
    const CalibrationData& calibration = context.io.calibration;
    setRow(row++, QStringLiteral("prop. valve"), calibratedText(calibration.valveCalState == XE::Calibrated));
    setRow(row, QStringLiteral("flow measure"), calibratedText(calibration.flowCalValid != 0));
}

void SPageModuleTests::startZeroing(SensorName sensor, float target, const QString& text)
{
    // Only one pressure-sensor calibration runs at a time; a second request is dropped without a
    // message.
    if (pUtils.isCalibrating())
        return;
    setMsg(text);
    pUtils.startCalibration(sensor, target);
}

void SPageModuleTests::itemSelected(const BasicsPath& path)
{
    // The zeroing items all target 0; the P_amb adjustment below targets the current Pamb setting
    // instead.
    for (const ZeroingItem& item : zeroingItems) {
        if (path == *item.path) {
            startZeroing(item.sensor, 0.0f, QStringLiteral("zeroing %1 ...").arg(sensors.at(item.sensor).name));
            return;
        }
    }
    if (path == PATH::menus_service_sensors_ivToggle) {
        // Writing iValve triggers settingChanged, which forwards the current to the controller;
        // the toggle setting chooses valveCurrentOn or 0.
        setting(PATH::settings_iValve).set(setting(PATH::settings_iValveToggle).get() != 0 ? valveCurrentOn : 0);
    } else if (path == PATH::menus_service_sensors_calibration_menu_adjPamb) {
        startZeroing(PAMB, float(setting(PATH::settings_Pamb).get()), QStringLiteral("calibrating P_amb ..."));
    } else if (path == PATH::menus_service_sensors_calibration_menu_valve) {
        // A running valve calibration is not restarted; the item then does nothing.
        if (!pvc.isRunning()) {
            setMsg(QStringLiteral("calibrating prop. valve ..."));
            pvc.startCalibration();
        }
    } else if (path == PATH::menus_service_sensors_calibration_menu_flow) {
        openFlowCal();
    } else if (path == PATH::menus_service_sensors_tightness) {
        // The prop-valve calibration and the tightness test use the same valves; the test itself
        // refuses a second start.
        if (!pvc.isRunning()) {
            setMsg(QStringLiteral("testing leak tightness ..."));
            tt.start(tightnessPressure);
        }
    } else if (path == PATH::menus_service_sensors_bleedtest) {
        // The bleed test runs only in the ServiceAndTest device mode; in any other mode the item
        // stops a running test and clears the message.
        if (context.io.status.deviceMode == XE::ServiceAndTest) {
            btt.start();
        } else {
            btt.stop();
            setMsg();
        }
    }
}

void SPageModuleTests::openFlowCal()
{
    // Only one flow calibration page at a time; a second open is reported by the assertion and
    // refused.
    CRVX_ASSERT(Diagnostics::Error, flowCal==0);
    if (flowCal)
        return;
    // The page is a child of this widget, started and then raised above the table and menu.
    flowCal = new SPageFlowCal(context, this);
    flowCal->start();
    flowCal->raise();
    CRVX_CALL(Diagnostics::Error, connect(flowCal, &SPageFlowCal::close, this, &SPageModuleTests::closeFlowCal));
}

void SPageModuleTests::closeFlowCal()
{
    // Called from the flow calibration page's own signal: it goes once control is back in the loop.
    retire(this, flowCal);
    // Takes the keyboard focus back from the closed page.
    setFocus(Qt::OtherFocusReason);
}

void SPageModuleTests::settingChanged(const BasicSetting& s, int /*oldValue*/)
{
    // While one value is being forwarded, nested calls return here at once, so each edit reaches
    // the controller once and the flag is cleared at the end.
    if (forwardingSetpoint)
        return;
    forwardingSetpoint = true;
    const BasicsPath& path = s.getGid();
    const int value = s.get();
    if (path == PATH::settings_iValve) {
        ServiceSetpoints::setValveCurrent(value);
        setMsg();
    } else if (path == PATH::settings_dPressure) {
        ServiceSetpoints::setDiffPressure(value);
        // A non-zero setpoint shows the waiting message until diffPressureStable replaces it; zero
        // clears the line.
        setMsg(value != 0 ? QStringLiteral("waiting for P_d to stabilise ...") : QString());
    } else if (path == PATH::settings_pmc) {
        ServiceSetpoints::setPMC(value);
        setMsg(value != 0 ? QStringLiteral("waiting for P_mc to stabilise ...") : QString());
    } else if (path == PATH::settings_flowSTP) {
        ServiceSetpoints::setFlowSTP(value);
        setMsg();
    }
    forwardingSetpoint = false;
}

void SPageModuleTests::setMsg(const QString& msg, const QColor& c)
{
    // The colour is set for every palette group, so the text keeps it whether the page is active
    // or not.
    QPalette colours = msgLabel.palette();
    colours.setColor(QPalette::All, QPalette::WindowText, c);
    msgLabel.setPalette(colours);
    msgLabel.setText(msg);
}

void SPageModuleTests::sensorCalDone(SensorName sensor, float /*value*/, bool ok, int /*sampleCount*/)
{
    const auto entry = sensors.find(sensor);
    // Sensors without a table row are named by sensorNameToText.
    const QString name = entry != sensors.end() ? entry->second.name : QString::fromLatin1(sensorNameToText(sensor));
    setMsg(QStringLiteral("%1 %2").arg(ok ? QStringLiteral("successfully calibrated") : QStringLiteral("failed to calibrate"), name),
           ok ? Qt::black : Qt::red);
}

void SPageModuleTests::pvalveCalDone(bool ok, XE::CalibState state)
{
    if (ok)
        setMsg(QStringLiteral("prop. valve calibrated"));
    else
        setMsg(QStringLiteral("failed to calibrate prop. valve (%1)").arg(int(state)), Qt::red);
}

void SPageModuleTests::ttDone(bool ok, const XE::QuiloCVX_TestLeakTightness_bus_external result)
{
    if (ok)
        setMsg(QStringLiteral("pressure drop: %1 hPa").arg(result.pressureDrop / 100.0, 0, 'f', 2));
    else
        setMsg(QStringLiteral("tighness test failed (%1)").arg(result.status), Qt::red);
}

void SPageModuleTests::diffPressureStable()
{
    setMsg(QStringLiteral("P_d stabilised"));
}

void SPageModuleTests::pmcStable()
{
    setMsg(QStringLiteral("P_mc stabilised"));
}

void SPageModuleTests::bttProgress(int n)
{
    // A negative count reports failure, a count reaching bleedInspirations reports btt.result(),
    // and anything between shows progress as count over bleedInspirations.
    if (n < 0)
        setMsg(QStringLiteral("bleed test failed"), Qt::red);
    else if (n >= bleedInspirations)
        setMsg(QStringLiteral("max bleed time: %1 ms").arg(btt.result()));
    else
        setMsg(QStringLiteral("bleed test in progress %1/%2 ...").arg(n).arg(bleedInspirations));
}

void SPageModuleTests::subMenuChanged(const BasicsPath& path)
{
    // Each change of menu level clears the message; the title reads "Calibration" only in the
    // calibration submenu.
    setMsg();
    titleLabel.setText(path == PATH::menus_service_sensors_calibration_menu ? QStringLiteral("Calibration") : title.qstring());
}

mkList<TLT::Test> SPageModuleTests::getTextLengthTests() const
{
    mkList<TLT::Test> tests;
    // The title is checked in the title rectangle and font, each sensor label in one name cell at
    // the table font.
    tests.append(TLT::Test(title, titleRect.size(), global::resource->titleFontSize, QStringLiteral("module test title"),
                           PageTitle::flags()));
    tests.append(menu.getTextLengthTests());
    const QSize nameBox(nameColumnWidth, rowHeight);
    for (const auto& sensor : sensors) {
        tests.append(TLT::Test(I18nString(sensor.second.name), nameBox, textFontSize, QStringLiteral("module test sensor"),
                               Qt::AlignLeft | Qt::AlignVCenter));
    }
    return tests;
}
