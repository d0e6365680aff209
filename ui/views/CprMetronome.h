#pragma once

#include "ui/ScreenContext.h"

#include <QObject>
#include <QTimer>

class BasicSetting;

// The chest-compression metronome of the CPR modes: series of 15 or 30 ticks (CPR 15:2 and 30:2)
// with a ventilation gap after each, or ticks without end (continuous CPR). It follows the CPR mode
// and the tick mute while it runs.
class CprMetronome : public QObject
{
    Q_OBJECT

public:
    enum State { Stopped = 0, Ticking = 1, Ventilating = 2 };

    explicit CprMetronome(const ScreenContext& context);
    ~CprMetronome() override;

    void start();
    void stop();
    int getState() const { return state; }
    QTimer& gapTimer() { return ventilationTimer; }

private slots:
    void metronomePlayDone(int count);
    void timeout_VENTILATE();
    void cprModeChanged(const BasicSetting& setting) const;
    void cprMuteChanged(const BasicSetting& setting) const;

private:
    void startSeries();
    void startVentilationGap();

    const ScreenContext context;
    int state = Stopped;
    QTimer ventilationTimer;
};
