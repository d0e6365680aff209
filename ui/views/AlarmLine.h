#pragma once

#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "ui/ScreenContext.h"
#include "ui/views/AlarmDisplay.h"

#include <QRect>
#include <QString>
#include <QWidget>

class Alarm;
class BasicSetting;

// The second line of the display on the ventilation mode screen: the alarm bar while an alarm is
// shown, else an information line (the ventilation values, or the last passed function check).
class AlarmLine : public QWidget
{
    Q_OBJECT

public:
    enum InfoKind { NoInfo = 0, VentilationInfo = 1, FunctionCheckInfo = 2 };

    AlarmLine(const ScreenContext& context, QWidget* parent);

    void setInfoKind(int kind);
    mkList<TLT::Test> getTextLengthTests();

public slots:
    void updateAlarm(bool muted, const Alarm* const alarm);

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void settingChanged(const BasicSetting& setting);
    void languageChanged();

private:
    void updateVentilationValues();
    void updateFunctionCheck();

    const ScreenContext context;
    QString leftText;
    QString rightText;
    QRect textRect;
    int infoKind = NoInfo;
    AlarmDisplay display;
    const QFont font;

    friend class TestAlarmLine;
};
