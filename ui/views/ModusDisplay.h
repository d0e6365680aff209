#pragma once

#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "ui/kit/QuiloImage.h"

#include <QFont>
#include <QTimer>
#include <QWidget>

class BasicSetting;
class SettingManager;

// The pop-up bar at the bottom of the main view: the ventilation mode's name for two seconds after
// each mode change or, while a ventilation pause runs, the pause's remaining seconds in large type.
class ModusDisplay : public QWidget
{
    Q_OBJECT

public:
    static constexpr int shownMs = 2000;

    ModusDisplay(SettingManager& settings, QWidget* parent);

    QTimer& timer() { return hideTimer; }
    // The text the bar shows in its current look.
    QString text() const;
    mkList<TLT::Test> getTextLengthTests() const;

public slots:
    // Shows the bar for two seconds more in the look of the current pause state. It hides (does not
    // override) QWidget::show, which it calls itself.
    virtual void show();
    void pauseTimeChanged(int time);

private slots:
    void settingChanged(const BasicSetting& setting);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isPaused() const;

    SettingManager& settings;
    QTimer hideTimer;
    int pauseTime = 0;
    QuiloImage picture;
    QFont font;
    QWidget* parentView;
};
