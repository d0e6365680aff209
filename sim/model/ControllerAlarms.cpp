/*
 * Runs the controller's alarm monitors at three rates and collects their results as one OK flag
 * per alarm bit (1 = OK) in m_ok, indexed by Flag. run5ms drives the pressure monitors and the
 * summary terms. run10ms reads those summary terms together with the supply and volume monitors.
 * run100ms updates temperature and apnoea, then steps every flag into its debouncer. holdDebounced
 * copies the debouncers' outputs into m_held, which word() and the public getters read, so reset
 * must run first to set all flags to OK. BreathConfirmation turns each breath's good or bad
 * verdict into an alarm state with two-breath confirmation.
 */
#include "sim/model/ControllerAlarms.h"

#include "core/io/ControllerProtocol.h"
#include "sim/model/FixedPoint.h"
#include "sim/model/ModelMode.h"

#include <algorithm>

namespace corvex::model {

namespace {

// The model has no sensors for these; the monitors see constants.
constexpr int32_t kSupplyPressure = 12000;
constexpr int16_t kDeviceTemperature = 704; // 1/32 degree: 22 degrees

// Device temperature limits in 1/32 degree, in 100 ms periods.
constexpr int16_t kTempHighLevel = 2112;     // 66 degrees
constexpr int16_t kTempLowLevel = -640;      // -20 degrees
constexpr int16_t kTempCriticalLevel = 2624; // 82 degrees
constexpr int16_t kTempWarmLevel = 2400;     // 75 degrees: below it the critical count restarts
constexpr int16_t kTempSlowMin = 76;         // whole degrees in which a long stay is critical
constexpr int16_t kTempSlowMax = 81;
constexpr uint16_t kTempSlowCount = 6000;    // 10 minutes
constexpr uint8_t kTempConfirm = 3;

// The PEEP and low-pressure monitors compare 1/128 hPa against PEEP (1/256 hPa) +- 3 hPa.
constexpr int32_t kPeepMargin = 768;      // 3 hPa in 1/256 hPa
constexpr int32_t kAirwayMargin = 256;    // 2 hPa in 1/128 hPa
constexpr int32_t kChamberMargin = 2048;  // 16 hPa in 1/128 hPa

namespace Bit = XE::AlarmBit;
// The word's bits in the order of the OK flags.
constexpr uint16_t kBits[] = {Bit::SupplyPressureLow,   Bit::SupplyPressureHigh,       Bit::PeepHigh,
                              Bit::AirwayPressureLow,   Bit::Apnoea,                   Bit::ControllerSummary,
                              Bit::TidalVolumeNotAchievable, Bit::TemperatureHigh,     Bit::TemperatureCritical,
                              Bit::TemperatureLow,      Bit::AirwayPressureHigh,       Bit::SupplyPressureCritical};

constexpr uint16_t kLongExpiration = 199;   // 5 ms samples: 1 s
// PeepHighCounting becomes PeepHigh on its 31st consecutive high sample, while PeepNormalCounting
// becomes PeepNormal only after more than 30 consecutive normal ones.
constexpr uint16_t kPeepConfirm = 31;
constexpr uint16_t kPeepNormalCount = 30;
// The supply-pressure-critical chart, in 10 ms periods.
constexpr int32_t kSupplyCriticalLevel = 6800;
constexpr uint16_t kSupplyCriticalCount = 17;
constexpr int32_t kSupplyRecoveredLevel = 10300;
constexpr uint16_t kSupplyRecoverCount = 100;
// Counts of consecutive 5 ms samples: 18 reaching the inspiration pressure make a good breath, an
// inspiration shorter than 16 samples is not judged, and 41 low expiration samples make a fault.
constexpr uint16_t kLowReached = 18;
constexpr uint16_t kLowMinInsp = 16;
constexpr uint16_t kLowExpCount = 41;
constexpr uint16_t kHighCount = 32;
constexpr uint16_t kHighLongExpiration = 198;
constexpr uint16_t kInhalationFlowGap = 200;
constexpr int16_t kLatchPressure = 11775; // 92 hPa in 1/128 hPa
constexpr uint16_t kLatchSamples = 600;
constexpr uint16_t kApnoeaQuiet = 30;

bool cprMode(ModelMode m) { return isCpr(m); }
bool inhalationMode(ModelMode m) { return m == ModelMode::Inhalation; }
bool longExpirationMode(ModelMode m) { return clearsOnLongExpiration(m); }

} // namespace

// ---- breath confirmation ----

void BreathConfirmation::good()
{
    // Non-strict, one good breath after a bad one or after the alarm returns to Ok. Strict, OneBad
    // waits for a second bad one, and an alarm needs two good breaths (Alarm, Clearing, Ok). Ok
    // and OneBadWaiting do not change.
    switch (m_state) {
    case OneBad:
        m_state = m_strict ? OneBadWaiting : Ok;
        break;
    case Alarm:
        m_state = m_strict ? Clearing : Ok;
        break;
    case Clearing:
        m_state = Ok;
        break;
    default:
        break;
    }
}

void BreathConfirmation::bad(bool cpr)
{
    // In CPR one bad breath raises the alarm at once. Otherwise the first bad breath goes to
    // OneBad and the second raises the alarm, except in the strict form, where a good breath
    // (OneBadWaiting) must come between. A bad breath while Clearing raises the alarm again.
    switch (m_state) {
    case Ok:
        m_state = cpr ? Alarm : OneBad;
        break;
    case OneBad:
        if (!m_strict)
            m_state = Alarm;
        break;
    case OneBadWaiting:
        m_state = Alarm;
        break;
    case Clearing:
        m_state = Alarm;
        break;
    default:
        break;
    }
}

void BreathConfirmation::longExpiration()
{
    // Only a raised alarm is cleared by a long expiration; a pending OneBad or OneBadWaiting
    // stays.
    if (m_state == Alarm || m_state == Clearing)
        m_state = Ok;
}

// ---- the monitors ----

void ControllerAlarms::reset()
{
    *this = ControllerAlarms{};
    // Assigning a default object zeroes both flag arrays, so they are filled with 1 afterwards:
    // every alarm starts OK, and word() is 0 until a monitor and its debouncer report otherwise.
    std::fill(std::begin(m_ok), std::end(m_ok), uint8_t(1));
    std::fill(std::begin(m_held), std::end(m_held), uint8_t(1));
    for (auto& d : m_debounce)
        d.reset();
    m_breathCount.reset();
    m_tempFir.fill(0);
}

uint8_t ControllerAlarms::rawOk(uint16_t bit) const
{
    // A linear search over kBits, whose order matches Flag. A bit that is not listed reads as OK.
    for (int i = 0; i < kFlagCount; ++i)
        if (kBits[i] == bit)
            return m_ok[i];
    return 1;
}

uint16_t ControllerAlarms::word() const
{
    // A bit is set for each held flag that is 0, so the word has a 1 for every debounced alarm.
    uint16_t w = 0;
    for (int i = 0; i < kFlagCount; ++i)
        if (!m_held[i])
            w = static_cast<uint16_t>(w | kBits[i]);
    return w;
}

void ControllerAlarms::resetVentilationMonitors()
{
    // Clears the PEEP, airway-low and airway-high charts and filters and forces their three flags
    // OK. The pressure latch, the summary terms and the 10 ms and 100 ms monitors are left alone.
    m_peepState = PeepIdle;
    m_peepConfirm.reset();
    m_lowAReached = m_lowAInsp = m_lowAExp = 0;
    m_lowAGood = 0;
    m_lowAConfirm.reset();
    m_lowBState = FaultOk;
    m_lowBCount = m_lowBExp = 0;
    m_lowBConfirm.reset();
    m_highCount = m_highExp = 0;
    m_highSeen = m_holdSeen = 0;
    m_highAConfirm.reset();
    m_highBConfirm.reset();
    m_cEntered = 0;
    m_cAlarm = 0;
    m_fAw.reset();
    m_fCh.reset();
    m_ok[kPeepHigh] = m_ok[kAirwayLow] = m_ok[kAirwayHigh] = 1;
}

void ControllerAlarms::peepHigh(const AlarmInputs& in, bool inspStart, bool expStart)
{
    // PEEP + 3 hPa converted from 1/256 to 1/128 hPa: PEEP 1280 (5 hPa) gives (1280 + 768) >> 1 =
    // 1024, i.e. 8 hPa.
    const int32_t base = (int32_t(in.peep) + kPeepMargin) >> 1;
    const int32_t fAw = m_fAw.step(in.pAwHalf);
    const int32_t fCh = m_fCh.step(in.pChHalf);
    // High when the filtered airway pressure is more than 2 hPa above that level, or the filtered
    // chamber pressure is more than 16 hPa above it while the valve flow term is small. Both
    // filters step on every call, including samples where the chart is idle.
    const bool high = fAw > base + kAirwayMargin || (fCh > base + kChamberMargin && (in.qValveHalf >> 2) < 320);
    const bool cpr = cprMode(in.mode);

    // Each expiration restarts the chart from its first sample, already classified. The
    // confirmation and the flag are untouched on this sample.
    if (expStart) {
        m_peepState = high ? PeepHighCounting : PeepNormalCounting;
        m_peepCount = 1;
        m_peepExp = 1;
        return;
    }
    if (inspStart) {
        // The expiration just ended is judged. It is good if pressure was normal at its end or had
        // been high for fewer than 31 samples, and bad if it ended high or had not yet been normal
        // for more than 30 samples. An idle chart is not judged.
        if (m_peepState == PeepHighCounting || m_peepState == PeepNormal)
            m_peepConfirm.good();
        else if (m_peepState == PeepNormalCounting || m_peepState == PeepHigh)
            m_peepConfirm.bad(cpr);
        m_peepState = PeepIdle;
    } else if (!in.insp && m_peepState != PeepIdle) {
        // Counts expiration samples and saturates, so the long-expiration test below fires only
        // once per expiration.
        m_peepExp = fx::satInc16(m_peepExp);
        switch (m_peepState) {
        case PeepHighCounting:
            if (!high)
                m_peepState = PeepNormal;
            else if (++m_peepCount >= kPeepConfirm)
                m_peepState = PeepHigh;
            break;
        case PeepNormalCounting:
            if (high)
                m_peepState = PeepHigh;
            else if (++m_peepCount > kPeepNormalCount)
                m_peepState = PeepNormal;
            break;
        case PeepHigh:
            if (!high) {
                m_peepState = PeepNormalCounting;
                m_peepCount = 1;
            }
            break;
        default:
            if (high) {
                m_peepState = PeepHighCounting;
                m_peepCount = 1;
            } else if (longExpirationMode(in.mode) && m_peepExp == kLongExpiration + 1) {
                m_peepConfirm.longExpiration();
            }
            break;
        }
    }
    m_ok[kPeepHigh] = m_peepConfirm.ok();
}

void ControllerAlarms::airwayLow(const AlarmInputs& in, bool inspStart, bool inspEnd, bool expStart)
{
    const bool cpr = cprMode(in.mode);
    const ModelMode m = in.mode;
    // The reference is the pressure target in modes that follow it, else a fixed 2048 (1/256 hPa).
    // The derived level is that reference minus 2 hPa, converted to 1/128 hPa and clamped.
    const int32_t c = followsPressureTarget(m) ? in.pTarget : 2048;

    // Part A: the inspiration pressure reached in each inspiration.
    const int32_t level = fx::clamp((c - 512) >> 1, -256, 12800);
    // Example: a target of 5120 (20 hPa) needs airway pressure above (5120 - 512) >> 1 = 2304 (18
    // hPa) and chamber pressure above (5120 - 4096) >> 1 = 512 (4 hPa).
    const bool reached = in.pAwHalf > level && in.pChHalf > ((c - 4096) >> 1);
    // inspStart is also an insp sample, so the counters are cleared before the first inspiration
    // sample is counted.
    if (inspStart) {
        m_lowAReached = 0;
        m_lowAInsp = 0;
        m_lowAGood = 0;
    }
    if (in.insp) {
        m_lowAInsp = fx::satInc16(m_lowAInsp);
        if (!m_lowAGood) {
            // Only consecutive reaching samples count. Once 18 are seen the breath is good, and no
            // further reports are made until the next inspiration.
            m_lowAReached = reached ? fx::satInc16(m_lowAReached) : 0;
            if (m_lowAReached >= kLowReached) {
                m_lowAGood = 1;
                m_lowAConfirm.good();
            }
        }
    } else if (inspEnd) {
        // The first expiration sample judges the inspiration: bad if the pressure was never
        // reached and it lasted at least 16 samples. Shorter inspirations are not judged.
        if (!m_lowAGood && m_lowAInsp >= kLowMinInsp)
            m_lowAConfirm.bad(cpr);
        m_lowAExp = 0;
    } else {
        m_lowAExp = fx::satInc16(m_lowAExp);
        if (longExpirationMode(m) && m_lowAExp == kLongExpiration + 1)
            m_lowAConfirm.longExpiration();
    }

    // Part B: the expiration pressure kept above PEEP - 5 hPa.
    const int32_t base = (int32_t(in.peep) - kPeepMargin) >> 1;
    // base is PEEP - 3 hPa in 1/128 hPa, so airway pressure must stay above PEEP - 5 hPa. Example:
    // PEEP 1280 gives base 256 and an airway threshold of 0. The chamber pressure is also checked,
    // 16 hPa below base.
    const bool low = !(in.pAwHalf > base - kAirwayMargin && in.pChHalf > base - kChamberMargin);
    // Every inspiration start reports good to the strict confirmation. Two faults within one
    // expiration therefore only reach OneBad, while bad expirations in two successive breaths
    // raise the alarm, and one clean expiration plus two inspiration starts clears it.
    if (inspStart) {
        m_lowBConfirm.good();
    } else if (!in.insp) {
        // A count begun before this expiration does not carry over, but a Fault or FaultRecovering
        // state does.
        if (expStart) {
            m_lowBExp = 0;
            if (m_lowBState == FaultCounting)
                m_lowBState = FaultOk;
        }
        m_lowBExp = fx::satInc16(m_lowBExp);
        switch (m_lowBState) {
        case FaultOk:
            if (low) {
                m_lowBState = FaultCounting;
                m_lowBCount = 1;
            } else if (longExpirationMode(m) && m_lowBExp == kLongExpiration + 1) {
                m_lowBConfirm.longExpiration();
            }
            break;
        case FaultCounting:
            if (!low) {
                m_lowBState = FaultOk;
            } else if (++m_lowBCount >= kLowExpCount) {
                m_lowBState = Fault;
                m_lowBConfirm.bad(cpr);
            }
            break;
        case Fault:
            if (!low) {
                m_lowBState = FaultRecovering;
                m_lowBCount = 1;
            }
            break;
        // FaultRecovering: falling low again re-raises the fault with a new bad report at once,
        // and only 41 consecutive non-low samples return to FaultOk.
        default:
            if (low) {
                m_lowBState = Fault;
                m_lowBConfirm.bad(cpr);
            } else if (++m_lowBCount >= kLowExpCount) {
                m_lowBState = FaultOk;
            }
            break;
        }
    }
    // Airway pressure low is OK only while neither part is in alarm.
    m_ok[kAirwayLow] = m_lowAConfirm.ok() && m_lowBConfirm.ok();
}

void ControllerAlarms::airwayHigh(const AlarmInputs& in, bool inspEnd, bool expStart)
{
    const bool cpr = cprMode(in.mode);
    if (!inhalationMode(in.mode)) {
        m_cEntered = 0;
        m_cAlarm = 0;
        // pAwHalf is in 1/128 hPa and pMax in 1/512 hPa, so the factor 4 puts both in the same
        // unit.
        const bool high = int32_t(in.pAwHalf) * 4 >= int32_t(in.pMax);
        if (in.insp) {
            // The first run of 32 consecutive high samples in an inspiration reports one bad
            // breath; later high samples in the same inspiration are not counted.
            if (!m_highSeen) {
                m_highCount = high ? fx::satInc16(m_highCount) : 0;
                if (m_highCount >= kHighCount) {
                    m_highSeen = 1;
                    m_highAConfirm.bad(cpr);
                }
            }
            if (in.holdFlag)
                m_holdSeen = 1;
        } else if (inspEnd) {
            // At inspiration end part A reports good only if no high run was seen, and part B
            // reports bad if the pressure-limit hold flag was set at any time during the
            // inspiration.
            if (!m_highSeen)
                m_highAConfirm.good();
            if (m_holdSeen)
                m_highBConfirm.bad(cpr);
            else
                m_highBConfirm.good();
            m_highSeen = m_holdSeen = 0;
            m_highCount = 0;
        }
        // inspEnd and expStart fall on the same sample, so the counter is 1 on the first
        // expiration sample and the clear below fires once, on its 199th.
        if (expStart)
            m_highExp = 0;
        if (!in.insp) {
            m_highExp = fx::satInc16(m_highExp);
            if (m_highExp == kHighLongExpiration + 1) {
                if (longExpirationMode(in.mode))
                    m_highAConfirm.longExpiration();
                if (cpr)
                    m_highBConfirm.longExpiration();
            }
        }
    } else {
        // Parts A and B are held OK for every sample in inhalation mode.
        m_highAConfirm.reset();
        m_highBConfirm.reset();
        // Part C: an inspiration without flow delivery for a second.
        if (!m_cEntered) {
            m_cEntered = 1;
            m_cState = FaultOk;
            m_cAlarm = 0;
            m_cCount = 1;
        } else {
            switch (m_cState) {
            case FaultOk:
                // Counting starts on an inspiration sample without flow. Expiration samples keep
                // the count running, but the alarm is raised only on an inspiration sample once
                // the count is at least 200.
                if (!in.flowActive && in.insp) {
                    m_cState = FaultCounting;
                    m_cCount = 1;
                }
                break;
            case FaultCounting:
                if (in.flowActive) {
                    m_cState = FaultOk;
                } else if (in.insp && m_cCount >= kInhalationFlowGap) {
                    m_cState = Fault;
                    m_cAlarm = 1;
                } else {
                    m_cCount = fx::satInc16(m_cCount);
                }
                break;
            case Fault:
                if (in.flowActive) {
                    m_cState = FaultRecovering;
                    m_cCount = 1;
                }
                break;
            // FaultRecovering: the alarm clears only on a flowing sample after at least 200
            // samples since recovery began. A no-flow inspiration sample returns to Fault, and the
            // next flow restarts the count from 1.
            default:
                if (in.flowActive && m_cCount >= kInhalationFlowGap) {
                    m_cAlarm = 0;
                    m_cState = FaultOk;
                } else if (!in.flowActive && in.insp) {
                    m_cState = Fault;
                } else {
                    m_cCount = fx::satInc16(m_cCount);
                }
                break;
            }
        }
    }
    // The flag is OK only when parts A and B are both OK and part C has no alarm.
    m_ok[kAirwayHigh] = !(!m_highAConfirm.ok() || !m_highBConfirm.ok() || m_cAlarm);
}

void ControllerAlarms::summary5ms(const AlarmInputs& in, bool inspStart)
{
    // Self-check terms: each flag clear in this or the previous sample.
    const uint8_t flags[5] = {in.selfTestAbort, in.selfTestPressure, in.calTimeoutA, in.calTimeoutB, in.calRampFlag};
    // Recomputed on every sample, so only the current and previous samples matter: a flag set in
    // both clears the term, and a single isolated sample does not.
    m_selfCheckGood = 1;
    for (int i = 0; i < 5; ++i) {
        if (flags[i] && m_selfCheckPrev[i])
            m_selfCheckGood = 0;
        m_selfCheckPrev[i] = flags[i];
    }
    // Breath count: five breaths whose expiration check ran its full time latch a fault.
    const uint8_t checkBad = in.checkDone && m_checkDonePrev;
    // The check-done input being set in two consecutive samples is passed as a bad event. Each
    // inspiration start is the event that steps the counter.
    m_checkDonePrev = in.checkDone;
    m_breathCount.step(checkBad ? 0 : 1, inspStart ? 1 : 0);
    // Pressure latch: either pressure above 92 hPa for 3 s while ventilating.
    if (in.ventilating) {
        if (in.pAwHalf > kLatchPressure || in.pChHalf > kLatchPressure) {
            // The count stops at 600 samples (3 s), so m_latchOk is cleared once and stays cleared
            // after the pressure drops. Only the ventilation entry in run5ms restores it, and
            // outside ventilation the count is frozen.
            if (m_latchCount < kLatchSamples && ++m_latchCount >= kLatchSamples)
                m_latchOk = 0;
        } else {
            m_latchCount = 0;
        }
    }
}

void ControllerAlarms::run5ms(const AlarmInputs& in)
{
    // Edges are taken against the previous 5 ms sample. Inspiration end and expiration start are
    // the same edge.
    const bool inspStart = in.insp && !m_prevInsp5;
    const bool expStart = !in.insp && m_prevInsp5;
    // The latch is reset before summary5ms so that the entry sample is already counted from zero.
    if (in.ventilating && !m_prevVent5) {
        m_latchOk = 1; // entering ventilation resets the pressure latch
        m_latchCount = 0;
    }
    summary5ms(in, inspStart);

    // On the sample where CPR begins, either by a mode change or by ventilation starting in a CPR
    // mode, the monitors are reset instead of run.
    const bool enteredCpr = cprMode(in.mode) && (!cprMode(m_prevMode5) || !m_prevVent5);
    if (!in.ventilating || enteredCpr) {
        resetVentilationMonitors();
    } else {
        // PEEP and airway-low run only outside inhalation mode. In inhalation mode their flags are
        // not updated.
        if (!inhalationMode(in.mode)) {
            peepHigh(in, inspStart, expStart);
            airwayLow(in, inspStart, !in.insp && m_prevInsp5, expStart);
        }
        // A zero pressure limit disables the airway-high monitor: its state does not advance and
        // its flag is forced OK.
        if (in.pMax != 0)
            airwayHigh(in, !in.insp && m_prevInsp5, expStart);
        else
            m_ok[kAirwayHigh] = 1;
    }
    // The previous values are stored last, so every monitor in this call saw the edges of this
    // sample.
    m_prevInsp5 = in.insp;
    m_prevVent5 = in.ventilating;
    m_prevMode5 = in.mode;
}

void ControllerAlarms::supplyCritical(const AlarmInputs& in)
{
    // At each inspiration end outside inhalation mode the chart is cleared and the flag forced OK.
    // During inspiration it is frozen, so it runs only in expiration or in inhalation mode.
    const bool inspEnd = !in.insp && m_prevInsp10;
    if (!inhalationMode(in.mode) && inspEnd) {
        m_supplyState = FaultOk;
        m_ok[kSupplyCritical] = 1;
        return;
    }
    if (!inhalationMode(in.mode) && in.insp)
        return;
    switch (m_supplyState) {
    case FaultOk:
        // Critical at or below 6800 and recovered at or above 10300. With the constant supply of
        // 12000 the chart stays in FaultOk.
        if (kSupplyPressure <= kSupplyCriticalLevel) {
            m_supplyState = FaultCounting;
            m_supplyCount = 1;
        }
        break;
    case FaultCounting:
        if (kSupplyPressure > kSupplyCriticalLevel) {
            m_supplyState = FaultOk;
        } else if (++m_supplyCount > kSupplyCriticalCount) {
            m_supplyState = Fault;
            m_ok[kSupplyCritical] = 0;
        }
        break;
    case Fault:
        if (kSupplyPressure >= kSupplyRecoveredLevel) {
            m_supplyState = FaultRecovering;
            m_supplyCount = 1;
        }
        break;
    default:
        if (kSupplyPressure < kSupplyRecoveredLevel) {
            m_supplyState = Fault;
        } else if (++m_supplyCount >= kSupplyRecoverCount) {
            m_supplyState = FaultOk;
            m_ok[kSupplyCritical] = 1;
        }
        break;
    }
}

void ControllerAlarms::volume(const AlarmInputs& in)
{
    const bool inspEnd = !in.insp && m_prevInsp10;
    // Any change in the window count means a window closed. The count is recorded even when the
    // monitor rests below, so windows closed while resting are not picked up later.
    const bool windowClosed = in.windowsClosed != m_volWindows;
    m_volWindows = in.windowsClosed;
    // Outside mandatory ventilation the monitor rests with its flag OK. Resetting m_volMode to
    // kNoMode makes the first mode seen afterwards count as a change.
    if (!in.ventilating || !isMandatory(in.mode)) {
        m_volumeConfirm.reset();
        m_ok[kVolume] = 1;
        m_volValid = 0;
        m_volMode = kNoMode;
        return;
    }
    // The monitor judges an inspiration by the volume of a window that closed while it ran, so a
    // breath cut short by the change to inhalation (its window closes in mode 12, where the monitor
    // rests) is not judged in the next volume mode. Originally it read the last window's volume
    // whenever an inspiration ended. Guarded by tst_controlleralarms
    // breathCutByInhalationIsNoCprBreath.
    if (windowClosed) {
        m_volMeasured = in.lastVolume;
        m_volValid = 1;
    }
    const uint8_t flowOn = in.flowVt != 0;
    // Only a breath begun under the mode and vt it is judged by counts, so one cut short by a change
    // to CPR within its inspiration is not judged as a CPR breath, of which a single bad one raises
    // the alarm. Originally every breath that ended. Guarded by tst_controlleralarms
    // breathCutByCprIsNoCprBreath.
    if (in.insp && !m_prevInsp10)
        m_volBreathJudged = 1;
    // A change of mode, vt or flow-on resets the confirmation. A breath running across the change
    // is not judged, unless the monitor has just started (kNoMode). A breath starting on the same
    // sample as the change is not judged either, because this line overrides the assignment above.
    if (in.mode != m_volMode || in.vt != m_volVt || flowOn != m_volFlowOn) {
        m_volumeConfirm.reset();
        m_volBreathJudged = !(in.insp || m_prevInsp10) || m_volMode == kNoMode;
    }
    m_volMode = in.mode;
    m_volVt = in.vt;
    m_volFlowOn = flowOn;

    // Whether the last flow delivery ended without the pressure limit cutting it.
    if (in.flowActive && in.holdFlag)
        m_holdDuringFlow = 1;
    // On the falling edge of flow delivery, the delivery is clean if the hold flag was never set
    // while it flowed, nor on the sample it ended. The result stands until the next delivery ends.
    if (m_prevFlowActive && !in.flowActive) {
        m_cleanDelivery = !m_holdDuringFlow && !in.holdFlag;
        m_holdDuringFlow = 0;
    }
    m_prevFlowActive = in.flowActive;

    if (inspEnd && m_volValid && m_volBreathJudged) {
        // Bad when the window volume (1/16 ml) is below vt * 12, with vt capped at 4096. Example:
        // vt 500 gives 6000. The cap keeps the product at most 49152.
        if (m_volMeasured < int32_t(std::min<uint16_t>(in.vt, 4096)) * 12)
            m_volumeConfirm.bad(cprMode(in.mode));
        else
            m_volumeConfirm.good();
    }
    // The volume alarm shows only while the confirmation is in alarm and the last delivery was
    // clean; a delivery cut by the pressure limit hides it.
    m_ok[kVolume] = !(!m_volumeConfirm.ok() && m_cleanDelivery);
}

void ControllerAlarms::run10ms(const AlarmInputs& in)
{
    // Supply pressure low and high: their inputs are constant in this model, the flags stay 1.
    m_ok[kSupplyLow] = 1;
    m_ok[kSupplyHigh] = 1;
    // supplyCritical and volume both take inspiration edges from m_prevInsp10, which is updated
    // only at the end.
    supplyCritical(in);
    volume(in);
    // The self-check, breath-count and latch terms come from the 5 ms monitors and are read here
    // as last written.
    m_ok[kSummary] = in.plausibleCalibration && m_selfCheckGood && m_breathCount.out() && m_latchOk
        && in.plausibleVentilation;
    m_prevInsp10 = in.insp;
}

void ControllerAlarms::temperature()
{
    // The 3-sample counters saturate at 3, so high or low means the filtered temperature has met
    // its limit in at least the last three 100 ms samples.
    const int16_t t = m_tempFir.step(kDeviceTemperature);
    m_tempHighCount = t >= kTempHighLevel ? static_cast<uint8_t>(std::min<int>(m_tempHighCount + 1, kTempConfirm)) : 0;
    m_tempLowCount = t < kTempLowLevel ? static_cast<uint8_t>(std::min<int>(m_tempLowCount + 1, kTempConfirm)) : 0;
    m_tempHigh = m_tempHighCount >= kTempConfirm;
    m_tempLow = m_tempLowCount >= kTempConfirm;
    uint8_t critical = 0;
    // Critical is judged only while high is confirmed. At 2624 or more it is immediate. Otherwise
    // the slow count runs while the whole degrees (t >> 5) are between 76 and 81, restarts below
    // 2400, and holds in between.
    if (m_tempHigh) {
        if (t >= kTempCriticalLevel)
            critical = 1;
        if (t < kTempWarmLevel)
            m_tempCritCount = 0;
        else if ((t >> 5) >= kTempSlowMin && (t >> 5) <= kTempSlowMax && ++m_tempCritCount >= kTempSlowCount)
            critical = 1;
    } else {
        m_tempCritCount = 0;
    }
    // The temperature flags are recomputed every sample and are not latched.
    m_ok[kTempHigh] = !m_tempHigh;
    m_ok[kTempLow] = !m_tempLow;
    m_ok[kTempCritical] = !critical;
}

void ControllerAlarms::apnoea(const AlarmInputs& in)
{
    // The entry edge is taken before the early return, so it is consumed even when ventilation
    // starts in inhalation mode.
    const bool entered = in.ventilating && !m_prevVent100;
    m_prevVent100 = in.ventilating;
    if (!in.ventilating || inhalationMode(in.mode)) {
        m_apnoeaAlarm = 0;
        m_apnoeaCount = 0;
        m_ok[kApnoea] = 1;
        m_prevInsp100 = in.insp;
        return;
    }
    // The sample on which ventilation starts only starts the count at 1 and records the phase.
    if (entered) {
        m_apnoeaAlarm = 0;
        m_apnoeaWaiting = 0;
        m_apnoeaCount = 1;
        m_prevInsp100 = in.insp;
        m_ok[kApnoea] = 1;
        return;
    }
    // The limit is in 100 ms periods: 45 s gives 450. With 0 the alarm is raised on the first
    // sample without a phase change.
    const uint16_t limit = static_cast<uint16_t>(in.apnoeaSeconds * 10);
    const bool changed = in.insp != m_prevInsp100;
    m_prevInsp100 = in.insp;
    // Without an alarm, each phase change restarts the count, and the alarm is raised after the
    // limit passes with no change. The phase at that moment is remembered.
    if (!m_apnoeaAlarm) {
        if (changed) {
            m_apnoeaCount = 1;
        } else if (m_apnoeaCount >= limit) {
            m_apnoeaAlarm = 1;
            m_apnoeaInsp = in.insp;
            m_apnoeaWaiting = 0;
        } else {
            ++m_apnoeaCount;
        }
    } else if (m_apnoeaWaiting) {
        // The phase changed while the valve control was suspended: only 3 s without suspension
        // (suspended periods not counted) re-arm the watch for the change.
        if (!in.suspended && ++m_apnoeaQuiet >= kApnoeaQuiet)
            m_apnoeaWaiting = 0;
    } else if (in.insp != m_apnoeaInsp) {
        // In alarm, a change from the remembered phase clears it at once, unless the valve control
        // is suspended, in which case the 3 s quiet wait must pass first.
        if (in.suspended) {
            m_apnoeaWaiting = 1;
            m_apnoeaQuiet = 0;
        } else {
            m_apnoeaAlarm = 0;
            m_apnoeaCount = 1;
        }
    }
    m_ok[kApnoea] = !m_apnoeaAlarm;
}

void ControllerAlarms::run100ms(const AlarmInputs& in)
{
    // temperature and apnoea write their flags before the debouncers are stepped, so all twelve
    // flags enter the debouncers on the same 100 ms sample.
    temperature();
    apnoea(in);
    for (int i = 0; i < kFlagCount; ++i)
        m_debounce[i].step(m_ok[i]);
}

void ControllerAlarms::holdDebounced()
{
    // m_held changes only here, so word() and the getters stay constant between calls.
    for (int i = 0; i < kFlagCount; ++i)
        m_held[i] = m_debounce[i].out();
}

} // namespace corvex::model
