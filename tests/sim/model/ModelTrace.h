#pragma once

// Runs a ventilator model for a number of milliseconds and records its outputs every 2 ms.

#include "sim/model/VentModel.h"

#include <cstdint>
#include <vector>

namespace corvex::model::test {

struct TraceSample {
    int64_t timeMs = 0; // since the trace's model was initialised
    int16_t pressure = 0; // 1/128 hPa
    uint8_t inspiration = 0;
    uint16_t alarms = 0;
    uint16_t triggerStatus = 0;
    VentModelProbe probe;
};

class ModelTrace
{
public:
    explicit ModelTrace(VentModel& model) : m_model(model) {}

    // Steps the model for `ms` milliseconds; records one sample per 2 ms when `record` is set.
    void run(int64_t ms, bool record = true)
    {
        for (int64_t i = 0; i < ms * 25; ++i) {
            TraceSample s;
            m_model.step(&s.pressure, &s.inspiration, &s.alarms, &s.triggerStatus);
            // Sample right after the steps that run the 2 ms group.
            if (record && m_steps % 50 == 0) {
                s.timeMs = m_steps / 25;
                s.probe = m_model.probe();
                m_samples.push_back(s);
            }
            ++m_steps;
        }
    }

    // Steps until `done` holds for the probe or `limitMs` has passed; returns whether it held.
    template <typename Pred>
    bool runUntil(Pred done, int64_t limitMs)
    {
        for (int64_t i = 0; i < limitMs * 25; ++i) {
            TraceSample s;
            m_model.step(&s.pressure, &s.inspiration, &s.alarms, &s.triggerStatus);
            ++m_steps;
            if (done(m_model.probe(), s))
                return true;
        }
        return false;
    }

    int64_t elapsedMs() const { return m_steps / 25; }
    int64_t steps() const { return m_steps; }
    const std::vector<TraceSample>& samples() const { return m_samples; }
    void clear() { m_samples.clear(); }

private:
    VentModel& m_model;
    int64_t m_steps = 0;
    std::vector<TraceSample> m_samples;
};

} // namespace corvex::model::test
