#pragma once

#include "core/io/XE.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>

// The controller's leak-tightness test of the pneumatics: service idle, the test pressure, no
// regulation, the test command, and at most timeoutInterval for the controller's result. Every started
// test ends with exactly one done(), unless it is aborted.
class TightnessTest : public QObject
{
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds timeoutInterval{30000};

    TightnessTest();

    void start(int pressure);
    // Ends a running test without a result and sends the controller back to service idle.
    void abort();
    bool isRunning() const { return timer.isActive(); }
    // The text of the last failure; null after a success.
    const QString& message() const { return lastMessage; }
    // The time the controller is given; the tests shorten it.
    void setTimeoutInterval(std::chrono::milliseconds interval) { timeoutMs = interval; }

signals:
    void done(bool ok, const XE::QuiloCVX_TestLeakTightness_bus_external result);

private slots:
    void commandReply(const XE::CommandReply& reply);
    void timeout();

private:
    QTimer timer;
    QString lastMessage;
    std::chrono::milliseconds timeoutMs = timeoutInterval;
};
