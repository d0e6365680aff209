#pragma once

#include "core/texts/I18nString.h"
#include "core/texts/TLTTest.h"
#include "core/texts/mkList.h"

#include <QFont>
#include <QTimer>
#include <QWidget>

class IoManager;
struct VentilatorStatus;

// The time box of the CPR and RSI modes: the time since the mode began and, next to a lung picture,
// the time since the last inspiration began.
class VTimeInfo : public QWidget
{
    Q_OBJECT

public:
    enum Kind { Cpr = 0, Rsi = 1 };
    static constexpr int maxShownSecs = 5999; // 99:59

    VTimeInfo(IoManager& io, QWidget* parent);

    void start(int kind);
    void stop();
    int totalSeconds() const { return totalSecs; }
    int phaseSeconds() const { return phaseSecs; }
    int getKind() const { return kind; }
    // "mm:ss" as the box shows a count.
    static QString timeText(int secs);
    mkList<TLT::Test> getTextLengthTests() const;

private slots:
    void tick();
    void event_ventilationphaseChanged(const VentilatorStatus& s);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QTimer timer;
    int totalSecs = 0;
    int phaseSecs = 0;
    QFont font;
    QFont timeFont; // narrowed so the times keep clear of the label
    I18nString cprText;
    I18nString rsiText;
    int kind = Cpr;
};
