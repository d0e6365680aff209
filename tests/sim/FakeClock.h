#pragma once

#include "sim/SimClock.h"

#include <QObject>
#include <QPointer>

#include <algorithm>
#include <vector>

// A clock that moves only when the test advances it; the delayed calls that fall due on the way run
// in order of their due time, each at its own time.
class FakeClock : public SimClock
{
public:
    qint64 nowMs() const override { return now; }

    void callAfter(int ms, QObject* context, std::function<void()> call) override
    {
        pending.push_back(Call{now + ms, sequence++, context, std::move(call)});
    }

    void advance(qint64 ms)
    {
        const qint64 target = now + ms;
        for (;;) {
            const auto next = std::min_element(pending.begin(), pending.end(), [](const Call& a, const Call& b) {
                return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
            });
            if (next == pending.end() || next->due > target)
                break;
            const Call call = *next;
            pending.erase(next);
            now = call.due;
            if (call.context)
                call.call();
        }
        now = target;
    }

private:
    struct Call
    {
        qint64 due;
        int sequence;
        QPointer<QObject> context;
        std::function<void()> call;
    };

    std::vector<Call> pending;
    qint64 now = 0;
    int sequence = 0;
};
