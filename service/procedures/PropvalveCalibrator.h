#pragma once

#include "core/io/XE.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

// The controller's calibration of the proportional valves: service idle, the calibration command, and
// at most timeoutInterval for the final reply, whose valve tables are taken over into the calibration
// record and stored. Every started calibration ends with exactly one calibrationDone().
class PropvalveCalibrator : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds timeoutInterval{30000};

    PropvalveCalibrator();

    void startCalibration();
    bool isRunning() const { return timer.isActive(); }
    // The text of the last failure; null after a success.
    const QString& message() const { return lastMessage; }
    // The time the controller is given; the tests shorten it.
    void setTimeoutInterval(std::chrono::milliseconds interval) { timeoutMs = interval; }

signals:
    void calibrationDone(bool ok, XE::CalibState state);

private slots:
    void commandReply(const XE::CommandReply& reply);
    void timeout();

private:
    void finish(int state);

    QTimer timer;
    QString lastMessage;
    std::chrono::milliseconds timeoutMs = timeoutInterval;
};
