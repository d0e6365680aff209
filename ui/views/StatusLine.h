#pragma once

#include "core/texts/I18nString.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "ui/ScreenContext.h"
#include "ui/kit/QuiloImage.h"

#include <QRect>
#include <QTimer>
#include <QWidget>

class BasicSetting;
struct BatteryInfo;

// The top line of the display on the ventilation mode screen: battery, mute sign, blinking maintenance
// sign, clock, airmix sign and mode name, or a title in place of the last two. It repaints only the
// parts that change.
class StatusLine : public QWidget
{
    Q_OBJECT

public:
    StatusLine(const ScreenContext& context, QWidget* parent);

    // The picture of the store for this battery state.
    static const QuiloImage& getBatImage(const BatteryInfo& info);

    // Empty: the mode name and airmix sign are shown again.
    void setTitle(const I18nString& newTitle);
    // True hides the maintenance sign (the main view), false lets it blink when maintenance is due.
    void setMaintenanceHidden(bool hidden) { maintenanceHidden = hidden; }
    mkList<TLT::Test> getTextLengthTests();

public slots:
    void setMute(bool on);

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void clockTimeoutEvent();
    void maintenanceTimeoutEvent();
    void settingChanged(const BasicSetting& setting);
    void batteryChanged(const BatteryInfo& info);

private:
    struct Time
    {
        int hour = 0;
        int minute = 0;
        int second = 0;
    };

    QString clockText() const;
    // The name of the live ventilation mode in the active language.
    QString modeText() const;
    bool airmixOn() const;
    bool maintenanceDue() const;
    void repaintModeAndAirmix();

    const ScreenContext context;
    bool muted = false;
    QRect muteRect;
    QRect maintenanceRect;
    QuiloImage batteryImage{QString()};
    QRect batteryRect;
    QTimer clockTimer;
    QTimer maintenanceTimer;
    bool maintenanceBlink = false;
    bool maintenanceHidden = true;
    bool maintenanceSignShown = false; // as last painted
    Time shownTime;
    I18nString title;
    const QFont font;
    const QFont clockFont; // the status font, narrowed until the widest time fits the clock box

    friend class TestStatusLine;
};
