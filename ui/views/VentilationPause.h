#pragma once

#include <QObject>
#include <QTimer>

// The ventilation pause of continuous CPR: marks ventilation as paused in "settings/ventilationPaused"
// and counts the pause down once per second.
class VentilationPause : public QObject
{
    Q_OBJECT

public:
    VentilationPause();
    // The paused mark must not outlive the pause's owner, else the controller keeps pausing.
    ~VentilationPause() override;

    void pause(int t);
    void stop();
    bool isRunning() const { return remaining > 0; }
    int remainingSecs() const { return remaining; }

signals:
    void pauseChanged(int time);

private slots:
    void timeout();

private:
    QTimer timer;
    int remaining = 0;
};
