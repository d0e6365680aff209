/*
 * Caps each setting, derives the inspiration, flow, pause and expiration times in 1/1024 s, the
 * volume flow that delivers vt and a one-shot command event, and fills the setpoint record, whose
 * timing and flow the accessory's inspiration time can override. The record is kept as a member
 * and returned by reference.
 */
#include "sim/model/SettingConditioning.h"

#include "sim/model/FixedPoint.h"
#include "sim/model/ModelMode.h"

#include <algorithm>

namespace corvex::model {

namespace {

constexpr uint16_t kMaxFreq = 63;
constexpr uint16_t kMaxTi = 60000;
constexpr uint16_t kMaxPressure = 127;
constexpr uint16_t kMaxVt = 2500;
constexpr uint16_t kMaxPausePercent = 50;
constexpr uint16_t kMaxPAsb = 60;
constexpr uint16_t kMaxRampTime = 2000;
constexpr int16_t kApnoeaTime = 11520; // 45 s in 1/256 s

// Flow that delivers vt over the effective flow time (tI less the valve's response, 0.05 s).
uint32_t volumeFlow(uint16_t vt, int32_t tI, int32_t tPause)
{
    // Below 205 the effective time is held at 154, the value 205 - 51 gives, so it does not jump
    // at that edge.
    const int32_t tEff = tI >= 205 ? tI - 51 : 154;
    const uint32_t scaled = fx::u32((uint32_t(vt) * 16777u) >> 10) << 7;
    return std::min<uint32_t>(fx::udiv(scaled, fx::u32(tEff - tPause)), 0xFFFF);
}

} // namespace

void SettingConditioning::reset()
{
    m_record = SetpointRecord{};
    m_tInsp = 0;
    m_tExp = 61440;
    m_tFlow = 0;
    m_tPause = 0;
    m_cmdState = CmdNotEntered;
    m_lastCommand = 0;
    m_lastLevel = 0;
}

int32_t SettingConditioning::commandEvent(int32_t c, int32_t level)
{
    // A command is sent once as an event: repeated with the same level it is consumed and sends
    // nothing, a different command or level sends again, and 0 returns to idle. For example,
    // command 5 held from the first call gives nothing on that call, 5 on the second and 0 from
    // the third on.
    const bool repeated = c == m_lastCommand && level == m_lastLevel;
    int32_t event = 0;
    switch (m_cmdState) {
    case CmdNotEntered:
        m_cmdState = CmdIdle;
        break;
    case CmdIdle:
        if (c != 0) {
            m_cmdState = CmdEventSent;
            event = c;
            m_lastCommand = c;
        }
        break;
    case CmdEventSent:
        if (c == 0) {
            m_cmdState = CmdIdle;
        } else if (repeated) {
            m_cmdState = CmdEventConsumed;
        } else {
            event = c;
            m_lastCommand = c;
        }
        break;
    case CmdEventConsumed:
        if (c == 0) {
            m_cmdState = CmdIdle;
        } else if (!repeated) {
            m_cmdState = CmdEventSent;
            event = c;
            m_lastCommand = c;
        }
        break;
    }
    m_lastLevel = level;
    return event;
}

const SetpointRecord& SettingConditioning::run(const VentModelInputs& in, int32_t accessoryInspTime)
{
    const int32_t mode = in.mode;
    const bool inhalation = modelMode(mode) == ModelMode::Inhalation;
    const bool noMandatory = hasNoMandatory(modelMode(mode));
    const bool prvc = modelMode(mode) == ModelMode::Prvc;

    const uint16_t f = std::min(in.freq, kMaxFreq);
    const int32_t ti = std::min(in.ti, kMaxTi);
    const int32_t pct = prvc ? kMaxPausePercent : std::min(in.pausePercent, kMaxPausePercent);

    int32_t tI = 0;
    int32_t tExp = fx::kMinute1024;
    int32_t tPause = 0;
    int32_t tFlow = 0;
    if (f != 0) {
        tI = fx::msTo1024(ti);
        // A pct of 50 gives p = 511, so the pause is about half of tI; since p stays under 1024,
        // the split below fails only when tI is 0.
        const int32_t p = (pct * 41943) >> 12;
        const int32_t pause = (tI * p) >> 10;
        const int32_t period = fx::kMinute1024 / f;
        if (pause < tI) {
            tPause = pause;
            tFlow = tI - pause;
        }
        // An inspiration longer than the period leaves no expiration.
        tExp = std::max(period - tI, 0);
    }
    m_tInsp = static_cast<uint16_t>(tI);
    m_tExp = static_cast<uint16_t>(tExp);
    m_tFlow = static_cast<uint16_t>(tFlow);
    m_tPause = static_cast<uint16_t>(tPause);

    const uint16_t vt = std::min(in.vt, kMaxVt);
    const uint32_t q = volumeFlow(vt, tI, tPause);
    // q >> 5 is capped at 272 before scaling, so flowVt is at most 16320.
    int32_t flowVt = std::min<uint32_t>(q >> 5, 272) * 60;
    if (tI == 0 || inhalation)
        flowVt = 0;

    const int32_t pAsb = std::min(in.pAsb, kMaxPAsb) * 256;
    const int32_t level = in.command == XE::SetValveCurrent ? 100 : 0;
    const int32_t event = commandEvent(in.command, level);

    SetpointRecord r;
    r.apnoeaTime = kApnoeaTime;
    r.pMax = static_cast<uint16_t>(std::min(in.pMax, kMaxPressure) * fx::kHpa512);
    r.peep = static_cast<int16_t>(std::min(in.peep, kMaxPressure) * fx::kHpa256);
    r.pInsp = static_cast<int16_t>(std::min(in.pInsp, kMaxPressure) * fx::kHpa256);
    r.mixFactor = in.mixSelect != 0 ? kFactorMix : kFactorNoMix;
    r.vt = vt;
    r.mode = mode;
    // Inhalation mode takes fixed times; modes without mandatory breaths get no inspiration and
    // the kMinute1024 expiration.
    r.tInsp = static_cast<uint16_t>(inhalation ? 61235 : (noMandatory ? 0 : tI));
    r.tExp = static_cast<uint16_t>(inhalation ? 205 : (noMandatory ? fx::kMinute1024 : tExp));
    r.flowVt = static_cast<int16_t>(flowVt);
    // A zero support level is sent as 256.
    r.pAsb = static_cast<int16_t>(pAsb == 0 ? 256 : pAsb);
    r.tFlow = m_tFlow;
    r.tPause = m_tPause;
    // PRVC forces the 50 % pause above and a flow ramp of 2.
    r.flowRamp = static_cast<int16_t>(prvc ? 2 : std::min(in.flowRampTime, kMaxRampTime));
    r.prvc = prvc ? 1 : 0;
    r.pressureRamp = static_cast<int16_t>(std::min(in.pressureRampTime, kMaxRampTime));
    r.commandEvent = event;
    r.command2Level = level;

    if (accessoryInspTime >= 0) {
        // The accessory's breath: its own inspiration time, no scheduled expiration.
        const int32_t a = accessoryInspTime;
        const uint32_t qa = volumeFlow(vt, a, 0);
        r.tInsp = static_cast<uint16_t>(a);
        r.tFlow = static_cast<uint16_t>(a);
        r.tExp = fx::kMinute1024;
        // Here the flow is qa x 15 >> 3, computed without a pause, and zero for a zero time.
        r.flowVt = static_cast<int16_t>(a == 0 ? 0 : fx::u16((qa * 15) >> 3));
    }
    // The returned reference stays valid and unchanged until the next run() or reset().
    m_record = r;
    return m_record;
}

} // namespace corvex::model
