#include "sim/model/VentRegulators.h"

#include "sim/model/FixedPoint.h"

#include <algorithm>
#include <cstdlib>

namespace corvex::model {

namespace {
// The setpoint's bound (1/256 hPa, halved after): 70 hPa, above the highest pMax the device
// accepts (65 hPa). Originally 15360, 60 hPa: a volume breath limited at a pMax above 60 was held
// at 60 while the lung, filled to pMax at the onset, stayed there without flow. The support
// regulator then saw the airway above its target, took its demand back, and the chamber fell
// until the exhalation valve, whose pilot it is, opened: the airway fell by 4 to 5 hPa and rose
// again (pMax 65, C 1, R 20: 55.4 to 60.9 hPa on the plateau).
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
// never above the level a fresh regulator starts from. A level wound up while the valve chattered
// (an expiration that began with the lung below PEEP, or right after a relearn of the valve
// offset) otherwise reopened the valve about 100 ms into the next expiration: the command jumped
// to about 8800, the chamber to 100 hPa, and the airway pressure by 2 to 12 hPa for a few ms. Up
// to a PEEP of about 10 hPa the level that held it lies below 328, so the cap leaves the usual
// start alone; above, the integrator makes up the difference within a few steps.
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
        // A watch that the next breath cuts short takes back what the airway, not yet below the
        // setpoint, shows the compensation did not need; it adds nothing, as the trough may be
        // still to come. Originally such a watch was dropped: where the expiration ends within
        // the watch's 500 ms, a compensation learnt once was never taken back, and every later
        // expiration held the airway above PEEP by that much, with the chamber, the exhalation
        // valve's pilot, regulated to the compensated setpoint. It is learnt from a lung still
        // below PEEP as the airway comes up to it after the start or a rise of PEEP (C 100, R 5,
        // PEEP 11 at f 44: 2 hPa in the first breath; PEEP 1 to 10 within a watch, C 5, R 1: 2 hPa
        // more); a small lung behind a low resistance then held 12.4 to 13.0 hPa at PEEP 10 (PCV,
        // S-IPPV, f 44), now 9.8. Since the watch ends at the fall's lowest point (below), it
        // ends within such an expiration too and takes the compensation back itself; a watch is
        // now cut short only where the airway still falls as the next breath begins, and there
        // this takes back what the fall shows.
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
            // falls, and learns from it. Originally only once the airway had risen 0.1 hPa from
            // its lowest point below the raised target (`f > m_compMin + 13 && f < sp +
            // m_compActive`). The regulation holds the airway at the raised target without such a
            // rise: the raise stood to the end of the watch, 500 ms, all of a short expiration,
            // and the watch learnt from a dip late in the expiration, not from the fall. The raise
            // so learnt grew in the expirations that did not apply it and held the airway above
            // PEEP in those that learn the valve offset again, whose wait begins while the airway
            // still falls: a lung that a short expiration leaves above PEEP then stayed fuller,
            // and the next pressure-regulated breath gave less than vt (PRVC C 68, R 7, vt 189,
            // f 35, PEEP 14: the airway at 15.5 hPa for most of the expiration, 142 ml in the next
            // breath; now 14.0 hPa and 189 ml).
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
        // pilot the chamber is, then shuts at about the target and lets an airway above it out. A
        // start from the chamber at the target kept the valve shut up to 1.7 times the target, so
        // a stiff lung's overshoot at onset stayed for most of the plateau (pInsp 20, C 10, R 5: 22.3
        // hPa for 0.7 s); the sag that once followed the resting ratio is gone with the valve now
        // shutting at its closing pressure.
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
    // ratio it shuts at about the target, and an airway above it opens the valve all the same.
    // Originally the correction of an airway far above the target pulled the chamber to 0, the
    // valve stayed fully open until the airway reached the target, and the pilot, refilled only
    // then, shut it too late: a small lung behind a low resistance, filled far above PEEP, drained
    // the airway to 2 hPa at PEEP 5 (C 5, R 5), which then rose back to the lung's pressure.
    // A lung below PEEP draws its flow through the chamber (followLungBelowPeep): there the floor is
    // the target itself.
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
// pressure more than 1 hPa above the target (to half at most). Originally it was fed back whole:
// the regulator integrates with it, and once the airway had reached the target it kept the valve
// open for another 150 ms while a small lung behind a low resistance went on filling, 3.4 hPa
// above pInsp 30 at C 10, R 5 and 4.2 above pInsp 40 at C 5, R 5. The exhalation valve, whose
// pilot the full chamber then is, stays shut, so the excess stayed until the plateau's regulation
// let it out about 300 ms after the onset. Scaled from the target on, a lung behind R 20 filled
// too slowly to reach pInsp in a short inspiration; within 1 hPa nothing changes. A volume breath
// at its pressure limit keeps the original form.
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
// as it fills. Originally every expiration started from the resting ratio, the chamber's setpoint
// at 0.58 times PEEP, and from the capped level: the valve shut at the breath's end, the airway
// fell to the lung's pressure within 4 ms and rose back to PEEP only as the correction and the
// regulator wound up over 300 to 800 ms, in every expiration until the lung had filled (PEEP 19,
// C 95, R 48, PCV 35 at f 50: the fourth expiration from 10.9 hPa; BiLevel 48 at f 41, C 100, R 50:
// from 14.6; now 18.9 and 19.0). An airway that does not come down to within 4 hPa of the target in
// the first steps, or stands above it with the valve's flow stopped, shows the lung above PEEP: the
// expiration then runs as before, started afresh from the capped level. The first expiration after
// the start or a rise of PEEP has no such end before it and runs as before.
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

    // The pressure falls at the breath's end while breath control watches it, holds off and learns
    // the valve offset. The chamber is the exhalation valve's pilot: held closed there, it emptied
    // within about 60 ms and the valve opened fully while the lung still held the inspiration's
    // pressure, so behind a resistance the airway fell far below PEEP (to 5 hPa at PEEP 15, C 10,
    // R 50) and rose back only once the regulation had filled the pilot again. Originally the valve
    // was requested closed in watch and hold-off, the learn ramp drove it in learning, and the
    // regulation started with the wait that follows. Now the regulation of the expiration's target
    // runs from the watch on (started afresh, as the wait started it): above the target its demand
    // keeps the valve closed as before, and it holds the pilot where the airway stays at PEEP. The
    // learn ramp still drives the valve while it runs. A target at or below 0.5 hPa keeps the
    // valve closed as before.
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
    // The plateau's level is taken as it stood one step before its regulation ends. Originally the
    // level at the end: the breath's end reaches the regulators a step before breath control leaves
    // the plateau, so that last step regulated the expiration's target, and its integrator fell by
    // up to 500 (from 530 to 47 at pInsp 40). The next plateau started from there, the chamber fell
    // far below its resting ratio, and the exhalation valve let the airway down by 5 hPa (pInsp 40,
    // C 5, R 20) before the integrator had climbed back.
    const int32_t level = m_pressure.level();
    const int32_t levelRegulate = m_levelRegulate.step(bc.pressureRegulate, m_levelBefore);
    m_levelBefore = level;
    const int32_t levelRelearn = m_levelRelearn.step(bc.relearnPending, level);
    if (bc.flowPause || correcting) {
        const bool expiration = !bc.pressureRegulate && !bc.flowPause;
        if (!m_pressure.active()) {
            int32_t start = 0;
            // The expiration's regulation starts while the chamber, full from the inspiration,
            // still falls to its target by its own leak with the valve shut. Its integrator wound
            // down over those 50 to 100 ms to about -1600 (originally it did so in every phase):
            // once the chamber reached the target the valve stayed shut until the integrator had
            // climbed back, the chamber emptied, and with it the exhalation valve's pilot. The
            // valve opened wide and let the airway fall below PEEP, then shut and let it rise
            // again (by 2.5 hPa at PEEP 2, C 5, R 5; by 3.9 hPa at PEEP 15, C 64, R 50 after the
            // valve offset was learnt). So it holds while the valve is shut.
            // A plateau that begins at the pressure limit of a volume breath, with the airway held
            // within 1 hPa of pMax, starts from no more than the demand that held it there.
            // Originally from the last plateau's level alone: a breath that ended below a pMax
            // raised within it leaves the level that kept a lung still filling behind its
            // resistance, and where the next breath was held at the new pMax with the lung full,
            // the first step gave that level to the valve, one burst through the resistance 8 to 10
            // hPa past pMax (IPPV C 5, R 40, pMax 25 to 65: 74.6 hPa, now 66.8; C 3, R 30: 70.6,
            // now 67.0). Above the band the limit's demand is falling to let the airway down and
            // says nothing of the level that holds it: a stiff lung, filled past pMax within a few
            // ms, would lose its pilot and be let down below pMax (IPPV C 2, R 1, pMax 45: 41.4
            // hPa at the end of the inspiration), so there the plateau's level stands.
            // A pressure breath's plateau, taken over from the settling with the airway no more
            // than 1 hPa above pInsp, starts likewise from no more than the settling's demand,
            // which held the chamber at the target. Originally only at the pressure limit; a
            // pressure breath's plateau started from the last one's level alone. A plateau whose
            // pInsp was raised within it wound that level up to its top while the lung filled,
            // and where a slow lung kept the later breaths settling late, the plateau's regulation
            // began from the top and, at R 50 begun in the last steps of the inspiration, handed
            // it on from breath to breath: the valve opened wide, and the airway jumped to the
            // exhalation valve's closing pressure above pMax and back (PCV 15 to 56 hPa, pMax 64,
            // C 20: at R 50 65.0 hPa in alternate steps over the last 10 ms of the inspiration, at
            // R 35 65.0 as the plateau began; now 56.0 at most).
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
            // the valve shut, about 1 hPa in a step. The chamber is the exhalation valve's pilot,
            // and the valve lets the airway down at once to 1.7 times it. The regulator's integrator
            // is raised, as the chamber comes down to its setpoint, to the level that held it
            // there last: in an expiration above a PEEP of 10 hPa whose start the cap took down,
            // the level that held the last one; on a pressure breath's plateau with the airway at
            // the target, the support regulator's demand that held it there. Below, the level
            // that held an expiration lies under the cap unless the valve chattered in it, and
            // such a level raised the chamber far above its setpoint (1.2 hPa of re-rise at PEEP
            // 5, C 100, R 20, after the first breath had left the lung below PEEP).
            // Originally the integrator met the setpoint at its start level: the valve stayed shut
            // until the integrator had climbed past the valve's opening, and the chamber fell
            // several hPa below its setpoint. The airway followed the pilot down and rose again
            // (IPPV C 100, R 20, PEEP 17 after long ventilation at PEEP 0, on the breath the valve
            // offset is relearnt: 3.4 hPa, now 1.5; BiLevel C 20, R 20, PEEP 12 at 60: the chamber
            // at 24.7 against 35 and the airway by 5 hPa in the plateau, now 34.8 and 0.1).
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
        // more than 1 hPa above pMax, and the regulator's error then never asks for more (so its
        // integrator does not wind up while the valve is held shut). Originally the plateau's
        // regulation ran on as in a pressure breath: where the plateau began well below pMax (the
        // exhalation valve let a small lung down while breath control watched), correction and
        // regulator wound up over the 300 to 500 ms the chamber took to rise past the airway, and
        // then carried a small lung behind a low resistance, which follows the chamber within a
        // few ms, past the limit (S-IPPV C 5, R 5, pMax 39: 43.4 hPa, now 40.7; IPPV C 5, R 5,
        // pMax 60: 65.8, now 62.0).
        // That holds only while the chamber stands above the level at which the exhalation valve,
        // whose pilot it is, shuts at pMax: below it the regulation raises the chamber to that
        // level and no further, and the exhalation valve lets out only what stands above pMax.
        // Originally the valve stayed shut as long as the airway stood above pMax: a stiff lung,
        // filled past it within a few ms, kept the valve shut while the chamber emptied, and the
        // exhalation valve let the lung down below pMax once the pilot had followed (IPPV C 1, R 1,
        // pMax 65: 60.0 hPa at the end of the inspiration, now 64.3).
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
            // The fed-back demand is the previous step's, whichever regulator gave it. Originally
            // the regulator's own, 0 on entry: when the pressure limit took over from the flow
            // delivery, the valve fell from fully open to closed and the airway pressure by up to
            // 20 hPa before the regulator had built its demand up again.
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
