#pragma once

#include <QFont>
#include <QPixmap>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <array>

class Alarm;
class IoManager;
struct ScreenContext;

// The alarm bar over the alarm line: the top alarm's text on a bar that blinks by the alarm's row
// (low, medium, high), the row's tone repeated at its period, and the alarm LED. Hidden while no alarm
// is shown.
class AlarmDisplay : public QWidget
{
    Q_OBJECT

public:
    enum { PRIO_LOW = 0, PRIO_MEDIUM = 1, PRIO_HIGH = 2, PRIO_COUNT = 3 };

    // Changes arriving within this time are shown together.
    static constexpr int updateMs = 100;
    static constexpr int ledMs = 1000;

    AlarmDisplay(const ScreenContext& context, QWidget* const parent, const QSize& size);
    ~AlarmDisplay() override;

    // The row an alarm of this priority is shown in.
    static int rowOf(int priority);

public slots:
    void updateAlarm(bool muted, const Alarm* const alarm);

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void displayChanges();
    void playAlarmSound() const;
    void toggleAlarmDisplay();
    void updateLed();

private:
    void renderPhases();

    IoManager& io;
    int activeAlarmPrio = -1;
    QString alarmText;
    QTimer soundTimer;
    QTimer flashTimer;
    bool flashPhase = false;
    QTimer updateTimer;
    QTimer ledTimer;
    bool muted = false;
    const Alarm* alarm = nullptr;
    std::array<QPixmap, 2> phasePicture;
    const QFont font;

    friend class TestAlarmLine;
};
