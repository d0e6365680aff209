#pragma once

#include <cstdint>

namespace corvex::model {

// PID regulator of the chamber pressure (1/128 hPa) with gains scheduled by its input; its
// integrator starts from a feed-forward level on entry.
class PressureRegulator
{
public:
    static constexpr int32_t kIntegratorMin = -429496730;  // -0.2 in Q31
    static constexpr int32_t kIntegratorMax = 1288490189;  // 0.6 in Q31
    // At this demand and below the valve is shut whatever offset it learned (the demand the
    // derivative may close it to).
    static constexpr int32_t kShutDemand = -410;

    void reset();
    // Entry: the integrator starts from `level` (in units of the integrator >> 18). In the
    // `expiration` it takes no step down while the demand keeps the valve shut, and its derivative
    // does not act.
    void start(int32_t level, bool expiration = false);
    // One 2 ms step; returns the valve demand (Q14).
    int16_t step(int32_t input, int32_t measured);

    // The integrator acts from the next step on, without waiting for the error to settle.
    void integrateAtOnce() { m_enabled = true; }
    // After start: where the chamber stands above the input in the first step, the integrator is
    // raised to `level` (if below) in the step the chamber first comes down to it, if it falls
    // there steeply.
    void raiseOnReach(int32_t level) { m_reachLevel = level; }

    bool active() const { return m_active; }
    void stop() { m_active = false; }
    int32_t level() const;

private:
    static int32_t integratorAt(int32_t level);

    bool m_active = false;
    int32_t m_integrator = 0;
    int32_t m_prevError = 0;
    uint16_t m_settle = 0;
    bool m_enabled = false;
    bool m_expiration = false;
    static constexpr int32_t kNoReachLevel = INT32_MIN;
    int32_t m_reachLevel = kNoReachLevel;
    int32_t m_gainCache = 0;
};

} // namespace corvex::model
