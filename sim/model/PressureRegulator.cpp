#include "sim/model/PressureRegulator.h"

#include "sim/model/Blocks.h"
#include "sim/model/FixedPoint.h"

#include <algorithm>
#include <cstdlib>

namespace corvex::model {

namespace {
constexpr int32_t kErrorLimit = 6400;   // 50 hPa
constexpr int32_t kCloseError = 128;    // 1 hPa enables the integrator at once
constexpr uint16_t kSettleSteps = 26;
// A chamber that comes down to the input by more than 0.25 hPa in a step falls by its own leak with
// the valve shut (raiseOnReach); one that creeps down to it is about held there.
constexpr int32_t kReachFall = 32;
// The derivative term may close the valve (down to -410) but not open it: the chamber empties
// within one 2 ms period once the valve closes, and an opening kick on that fall (up to 2048, that
// is 8 x 2048 of demand) locks the loop into a full-open/closed cycle of 8 ms that pumps the lung
// above PEEP.
constexpr int32_t kDerivativeMin = PressureRegulator::kShutDemand;
constexpr int32_t kDerivativeMax = 0;
} // namespace

void PressureRegulator::reset()
{
    *this = PressureRegulator{};
}

int32_t PressureRegulator::integratorAt(int32_t lvl)
{
    const int32_t ff = fx::clamp(int64_t(lvl) * 65536, -107374183, 322122547);
    return fx::clamp(int64_t(ff) * 4, kIntegratorMin, kIntegratorMax);
}

int32_t PressureRegulator::level() const
{
    return fx::asr32(m_integrator, 18);
}

void PressureRegulator::start(int32_t lvl, bool expiration)
{
    m_expiration = expiration;
    m_integrator = integratorAt(lvl);
    m_active = true;
    m_settle = 0;
    m_enabled = false;
    m_prevError = INT32_MIN; // taken from the first error
    m_reachLevel = kNoReachLevel;
}

int16_t PressureRegulator::step(int32_t input, int32_t measured)
{
    const int32_t e = fx::clamp(int64_t(input) - measured, -kErrorLimit, kErrorLimit);
    const bool first = m_prevError == INT32_MIN;
    if (first)
        m_prevError = e;
    if (e >= 0 && m_reachLevel != kNoReachLevel) {
        if (!first && e - m_prevError >= kReachFall)
            m_integrator = std::max(m_integrator, integratorAt(m_reachLevel));
        m_reachLevel = kNoReachLevel;
    }
    bool settled = m_settle >= kSettleSteps;
    if (!settled)
        ++m_settle;
    m_enabled = settled || std::abs(e) < kCloseError || m_enabled;

    const PreLookup pl = preLookup(tables::kPressureGainBreaks, fx::sat16(input), m_gainCache);
    const int32_t gD = interpolate(pl, tables::kPressureGainD);
    const int32_t gP = interpolate(pl, tables::kPressureGainP);
    const int32_t gI = interpolate(pl, tables::kPressureGainI);

    // The expiration's regulation takes no derivative: a lung below PEEP, as while a large lung
    // fills after the start or a rise of PEEP, draws a steady flow from the chamber, whose pressure
    // then answers the valve within the same 2 ms period by the resistance times that flow, and the
    // derivative's closing kick against each opening, with the integrator wound up against the
    // kicks, made a 4 ms cycle around PEEP. Originally the closing derivative in every phase.
    // Guarded by tst_ventmodel "lungBelowPeepFillsSteadily:IPPV PEEP 13, C 100, R 50, vt 55, f 31".
    const int32_t d = m_expiration ? 0
        : fx::clamp(fx::asr(int64_t(fx::divQ15(int64_t(gD) * fx::asr32(e - m_prevError, 1))) * 23593, 13), kDerivativeMin, kDerivativeMax);
    const int32_t p = fx::asr32(fx::divQ15(int64_t(gP) * e) * 16777, 12);
    const int32_t demand = fx::clamp(int64_t(fx::asr32(p, 1)) + fx::asr32(m_integrator, 18) + 8 * d, -3277, 16384);
    if (m_enabled) {
        const int64_t inc = fx::asr(fx::asr(int64_t(fx::divQ15(int64_t(gI) * e)) * 19661, 12) * 16777, 1);
        // Held: no step down while the valve is shut (originally a step in every case).
        if (inc > 0 || demand > kShutDemand || !m_expiration)
            m_integrator = fx::clamp(int64_t(m_integrator) + inc, kIntegratorMin, kIntegratorMax);
    }
    m_prevError = e;
    return static_cast<int16_t>(demand);
}

} // namespace corvex::model
