#pragma once

#include "core/diagnostics/Diagnostics.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>

// A kind of diagnostic line that clients outside the device cause as often as they like (a refused
// connection, a wrong password): the first few of an interval are logged in full, the others are only
// counted, and their number is logged in one line when the interval is over. So a flood of them cannot
// fill the log, and none of them goes unnoticed. Log them with CRVX_LOG_REPEATED.
class RepeatedLog : public QObject
{
    Q_OBJECT

public:
    // Logged in full per interval.
    static constexpr int defaultBurst = 5;
    static constexpr std::chrono::milliseconds defaultInterval{10000};

    // `what` names the kind in the line that sums it up ("refused service connections").
    RepeatedLog(Diagnostics::Level level, const char* what, QObject* parent);

    Diagnostics::Level level() const { return logLevel; }
    // Whether this one is to be logged in full; false: it is counted for the sum.
    bool admit();
    // For intervals from the next one on.
    void setInterval(std::chrono::milliseconds interval) { timer.setInterval(interval); }

private:
    void intervalOver();

    const Diagnostics::Level logLevel;
    const QByteArray what;
    int admitted = 0;
    qint64 counted = 0;
    QTimer timer{this}; // runs while an interval lasts
};

// CRVX_LOG at the level of `repeated`, if it admits the line.
#define CRVX_LOG_REPEATED(repeated, ...)                                                  \
    do {                                                                                  \
        if ((repeated).admit())                                                           \
            CRVX_LOG((repeated).level(), __VA_ARGS__);                                    \
    } while (false)
