#pragma once

#include <QObject>
#include <QTimer>

class SettingManager;

// The ventilation pause of continuous CPR: marks ventilation as paused in PATH::settings_ventilationPaused
// and counts the pause down once per second.
class VentilationPause : public QObject
{
    Q_OBJECT

public:
    explicit VentilationPause(SettingManager& settings);
    // The paused mark must not outlive the pause's owner, else the controller keeps pausing.
    ~VentilationPause() override;

    void pause(int t);
    void stop();
    bool isRunning() const { return remaining > 0; }
    // The countdown runs (a pause of 0 s included, which ends a second later); the paused mark is set
    // only once it does, so a mark without a countdown is one set from elsewhere.
    bool isCounting() const { return timer.isActive(); }
    int remainingSecs() const { return remaining; }

signals:
    void pauseChanged(int time);

private slots:
    void timeout();

private:
    SettingManager& settings;
    QTimer timer;
    int remaining = 0;
};
