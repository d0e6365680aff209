#include "sim/model/VentRegulators.h"

#include "sim/model/FixedPoint.h"

#include <algorithm>
#include <cstdlib>

namespace corvex::model {

namespace {
// The setpoint's bound (1/256 hPa, halved after): 70 hPa, above the highest pMax the device
// accepts (65 hPa), so that a volume breath held at such a limit is regulated to pMax, not below
// the lung it filled. Originally 15360, 60 hPa. Guarded by tst_ventmodel
// "stiffLungHeldAtTheLimit:IPPV C 1, R 1, pMax 65" and "fullFlowHeldAtTheLimit:S-IPPV C 20, R 20, pMax 65".
constexpr int32_t kSetpointMax = 17920;
constexpr int32_t kTargetMax = 25600;
constexpr int32_t kRampFallLimit = -12800;
constexpr int32_t kCompMax = 640;
constexpr uint16_t kCompWatchSteps = 250;
constexpr int32_t kClosedSetpoint = 64;       // 0.5 hPa
constexpr int32_t kCorrIntegratorMin = -0x40000000;
constexpr int32_t kCorrIntegratorMax = 1360072977;
constexpr int32_t kCorrIntegratorStart = 0x13340000;
constexpr int32_t kCorrRestingOut = (kCorrIntegratorStart >> 20) * 8; // o of the resting ratio, 0.58
constexpr uint16_t kCorrLearnSteps = 150;
// o of the ratio 1 (g 18204, less 8192): the setpoint of the chamber at the target itself.
constexpr int32_t kCorrTargetOut = 10012;
// A lung below PEEP (see followLungBelowPeep): the airway within 1 hPa above the target while the
// valve gives more flow than the chamber's leak takes (about 10 with the chamber at 20 hPa) shows a
// lung that still fills; one that falls to within 4 hPa of the target in the first 4 steps of the
// expiration shows the lung expected below it.
constexpr int32_t kBelowPeepBand = 128;
constexpr int16_t kFeedingFlow = 28;
constexpr int32_t kExpectedBand = 512;
constexpr uint16_t kExpectedSteps = 4;
constexpr int32_t kRelearnLevelOffset = 328;
// The expiration's regulation starts from the level that held the last expiration, less 328, but
// never above the level a fresh regulator starts from: a level wound up while the valve chattered
// (a lung below PEEP, a relearn of the valve offset) would reopen the valve early in the next
// expiration (about 100 ms in, kicking the airway up by 2 to 12 hPa for a few ms). Up to a PEEP of
// about 10 hPa the cap leaves the usual start alone; above, the integrator makes up the difference
// (raiseOnReach). Originally uncapped. No test row fails without the cap alone.
constexpr int32_t kRelearnLevelMax = 0;
constexpr int32_t kRaisedPeep = 1280; // 10 hPa: above, the level that holds PEEP lies above the cap
constexpr int32_t kFlowRampFallLimit = -0xC800000;
// The setpoint correction's gain is Q13 (8192 is 1.0); a negative correction o divides instead:
// 0x2000000 / (4096 - o / 2) is 1 / (1 - o / 8192) in Q13.
constexpr int32_t kGainOne = 8192;
constexpr int32_t kInverseGainNumerator = 0x2000000;
constexpr int32_t kSetpointScale = 29491;     // 0.9 in Q15 (of the gain / 64, shifted by 9)
constexpr int32_t kDerivativeScale = 12928;   // 0.79 in Q14
constexpr int32_t kIntegratorScale = 16777;   // 1.024 in Q14
// The support regulator's fed-back demand (Q15) in a pressure breath: whole up to 1 hPa above the
// target, less 13 per 1/128 hPa beyond, half at least.
constexpr int32_t kFeedbackFull = 32768;
constexpr int32_t kFeedbackPerOver = 13;
constexpr int32_t kFeedbackBand = 128;        // 1 hPa above the target feeds back whole
constexpr int32_t kFeedbackMin = 16384;
constexpr int32_t kLimitBand = 128;           // 1 hPa above pMax shuts the valve at the limit
} // namespace

void VentRegulators::reset()
{
    *this = VentRegulators{}; // the flow regulator's learned start value included
}

void VentRegulators::disable()
{
    m_corrOut = kCorrectionIdle;
    m_corrRunning = false;
    m_pressure.stop();
    m_delivering = false;
    m_supportRunning = false;
}

int32_t VentRegulators::pressureRamp(const SetpointRecord& rec, const BreathOutputs& bc)
{
    const int32_t target = fx::clamp(bc.pTarget, 0, kTargetMax);
    const int32_t r = fx::clamp(rec.pressureRamp, 2, 2000);
    const int32_t step = 2 * (fx::clamp(target - rec.peep, 0, kTargetMax) / r);
    const int32_t diff = target - m_rampValue;
    if (diff > 0)
        m_rampValue += std::min(diff, step);
    else
        m_rampValue += std::max(diff, kRampFallLimit);
    const bool ramped = bc.inspFlag && rec.pressureRamp != 0 && target > rec.peep;
    const int32_t setpoint = ramped ? m_rampValue : target;
    return fx::clamp(setpoint, 0, kSetpointMax) >> 1;
}

int32_t VentRegulators::expirationCompensation(const BreathOutputs& bc, int32_t sp, int32_t f)
{
    if (!bc.relearnPending) {
        // A watch that the next breath cuts short (the airway still falling as it begins) takes
        // back what the airway, not yet below the setpoint, shows the compensation did not need,
        // and adds nothing, as the trough may be still to come: a compensation learnt once must
        // not hold every later short expiration above PEEP. Originally such a watch was dropped
        // (12.4 to 13.0 hPa at PEEP 10 on C 5, R 1, f 44, before the watch ended at the fall's
        // lowest point). No test row fails without it alone since the watch ends there (below).
        if (m_compStage == 2)
            m_compAccum = fx::clamp(int64_t(m_compAccum) + std::min(compensationStep(m_compSp), 0), 0, kCompMax);
        m_compWaiting = 0;
        m_compStage = 0;
        m_compActive = 0;
        return 0;
    }
    if (!m_compWaiting) {
        m_compWaiting = 1;
        m_compStage = 3;
        if (m_rampValue > 129) {
            m_compActive = fx::clamp(std::min(m_compAccum, f - sp - 256), 0, 32767);
            m_compStage = 1;
        }
    }
    if (m_compStage == 1) {
        if (f < sp + m_compActive + 128) {
            m_compMin = f;
            m_compSteps = 0;
            m_compStage = 2;
        }
    } else if (m_compStage == 2) {
        m_compSp = sp;
        bool end = false;
        if (m_compSteps < kCompWatchSteps) {
            // The watch ends at the lowest point of the fall, the first step the airway no longer
            // falls, and learns from it: the regulation holds the airway at the raised target
            // without rising from there, so a watch that waits for a rise learns from a late dip,
            // not from the fall. Originally only once the airway had risen 0.1 hPa from its lowest
            // point below the raised target (`f > m_compMin + 13 && f < sp + m_compActive`).
            // Guarded by tst_ventmodel "adaptivePressureHoldsSteady:C 68, R 7, PEEP 14, f 35, inverse".
            if (f >= m_compMin)
                end = true;
            else
                m_compMin = f;
            ++m_compSteps;
        } else {
            end = true;
        }
        if (end) {
            m_compActive = 0;
            m_compAccum = fx::clamp(int64_t(m_compAccum) + compensationStep(sp), 0, kCompMax);
            m_compStage = 3;
        }
    }
    return m_compActive;
}

int32_t VentRegulators::compensationStep(int32_t sp) const
{
    return fx::asr32(fx::sat16(fx::satMul(102, sp - m_compMin - 13)), 7);
}

int32_t VentRegulators::setpointCorrection(int32_t spc, int32_t pCtl, bool plateau)
{
    if (!m_corrRunning) {
        // Every activation starts from the resting ratio (o = 2458): the exhalation valve, whose
        // pilot the chamber is, then shuts at about the target and lets an airway above it out, so
        // a stiff lung's overshoot at the onset is let out, not held for most of the plateau as from
        // the chamber at the target.
        m_corrRunning = true;
        m_corrSteps = 0;
        m_corrIntegrator = kCorrIntegratorStart;
        m_fCorrSet.restartFromInput();
        m_fCorrMeas.restartFromInput();
    }
    const int32_t a = m_fCorrSet.step(spc);
    const int32_t b = m_fCorrMeas.step(pCtl);
    int32_t e = 0;
    if (std::min(a, b) > 127) {
        if (b < a) {
            const int32_t q = std::min<int32_t>(fx::sfracDiv(fx::shl32(a, 16), b, 8), 3 << 24);
            e = fx::asr32(q, 11) - 8192;
        } else {
            const int32_t q = std::min<int32_t>(fx::sfracDiv(fx::shl32(b, 16), a, 8), 3 << 24);
            e = 8192 - fx::asr32(q, 11);
        }
    }
    e = fx::clamp(e, -16384, 16384);
    if (m_corrSteps == 0)
        m_corrPrevError = e;

    const PreLookup pl = preLookup(tables::kCorrectionGainBreaks, fx::sat16(a), m_corrCache);
    const int32_t gD = interpolate(pl, tables::kCorrectionGainD);
    const int32_t gP = interpolate(pl, tables::kCorrectionGainP);
    const int32_t gI = interpolate(pl, tables::kCorrectionGainI);

    const int32_t dIn = fx::asr32(kDerivativeScale * (e - m_corrPrevError), 14);
    const int32_t d = fx::clamp(fx::asr(int64_t(fx::divQ15(int64_t(gD) * dIn)) * 15, 4), -1024, 1024);
    const int32_t p = fx::asr32(fx::divQ15(int64_t(gP) * e) * 15, 3);
    m_corrOut = fx::clamp(int64_t(p) + fx::asr32(m_corrIntegrator, 20) + 2 * d, -2047, 2048) * 8;
    // The expiration's correction never sets the chamber below the resting ratio of its target.
    // The chamber is the exhalation valve's pilot, which shuts at 1.7 times it: at the resting
    // ratio it shuts at about the target, and an airway above it opens the valve all the same,
    // where an empty pilot held the valve open until the airway had fallen to the target and shut
    // it too late. A lung below PEEP draws its flow through the chamber (followLungBelowPeep): there
    // the floor is the target itself. Originally no floor: the correction of an airway far above the
    // target pulled the chamber to 0. Guarded by tst_ventmodel "expirationHoldsPeep:IPPV PEEP 5, C 5, R 5".
    if (!plateau)
        m_corrOut = std::max(m_corrOut, m_belowPeep != BelowPeep::None ? kCorrTargetOut : kCorrRestingOut);
    if (m_corrSteps > kCorrLearnSteps) {
        const int64_t inc = int64_t(fx::asr32(fx::divQ15(int64_t(gI) * e) * 25, 4)) * kIntegratorScale;
        m_corrIntegrator = fx::clamp(int64_t(m_corrIntegrator) + inc, kCorrIntegratorMin, kCorrIntegratorMax);
    }
    m_corrSteps = fx::satInc16(m_corrSteps);
    m_corrPrevError = e;

    const int32_t g = m_corrOut >= 1 ? m_corrOut + kGainOne
                                     : fx::clamp(kInverseGainNumerator / (4096 - fx::asr32(m_corrOut, 1)), 0, 0xFFFF);
    return static_cast<int32_t>((int64_t(((g / 64) * kSetpointScale) >> 9) * spc) / 16384);
}

// A pressure breath's fed-back demand is scaled down by about 1/10 for every 2 hPa of airway
// pressure more than 1 hPa above the target (to half at most): the regulator integrates with it,
// and fed back whole it kept the valve open while a small lung behind a low resistance filled on
// past pInsp. Within 1 hPa nothing changes (scaled from the target on, a lung behind R 20 filled
// too slowly); a volume breath at its pressure limit keeps the original form. Originally fed back
// whole. Guarded by tst_ventmodel "pressurePlateauHeld:PCV 25/5, C 10, R 5" and
// "pressurePlateauHeld:PCV 40/5, C 5, R 5".
int32_t VentRegulators::supportFeedback(int32_t sp, int32_t pCtl)
{
    const int32_t over = std::max(pCtl - sp - kFeedbackBand, 0);
    return std::max(kFeedbackFull - kFeedbackPerOver * over, kFeedbackMin);
}

int32_t VentRegulators::relearnStart(int32_t levelRelearn)
{
    return std::min(levelRelearn - kRelearnLevelOffset, kRelearnLevelMax);
}

// A lung below PEEP, as while a big, slow lung fills after the start or a rise of PEEP, fills through
// its resistance from the airway held at PEEP: the valve feeds it through the chamber, which then
// stands at the target and above, and the exhalation valve, whose pilot it is, stays shut. An
// expiration that follows one whose end still fed the lung expects it below PEEP again: the
// chamber's setpoint is held at the target, and the regulation starts from the level that fed it,
// less 328 but not capped (relearnStart), and integrates from its first step, so that the valve's
// flow carries on from the inspiration's into the expiration's and follows the lung's smaller need
// as it fills. An airway that does not come down to within 4 hPa of the target in the first steps,
// or stands above it with the valve's flow stopped, shows the lung above PEEP: the expiration then
// runs the usual way, started afresh from the capped level, as does the first one after the start
// or a rise of PEEP. Originally every expiration ran that way, from the resting ratio (the chamber
// at 0.58 times PEEP), and the airway fell to the lung's pressure at each breath's end until the
// lung had filled. Guarded by tst_ventmodel
// "peepHeldWhileTheLungFills:PCV 35/19, C 95, R 48, f 50, from the start" and
// "peepHeldWhileTheLungFills:BiLevel 48/19, C 100, R 50, f 41, from the start".
void VentRegulators::followLungBelowPeep(int32_t spc, const PlantMeasurements& meas, int32_t levelRelearn)
{
    const int32_t pCtl = meas.pCtl;
    const bool atTarget = pCtl <= spc + kBelowPeepBand;
    if (m_belowPeep == BelowPeep::Expected && pCtl <= spc + kExpectedBand) {
        m_belowPeep = BelowPeep::Held;
    } else if (m_belowPeep == BelowPeep::Expected && m_corrSteps > kExpectedSteps) {
        m_belowPeep = BelowPeep::None;
        m_pressure.start(relearnStart(levelRelearn), true);
    } else if (!atTarget && meas.qMeas <= kFeedingFlow) {
        m_belowPeep = BelowPeep::None;
    }
    m_feeding = atTarget && meas.qMeas > kFeedingFlow;
}

int32_t VentRegulators::flowSetpoint(const SetpointRecord& rec, const BreathOutputs& bc)
{
    if (rec.flowRamp == 0)
        return std::min<int32_t>(bc.qTarget, 6400);
    const int32_t r = fx::clamp(rec.flowRamp, 2, 2000);
    const int32_t tFlow = rec.tFlow;
    const int32_t t = std::max(2, std::min(60000, ((tFlow * 125) >> 7) - r / 2));
    const int64_t scaled = fx::asr(int64_t(bc.qTarget) * ((int64_t(tFlow) * 34953) >> 16), 13);
    // A decelerating flow's setpoint falls below 0 at its end: scaled, not shifted.
    const int64_t v = std::min<int64_t>(scaled * 65536 / t, 0xFFFF);
    const int32_t peak = static_cast<int32_t>(std::min<int64_t>((v * 1875) >> 11, 25600));
    const int32_t rise = fx::shl32(peak / 2, 16) / r;
    const int32_t top = peak * 16384;
    const int32_t diff = top - m_flowRampState;
    m_flowRampState += diff > 0 ? std::min(diff, rise) : std::max(diff, kFlowRampFallLimit);
    return m_flowRampState >> 16;
}

const ValveRequest& VentRegulators::run(const SetpointRecord& rec, const PlantMeasurements& meas, const BreathOutputs& bc)
{
    const int32_t pCtl = meas.pCtl;
    // The demand that drove the valve in the step before (none while breath control held it).
    const int16_t previousDemand = m_req.direct ? int16_t(0) : m_req.demand;
    const bool wasDelivering = m_delivering; // the flow delivery drove the valve in the step before
    const int32_t lastPCtl = m_lastPCtl;
    m_lastPCtl = pCtl;
    m_req.on = 1;
    m_req.direct = 0;
    m_req.directNoMix = 0;
    m_req.directMix = 0;

    // 1. Pressure ramp.
    const int32_t sp = pressureRamp(rec, bc);

    // 2. Expiration compensation.
    const int32_t f = m_fComp.step(pCtl);
    const int32_t spc = sp + expirationCompensation(bc, sp, f);
    const bool waiting = bc.relearnPending != 0;
    if (waiting && spc <= kClosedSetpoint)
        m_req.demand = -16384;

    // The regulation of the expiration's target runs from the breath's end on, while breath control
    // watches the pressure fall, holds off and learns the valve offset (started afresh, as the wait
    // would start it): the chamber is the exhalation valve's pilot, and held closed it emptied while
    // the lung still held the inspiration's pressure, and the valve let the airway far below PEEP.
    // Above the target its demand keeps the valve closed; the learn ramp still drives the valve
    // while it runs, and a target at or below 0.5 hPa keeps it closed. Originally the valve was
    // requested closed in watch and hold-off, and the regulation began with the wait. Guarded by
    // tst_ventmodel "expirationHoldsPeep:PCV 25/15, C 10, R 50".
    const bool falling = (bc.checkWatch || bc.holdOff || bc.learnActive) && !bc.inspFlag && spc > kClosedSetpoint;
    if (falling && !m_falling) {
        m_corrRunning = false;
        m_corrOut = kCorrectionIdle;
        m_pressure.stop();
    }
    m_falling = falling;

    // 3. Setpoint correction.
    const bool correcting = bc.pressureRegulate || (waiting && spc > kClosedSetpoint) || falling;
    int32_t corrected = spc;
    if (correcting) {
        corrected = setpointCorrection(spc, pCtl, bc.pressureRegulate != 0);
    } else if (m_corrRunning) {
        m_corrRunning = false;
        m_corrOut = kCorrectionIdle;
    }

    // 4. Pressure regulator, started from the level it held when its phase last ended.
    // The plateau's level is taken as it stood one step before its regulation ends: the breath's
    // end reaches the regulators a step before breath control leaves the plateau, and that last
    // step, regulating the expiration's target, winds the integrator far down. Originally the level
    // at the end. Guarded by tst_ventmodel "pressurePlateauHeld:PCV 40/5, C 5, R 5".
    const int32_t level = m_pressure.level();
    const int32_t levelRegulate = m_levelRegulate.step(bc.pressureRegulate, m_levelBefore);
    m_levelBefore = level;
    const int32_t levelRelearn = m_levelRelearn.step(bc.relearnPending, level);
    if (bc.flowPause || correcting) {
        const bool expiration = !bc.pressureRegulate && !bc.flowPause;
        if (!m_pressure.active()) {
            int32_t start = 0;
            // The expiration's regulation starts while the chamber, full from the inspiration,
            // still falls to its target by its own leak with the valve shut, and its integrator
            // holds meanwhile (PressureRegulator): wound down, it kept the valve shut once the
            // chamber had reached the target, the exhalation valve's pilot emptied, and the airway
            // fell below PEEP and rose again (by 2.5 hPa at CPR PEEP 2, C 5, R 5). Originally it
            // wound down in every phase. No test row fails without it alone.
            // A plateau that begins at the pressure limit of a volume breath, with the airway held
            // within 1 hPa of pMax, starts from no more than the demand that held it there: the last
            // plateau's level may be one that kept a lung filling behind its resistance (pMax raised
            // within that breath), which given at once to a full lung bursts through the resistance
            // past pMax. Above the band the limit's demand falls to let the airway down and says
            // nothing of the level that holds it, so there the plateau's level stands. Originally
            // from the last plateau's level alone (after pMax raised from 25 to 65 within a
            // breath, 74.6 hPa at IPPV C 5, R 40). No test row fails without it alone.
            // A pressure breath's plateau, taken over from the settling with the airway no more
            // than 1 hPa above pInsp, starts likewise from no more than the settling's demand,
            // which held the chamber at the target: a level wound up while a raised pInsp filled a
            // slow lung was otherwise handed on from breath to breath and opened the valve wide.
            // Originally from the last plateau's level alone. Guarded by tst_ventmodel
            // "pressureBreathsDoNotRing:PCV 15 to 56 hPa within a plateau, C 20, R 50" and
            // "pressureBreathsDoNotRing:PCV 15 to 56 hPa within a plateau, C 20, R 35".
            const bool atTarget = pCtl <= sp + kLimitBand;
            if (bc.pressureRegulate && atTarget)
                start = std::min<int32_t>(levelRegulate, std::max<int32_t>(m_support.demand(), 0));
            else if (bc.pressureRegulate)
                start = levelRegulate;
            else if (expiration && m_feeding)
                start = levelRelearn - kRelearnLevelOffset;
            else if (expiration)
                start = relearnStart(levelRelearn);
            m_pressure.start(start, expiration);
            // The chamber, full from the breath's rise, falls to its setpoint by its own leak with
            // the valve shut (about 1 hPa a step), and the exhalation valve, its pilot, lets the
            // airway down at once to 1.7 times it. So the integrator is raised, as the chamber
            // comes down to its setpoint, to the level that held it there last: in an expiration
            // above a PEEP of 10 hPa whose start the cap took down, the level of the last one; on a
            // pressure breath's plateau at the target, the support regulator's demand. Below that
            // PEEP the level of an expiration lies under the cap unless the valve chattered in it,
            // and such a level raised the chamber far above its setpoint (tst_simventilation
            // "expirationHoldsPeep:IPPV, C 100, R 20"). Originally the integrator met the setpoint
            // at its start level, and the chamber fell several hPa below it before the valve
            // opened. Guarded by tst_ventmodel "expirationHoldsPeep:IPPV PEEP 0 to 17, C 100, R 20, f 6"
            // and "pressureBreathsDoNotRing:BiLevel 60, PEEP 3 to 12, C 20, R 20, f 14".
            if (expiration && !m_feeding && spc > kRaisedPeep && start < levelRelearn - kRelearnLevelOffset)
                m_pressure.raiseOnReach(levelRelearn);
            if (bc.pressureRegulate && !bc.holdFlag && std::abs(pCtl - sp) <= kLimitBand)
                m_pressure.raiseOnReach(m_support.demand());
            if (expiration) {
                m_belowPeep = m_feeding ? BelowPeep::Expected : BelowPeep::None;
                if (m_feeding)
                    m_pressure.integrateAtOnce();
            }
        }
        if (expiration)
            followLungBelowPeep(spc, meas, levelRelearn);
        // At the pressure limit of a volume breath the valve gives no flow while the airway stands
        // more than 1 hPa above pMax, and the regulator's error then never asks for more: wound up
        // while the chamber rose past the airway, correction and regulator carried a small lung
        // behind a low resistance past the limit (43.4 hPa at S-IPPV C 5, R 5, pMax 39). Originally
        // the plateau's regulation ran as in a pressure breath. No test row fails without it alone.
        // That holds only while the chamber stands above the level at which the exhalation valve,
        // whose pilot it is, shuts at pMax: below it the regulation raises the chamber to that
        // level and no further, so the valve lets out only what stands above pMax and a stiff lung
        // is not let down below the limit (60.0 hPa at the inspiration's end at IPPV C 1, R 1, pMax
        // 65). Originally the valve stayed shut as long as the airway stood above pMax. No test row
        // fails without it alone.
        const bool overLimit = bc.pressureRegulate && bc.holdFlag && pCtl > sp + kLimitBand;
        const int32_t closing = fx::asr32(sp * tables::kExhClosingShare, 15);
        int32_t input = bc.flowPause ? spc : corrected;
        if (overLimit)
            input = std::min<int32_t>(input, std::max<int32_t>(meas.pChHalf, closing));
        m_req.demand = m_pressure.step(input, meas.pChHalf);
        if (overLimit && meas.pChHalf > closing)
            m_req.demand = std::min<int16_t>(m_req.demand, PressureRegulator::kShutDemand);
    } else {
        m_pressure.stop();
    }

    // 5. Flow regulator.
    if (bc.flowActive) {
        if (!m_delivering) {
            m_delivering = true;
            m_flow.beginDelivery(rec.prvc != 0, rec.flowVt);
        }
        const int32_t q = flowSetpoint(rec, bc);
        m_req.demand = q != 0 ? m_flow.step(q, meas.qMeas) : -32768;
    } else {
        m_delivering = false;
    }

    // 6. Support regulator.
    if (bc.pressureActive) {
        if (!m_supportRunning) {
            // The fed-back demand is the previous step's, whichever regulator gave it, so that the
            // pressure limit taking over from the flow delivery does not shut the open valve.
            // Originally the regulator's own, 0 on entry. Guarded by tst_ventmodel
            // "fullFlowHeldAtTheLimit:IPPV C 10, R 20, pMax 56".
            m_supportRunning = true;
            m_support.reset(previousDemand, wasDelivering, lastPCtl);
        }
        m_req.demand = m_support.step(sp, pCtl, bc.holdFlag ? kFeedbackFull : supportFeedback(sp, pCtl));
    } else {
        m_supportRunning = false;
    }

    // 7. Overrides of breath control: valve closed while it watches (unless the pressure falls to a
    // target held by regulation, above), the learn ramp while it learns.
    if (bc.startActive || ((bc.checkWatch || bc.holdOff) && !falling) || bc.pressureHold) {
        m_req.direct = 1;
        m_req.directNoMix = 0;
        m_req.directMix = 0;
    }
    if (bc.learnActive) {
        m_req.direct = 1;
        m_req.directNoMix = 0;
        m_req.directMix = bc.learnRamp;
    }

    // 8. The mix factor of the setpoint record.
    m_req.factor = rec.mixFactor;
    return m_req;
}

} // namespace corvex::model
