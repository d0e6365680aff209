#pragma once

#include "core/io/SensorName.h"
#include "core/io/XE.h"
#include "core/texts/BasicsPath.h"
#include "core/texts/I18nString.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "service/procedures/BleedtimeTest.h"
#include "service/procedures/PressureUtils.h"
#include "service/procedures/PropvalveCalibrator.h"
#include "service/procedures/TightnessTest.h"
#include "ui/ScreenContext.h"
#include "ui/kit/MenuWidget.h"
#include "ui/kit/ZoomWidget.h"

#include <QColor>
#include <QLabel>
#include <QRect>
#include <QString>
#include <QTableWidget>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <map>

class BasicSetting;
class Setting;
class SPageFlowCal;
struct InputDataHdr;

// The service page of the pneumatic modules: the live sensor values, refreshed every two seconds,
// and a menu with the zeroing and adjustment of the pressure sensors, the valve and flow calibrations,
// the bleed-time and leak-tightness tests and the regulation setpoints, which go to the controller at
// once. A message line under the title says what runs and how it ended.
class SPageModuleTests : public QWidget
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds refreshInterval{2000};
    static constexpr int tightnessPressure = 4000; // Pa
    static constexpr int valveCurrentOn = 600; // mA

    // One sensor of the table, with the samples collected since the last refresh.
    struct SensorEntry
    {
        SensorName channel;
        int sum;
        int count;
        QString name;
        QString unit;
        int decimals;
    };

    SPageModuleTests(const ScreenContext& context, QWidget* parent, const I18nString& title);
    ~SPageModuleTests() override;

    mkList<TLT::Test> getTextLengthTests() const;

    // The table's text of one sensor: the mean with its unit, and the reading before the offset
    // correction in brackets when that differs.
    static QString valueText(float mean, float other, const SensorEntry& entry);

    QTableWidget& sensorTable() { return table; }
    QString message() const { return msgLabel.text(); }
    QColor messageColour() const { return msgLabel.palette().color(QPalette::Active, QPalette::WindowText); }
    QString titleText() const { return titleLabel.text(); }
    MenuWidget& pageMenu() { return menu; }
    SPageFlowCal* flowCalibration() const { return flowCal; }
    BleedtimeTest& bleedTest() { return btt; }
    TightnessTest& tightnessTest() { return tt; }
    PropvalveCalibrator& valveCalibrator() { return pvc; }
    PressureUtils& pressureUtils() { return pUtils; }

signals:
    void close();

private slots:
    void itemSelected(const BasicsPath& path);
    void subMenuChanged(const BasicsPath& path);
    void settingChanged(const BasicSetting& s, int oldValue);
    void newSensorData(const InputDataHdr& data);
    void updateSensorValues();
    void setMsg(const QString& msg, const QColor& c);
    void setMsg(const QString& msg) { setMsg(msg, Qt::black); }
    void setMsg() { setMsg(QString()); }
    void sensorCalDone(SensorName sensor, float value, bool ok, int sampleCount);
    void pvalveCalDone(bool ok, XE::CalibState state);
    void ttDone(bool ok, const XE::QuiloCVX_TestLeakTightness_bus_external result);
    void diffPressureStable();
    void pmcStable();
    void bttProgress(int n);
    void closeFlowCal();

private:
    void startZeroing(SensorName sensor, float target, const QString& text);
    void openFlowCal();
    float mean(const SensorEntry& entry) const;
    void setRow(int row, const QString& name, const QString& value);
    Setting& setting(const BasicsPath& path) const;

    const ScreenContext context;
    I18nString title;
    const QRect titleRect;
    ZoomWidget zoom;
    MenuWidget menu;
    QTableWidget table;
    QLabel msgLabel;
    QLabel titleLabel;
    std::map<SensorName, SensorEntry> sensors;
    PressureUtils pUtils;
    PropvalveCalibrator pvc;
    TightnessTest tt;
    BleedtimeTest btt;
    SPageFlowCal* flowCal = nullptr; // a child while open, retired by closeFlowCal
    float intflowOffset = 0.0f;
    QTimer t;
};
