#pragma once

#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"
#include "ui/ScreenContext.h"
#include "ui/kit/Dialog.h"
#include "ui/kit/DoubleBufferWidget.h"
#include "ui/views/FCheckXE.h"
#include "ui/views/FunctionCheckResult.h"
#include "ui/views/KeyTest.h"

#include <QPoint>
#include <QRect>
#include <QTimer>

#include <array>
#include <chrono>

class QuiloImage;

// The operator's self-test, run from the start view: the preparation page, the alarm test while the
// controller tests itself, the key test, the filter page with its wear gauge, and the results page
// that says whether the device is ready for use, logs the result and records a passed check.
class FunctionCheck : public DoubleBufferWidget
{
    Q_OBJECT

public:
    enum class State { Prepare = 0, AlarmTest = 1, KeyTest = 2, Filter = 3, Results = 4 };
    Q_ENUM(State)

    static constexpr std::chrono::milliseconds prepareInterval{2500};
    static constexpr std::chrono::milliseconds alarmInterval{1000};
    // Less filter time than this left: the filter must be changed.
    static constexpr int filterDueSeconds = 3600;

    FunctionCheck(const ScreenContext& context, QWidget* parent);

    void start();

    State getState() const { return state; }
    const FunctionCheckResult& result() const { return results; }
    Dialog& softKeys() { return dialog; }
    KeyTest& keys() { return keyTest; }

    mkList<TLT::Test> getTextLengthTests() const;

    // The filter gauge's needle in degrees from the left: 15 for a worn-out filter, 165 for a new one.
    static double needleAngle(int remainingSeconds, int lifetimeSeconds);

signals:
    void end();

private slots:
    void dialogSelect(Dialog::Button button);
    void timerEvent();
    void fcheckXeEnd();
    void drawState();

private:
    using DoubleBufferWidget::timerEvent;

    void drawAlarmPhase(QPainter& painter);
    void drawFilter(QPainter& painter);
    void drawResults(QPainter& painter);
    void resetFilter();
    void recordResults();
    QRect textRect() const;

    const ScreenContext context;
    State state = State::Prepare;
    std::array<const QuiloImage*, 3> prepareImages{};
    int prepareIndex = 0;
    int alarmPhase = 1;
    FunctionCheckResult results;
    bool resultsRecorded = false;
    QTimer timer;
    Dialog dialog;
    KeyTest keyTest;
    FCheckXE fcheckXe;
};
