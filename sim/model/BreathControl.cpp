#include "sim/model/BreathControl.h"

#include "sim/model/Blocks.h"
#include "sim/model/ModelMode.h"
#include "sim/model/FixedPoint.h"
#include "sim/model/OffsetSearch.h"
#include "sim/model/ValveDrive.h"

#include <algorithm>
#include <cstdlib>

namespace corvex::model {

namespace {
constexpr int kTick = 0;
constexpr int kEventInspStart = 1;
constexpr int kEventTrigger = 2;
constexpr int kEventEndTrigger = 3;
constexpr int kEventRelearn = 4;

constexpr uint32_t kStartTicks = 100;      // 200 ms of closed valve before the first breath
constexpr uint16_t kSpontMaxTicks = 2002;  // 4 s
constexpr uint32_t kCheckDoneTicks = 117;
constexpr uint32_t kCheckSettleTicks = 16;
constexpr uint32_t kSettleMinTicks = 40;
constexpr int16_t kSettleFlow = 28;
// At a volume breath's onset the chamber fills with the orifice shut: by more than 4 hPa (in 1/256 hPa)
// in a 2 ms step while the valve's flow is still below 512 (about 0.25 l/s). Once the orifice passes
// flow the chamber follows the lung and the flow's rise, by 1 to 2 hPa a step behind R 50; a faster
// rise at a larger flow is the orifice's steep drop near the valve's full flow.
constexpr int32_t kFillRise = 1024;
constexpr int16_t kFillFlow = 512;
constexpr uint16_t kLockout = 15000;       // 30 s
constexpr uint16_t kLockoutInhalation = 60000;
constexpr int16_t kLowPressure = 512;      // 4 hPa in 1/128 hPa
constexpr int32_t kFlowBaseMax = 3200;
constexpr int32_t kFlowBaseStep = 64;
constexpr int32_t kAdaptBand = 768;        // 3 hPa
constexpr int32_t kAdaptMargin = 1280;     // 5 hPa
constexpr uint32_t kNoTriggerFraction = 52429;        // 0.8 in Q16: a later end trigger ends the breath
constexpr uint32_t kTriggerWindowFraction = 32768 - 6554; // 0.8 in Q15 of the expiration
constexpr uint16_t kMinFlowTime = 102;     // 100 ms in 1/1024 s
constexpr int32_t kPauseTargetGain = 13107; // 1.6 in Q13: 0.8 of pCtl, from 1/128 to 1/256 hPa
using tables::kLimitLookAhead;
constexpr int32_t kWatchThreshold = 75;    // 0.59 in Q7 of the chamber pressure
constexpr int32_t kWatchLevel = 39;        // 0.30 in Q7 of the pressure above the target
constexpr int32_t kPressureMargin = -127;  // 0.5 hPa in 1/256 hPa
constexpr int32_t kFlowMargin = 128;       // flow units of qTarget
constexpr uint16_t kInspTriggerTicks = 10; // 20 ms
constexpr uint16_t kInhalationFlowTicks = 39; // 80 ms
constexpr uint16_t kHoldOffTicks = 46;     // hold-off after the CHECK watch, less the watch's time
// Time conversions: 128 ms are 131 units of 1/1024 s and 64 ticks of 2 ms.
constexpr int32_t kBlock1024 = 131;
constexpr int32_t kBlockTicks = 64;
// Learning the valve offset: a rise of flow or pressure, or the ramp past the offset, stops it.
constexpr int32_t kLearnFlowRise = 128;
constexpr int32_t kLearnPressureRise = 154; // 1.2 hPa in 1/128 hPa
constexpr int32_t kLearnRampReach = 132;    // 1/32 command units above the offset
constexpr int32_t kLearnRampMax = 11200;
constexpr int32_t kLearnRampStart = 128;
// The adaptive pressure's step: half of what the last breath's compliance asks for (a lung that
// does not empty answers a step with more than its compliance at first); the volume a step of at
// least 0.5 hPa brought, where that is more, though no less than a quarter of the compliance's;
// nothing judged from less than 1/64 of vt.
constexpr int32_t kAdaptComplianceShare = 2;
constexpr int32_t kAdaptSlopeStep = 128;
constexpr int64_t kAdaptSlopeShare = 2;
constexpr int32_t kAdaptRatioMin = fx::kQ22One / 64;

} // namespace

void BreathControl::reset()
{
    *this = BreathControl{};
}

uint8_t BreathControl::controlState() const
{
    uint8_t sub = 0;
    if (m_ctl == Check)
        sub = m_check;
    else if (m_ctl == Flow)
        sub = m_flowState;
    else if (m_ctl == Pressure)
        sub = m_press;
    return static_cast<uint8_t>(m_ctl * 10 + sub);
}

bool BreathControl::mandatoryMode() const
{
    const ModelMode m = modelMode(m_rec->mode);
    return isMandatory(m) || (m == ModelMode::Prvc && !m_prvcRegulated);
}

bool BreathControl::inhalation() const
{
    return modelMode(m_rec->mode) == ModelMode::Inhalation;
}

void BreathControl::run(const SetpointRecord& rec, const PlantMeasurements& meas, int16_t& valveOffset,
                        uint8_t trigger, uint8_t endTrigger, uint8_t restartRequest)
{
    m_rec = &rec;
    m_meas = meas;
    m_offset = &valveOffset;
    m_tInspNoTrig = static_cast<uint16_t>((uint32_t(rec.tInsp) * kNoTriggerFraction) >> 16);
    m_tExpTrig = static_cast<uint16_t>((kTriggerWindowFraction * rec.tExp) >> 15);
    m_tFlowMin = std::max<uint16_t>(rec.tFlow, kMinFlowTime);
    m_vt150 = static_cast<uint16_t>(std::min<uint32_t>(uint32_t(rec.vt) * 3 / 2, 0xFFFF));

    // Volume-controlled breaths of the other modes do not count towards PRVC's start: they end at
    // their peak, not at the plateau the adaptation starts from. The breaths of the pressure modes
    // still count: they end at their plateau. Originally they all counted. Guarded by tst_ventmodel
    // "adaptivePressureStartsFromThePlateau:IPPV, PRVC at a breath's end" and
    // "adaptivePressureStartsFromThePlateau:IPPV, PRVC 60 ms into a breath".
    if (restartRequest || modelMode(rec.mode) != ModelMode::Prvc) {
        if (m_prvcRegulated || isMandatory(modelMode(rec.mode)))
            m_prvcBreaths = 0;
        m_prvcRegulated = false;
    }

    if (!m_entered) {
        enter();
    } else {
        m_ticks = m_ticks == 0xFFFFFFFFu ? m_ticks : m_ticks + 1;
        m_ticks16 = fx::satInc16(m_ticks16);
        if (m_inspStartTicks < 15)
            ++m_inspStartTicks;
        event(kTick);
        if (trigger && !m_prevTrigger)
            event(kEventTrigger);
        if (endTrigger && !m_prevEndTrigger)
            event(kEventEndTrigger);
    }
    m_prevTrigger = trigger;
    m_prevEndTrigger = endTrigger;
    m_out.suspended = m_ctl == Start || (m_ctl == Check && (m_check == CheckWatch || m_check == CheckHoldOff));
    m_out.spontaneous = m_expState == ExpSpont;
}

void BreathControl::enter()
{
    m_entered = 1;
    m_ctl = Start;
    m_ticks = 0;
    m_out.startActive = 1;
    if (m_rec->tInsp != 0) {
        m_phase = Inspiration;
        m_inspState = InspBreath;
        m_out.subTicks = 0;
        m_out.inspFlag = 1;
        m_breathKind = Scheduled;
        m_out.mandatoryInsp = 1;
    } else {
        m_phase = Expiration;
        m_expState = ExpWait;
        m_expTicks = 0;
        m_out.pTarget = m_rec->peep;
        m_out.inspFlag = 0;
    }
    m_prvcRegulated = false;
    m_prvcBreaths = 0;
}

void BreathControl::event(int ev)
{
    breathControl(ev);
    relearnLockout(ev);
    breathTiming(ev);
    adaptivePressure(ev);
}

// ---- breath timing ----

void BreathControl::startInspiration(bool raiseEvent1)
{
    if (raiseEvent1)
        breathControl(kEventInspStart);
    else
        m_inspStartTicks = 0;
    m_phase = Inspiration;
    m_expState = ExpNone;
    m_inspTicks = 0;
    if (m_inspState != InspBreath) {
        m_inspState = InspBreath;
        m_out.subTicks = 0;
        m_out.inspFlag = 1;
    }
    m_breathKind = Scheduled;
    m_out.mandatoryInsp = 1;
}

void BreathControl::endInspiration()
{
    m_inspState = InspNone;
    m_breathKind = NoBreath;
    m_out.mandatoryInsp = 0;
    m_phase = Expiration;
    m_expTicks = 0;
    if (m_expState != ExpWait) {
        m_expState = ExpWait;
        m_out.inspFlag = 0;
        m_out.expSinceBreath = 0;
        m_out.pTarget = m_rec->peep;
    }
}

void BreathControl::startBreathNow()
{
    m_inspState = InspBreath;
    m_out.subTicks = 0;
    m_out.inspFlag = 1;
    m_breathKind = Triggered;
}

void BreathControl::breathTiming(int ev)
{
    if (m_phase == Expiration)
        expirationTiming(ev);
    else if (m_phase == Inspiration)
        inspirationTiming(ev);
}

void BreathControl::expirationTiming(int ev)
{
    const ModelMode mode = modelMode(m_rec->mode);
    const uint16_t tInsp = m_rec->tInsp;
    const uint16_t tExp = m_rec->tExp;
    if (ev == kTick && fx::ticksReached(m_expTicks, tExp) && tInsp != 0) {
        startInspiration(true);
        return;
    }
    bool started = false;
    if (m_expState == ExpWait) {
        if (ev == kTick) {
            m_out.pTarget = m_rec->peep;
            m_out.expSinceBreath = fx::satInc16(m_out.expSinceBreath);
        } else if (ev == kEventTrigger) {
            if (triggerStartsMandatory(mode) && tInsp != 0) {
                startInspiration(false);
                started = true;
            } else if (!fx::ticksReached(m_expTicks, m_tExpTrig) || tInsp == 0) {
                if (mode != ModelMode::Apcv) {
                    m_expState = ExpSpont;
                    m_out.subTicks = 0;
                    m_out.inspFlag = 1;
                } else {
                    m_out.pTarget = m_rec->peep;
                }
            } else {
                const int32_t remaining = (int32_t(tExp) / kBlock1024 - int32_t(m_expTicks) / kBlockTicks) * kBlockTicks;
                startInspiration(false);
                started = true;
                m_carry = mode != ModelMode::Apcv ? fx::u16(remaining) : 0;
            }
        }
    } else if (m_expState == ExpSpont) {
        if (ev == kTick && m_out.subTicks < kSpontMaxTicks)
            m_out.subTicks = static_cast<uint16_t>(m_out.subTicks + 1);
        if ((ev == kTick && m_out.subTicks >= kSpontMaxTicks) || ev == kEventEndTrigger) {
            m_expState = ExpWait;
            m_out.inspFlag = 0;
            m_out.expSinceBreath = 0;
            m_out.pTarget = m_rec->peep;
        }
    }
    if (ev == kTick && !started && m_phase == Expiration) {
        if (m_carry != 0)
            --m_carry;
        else
            m_expTicks = fx::satInc16(m_expTicks);
    }
}

void BreathControl::inspirationTiming(int ev)
{
    const ModelMode mode = modelMode(m_rec->mode);
    const uint16_t tInsp = m_rec->tInsp;
    const uint16_t tExp = m_rec->tExp;
    const bool prvcRegulated = mode == ModelMode::Prvc && m_prvcRegulated;
    const bool holdMode = isSpontaneous(mode) || prvcRegulated;
    if (ev == kTick) {
        if (fx::ticksReached(m_inspTicks, tInsp) && tExp != 0) {
            endInspiration();
            return;
        }
        if (prvcRegulated)
            m_adaptPeak = std::max(m_adaptPeak, m_meas.pCtl);
        if (prvcRegulated && m_inspStartTicks >= kInspTriggerTicks && m_volumeMeasure.estimate(m_rec->peep) > m_vt150) {
            const int32_t carry = (int32_t(tInsp) / kBlock1024 + int32_t(m_carry) / kBlockTicks - int32_t(m_inspTicks) / kBlockTicks) * kBlockTicks;
            endInspiration();
            m_carry = fx::u16(carry);
            m_prvcCut = 1;
            return;
        }
        m_inspTicks = fx::satInc16(m_inspTicks);
        if (m_inspState == InspBreath) {
            m_out.subTicks = fx::satInc16(m_out.subTicks);
            if (m_breathKind == Triggered && m_out.subTicks >= kSpontMaxTicks && holdMode) {
                m_inspState = InspHold;
                m_out.inspFlag = 0;
            }
        } else if (m_inspState == InspHold) {
            if (isSpontaneous(mode) || mode == ModelMode::Prvc)
                m_out.expSinceBreath = fx::satInc16(m_out.expSinceBreath);
            else
                startBreathNow();
        }
    } else if (ev == kEventEndTrigger && m_inspState == InspBreath) {
        const bool late = fx::ticksReached(m_inspTicks, m_tInspNoTrig) && tExp != 0;
        if (late && !ignoresEndTrigger(mode)) {
            endInspiration();
        } else if (holdMode) {
            m_inspState = InspHold;
            m_out.inspFlag = 0;
            m_out.mandatoryInsp = 0;
            m_out.expSinceBreath = 0;
        }
    } else if (ev == kEventTrigger && m_inspState == InspHold && holdMode) {
        startBreathNow();
    }
}

// ---- breath control ----

void BreathControl::leaveCtl()
{
    m_out.startActive = 0;
    m_out.flowActive = 0;
    m_out.flowPause = 0;
    m_out.pressureActive = 0;
    m_out.pressureHold = 0;
    m_out.pressureRegulate = 0;
    m_out.checkWatch = 0;
    m_out.holdOff = 0;
    m_out.learnActive = 0;
    m_out.relearnPending = 0;
    m_flowState = FlowNone;
    m_press = PressNone;
    m_check = CheckNone;
}

void BreathControl::enterFlow()
{
    leaveCtl();
    m_ctl = Flow;
    flowSetpointInit();
    m_flowState = FlowDelivery;
    m_out.flowActive = 1;
    m_out.pTarget = static_cast<int16_t>(2 * m_meas.pCtl);
    m_flowPrevPCtl = m_meas.pCtl;
    m_flowPrevPCh = m_meas.pChHalf;
}

void BreathControl::toFlowPause()
{
    m_flowState = FlowPause;
    m_out.flowActive = 0;
    m_out.flowPause = 1;
    m_out.pTarget = static_cast<int16_t>((int32_t(m_meas.pCtl) * kPauseTargetGain) >> 13);
}

void BreathControl::enterPressure()
{
    if (m_ctl != Pressure) {
        leaveCtl();
        m_ctl = Pressure;
    }
    if (m_press != PressSettle) {
        m_out.pressureHold = 0;
        m_out.pressureRegulate = 0;
        m_ticks = 0;
        m_ticks16 = 0;
        m_press = PressSettle;
        m_out.pressureActive = 1;
        if (modelMode(m_rec->mode) == ModelMode::Prvc)
            prvcInspirationStart();
        targetRule();
    }
    m_prvcReset = 0; // the pressure-entry part clears the adaptive part's reset flag
}

// A lung that already stands above the pressure limit when the delivery begins (pMax lowered while
// a big, slow lung still holds more) takes no flow: the limit holds it from the onset, by the
// pressure regulation that keeps the chamber at the level where the exhalation valve, whose pilot
// it is, lets the airway above pMax out. Met only once the airway has climbed with the pilot into
// it, the limit finds the chamber at the lung's pressure, falling by its leak alone. The onset shows
// the lung: the chamber fills fast only while the orifice passes nothing, below the lung's pressure.
// The fill passes the lung within a step, and the chamber stands still a step later, 4 to 5 hPa
// above it: so a lung above the limit shows as a chamber that stood past pMax a step before and
// still fills fast, not as one within a step's fill below pMax. Originally the delivery ran on
// until the airway met the limit; no test row fails without that alone. The step before: at first
// the chamber's first fast fill past pMax was taken for such a lung. Guarded by tst_ventmodel
// "pressureBreathsDoNotRing:IPPV 1700 ml, f 35, PEEP 19, pMax 30, C 90, R 50".
bool BreathControl::lungAboveLimit() const
{
    const int32_t chamber = 2 * int32_t(m_meas.pChHalf);
    const int32_t before = 2 * int32_t(m_flowPrevPCh);
    return before > m_rec->pInsp && chamber - before > kFillRise && m_meas.qMeas < kFillFlow;
}

// At the pressure limit of a volume breath, once the valve gives no more flow while the airway
// stands above pMax, the lung holds the limit by itself: the pressure regulation takes over at
// once and keeps the chamber where the exhalation valve, whose pilot it is, lets out only what
// stands above pMax, where the settling's regulator would go on closing the valve on a stiff lung
// filled past pMax until the emptied pilot let it down far below the limit. Originally the
// settling ran on for its 80 ms and the watch after it held the valve shut. Guarded by
// tst_ventmodel "stiffLungHeldAtTheLimit:IPPV C 1, R 5, vt 300, pMax 65".
bool BreathControl::lungHoldsLimit(int16_t pCtl) const
{
    return m_out.holdFlag && m_meas.qMeas <= kSettleFlow && 2 * int32_t(pCtl) > m_out.pTarget;
}

void BreathControl::enterPressureRegulation()
{
    enterPressure();
    m_out.pressureActive = 0;
    toPressureRegulate();
}

void BreathControl::toPressureRegulate()
{
    m_out.pressureHold = 0;
    m_press = PressRegulate;
    m_out.pressureRegulate = 1;
}

void BreathControl::enterCheck()
{
    leaveCtl();
    m_ctl = Check;
    m_check = CheckWatch;
    m_out.checkWatch = 1;
    m_ticks = 0;
    m_out.checkDone = 0;
    m_reference = m_meas.pChHalf;
    m_threshold = static_cast<int16_t>((int32_t(m_meas.pChHalf) * kWatchThreshold) >> 7);
    m_second = 0;
}

void BreathControl::targetRule()
{
    if (m_phase == Expiration) {
        if (m_expState == ExpSpont)
            m_out.pTarget = fx::wrap16(int32_t(m_rec->peep) + m_rec->pAsb);
    } else if (modelMode(m_rec->mode) == ModelMode::Prvc && m_prvcRegulated) {
        m_out.pTarget = m_prvcReset ? fx::wrap16(m_pAdapt >> 15) : m_prevAdaptP;
    } else if (mandatoryMode() && !m_out.holdFlag) {
        // A pressure breath that runs on into a volume mode keeps its target (never above the new
        // pInsp, which a volume mode sets to pMax): stepped from the breath's plateau to pMax, the
        // regulation overshot it. In a volume mode only the pressure limit, which sets the hold
        // flag, enters the pressure regulation for pMax. Originally pInsp at once. No test row
        // fails without it alone.
        m_out.pTarget = std::min(m_out.pTarget, m_rec->pInsp);
    } else {
        m_out.pTarget = m_rec->pInsp;
    }
}

void BreathControl::learnStep(int16_t& valveOffset)
{
    const bool flowRose = int32_t(m_meas.qMeas) * 4 > int32_t(m_learnFlow) * 4 + kLearnFlowRise;
    const bool pressureRose = m_meas.pChHalf > m_learnPressure + kLearnPressureRise;
    if ((m_learnRamp >> 5) < valveOffset + kLearnRampReach && !flowRose && !pressureRose) {
        m_learnRamp += OffsetSearch::kRampStep;
        m_out.learnRamp = static_cast<int16_t>(m_learnRamp);
        return;
    }
    valveOffset = static_cast<int16_t>(fx::asr(m_learnRamp - ValveDrive::kOffsetCommandBase, 5));
    m_learnRamp = fx::clamp(m_learnRamp, ValveDrive::kOffsetCommandBase, kLearnRampMax);
    m_out.learnRamp = static_cast<int16_t>(m_learnRamp);
    m_out.learnActive = 0;
    m_out.relearnPending = 1;
    m_check = CheckWait;
}

bool BreathControl::breathEnded() const
{
    return (m_phase == Expiration && m_expState == ExpWait) || (m_phase == Inspiration && m_inspState == InspHold);
}

void BreathControl::breathControl(int ev)
{
    switch (m_ctl) {
    case Start:
        startControl(ev);
        break;
    case Flow:
        if (ev == kTick)
            flowControl();
        break;
    case Pressure:
        pressureControl(ev);
        break;
    case Check:
        if (ev == kTick)
            checkControl();
        break;
    default:
        break;
    }
}

// START: the valve stays closed for a while, then the first breath begins.
void BreathControl::startControl(int ev)
{
    if (ev == kTick && m_ticks >= kStartTicks) {
        if (m_phase == Inspiration && (mandatoryMode() || inhalation()))
            enterFlow();
        else
            enterPressure();
    }
}

// FLOW: deliver the volume at the flow setpoint, then pause; the pressure limit hands over to PRESSURE.
void BreathControl::flowControl()
{
    const int16_t pCtl = m_meas.pCtl;
    if (breathEnded()) {
        flowAdapt();
        m_out.holdFlag = 0;
        enterCheck();
    } else if (m_flowState == FlowDelivery) {
        const bool inFlowTime = !fx::ticksReached(m_out.subTicks, m_tFlowMin) || m_tFlowMin >= m_rec->tInsp || inhalation();
        if (inFlowTime) {
            // The pressure limit ends the delivery whenever it is reached: a flow that overshoots
            // at the onset is what drives the airway past pMax behind a resistance. Originally not
            // within the first tenth of the flow time (at least 100 ms) while the measured flow
            // exceeded the setpoint by more than 128 (`earlyOvershoot`). No test row fails without
            // it alone.
            // The limit is reached where the airway will be once the valve answers: at its last
            // rise over the next two steps, as the limit sees the airway up to a step late and the
            // valve's flow follows the demand a step later still. A slow rise meets the limit as it
            // stands; one of several hPa a step (the exhalation valve closing on a lung still full
            // from the last breath) no longer runs past it. Originally the airway as it stands
            // (`pInsp >= 2 * pCtl`). No test row fails without it alone.
            const int32_t rise = std::max(int32_t(pCtl) - m_flowPrevPCtl, 0) * kLimitLookAhead;
            m_flowPrevPCtl = pCtl;
            const bool belowLimit = m_rec->pInsp >= 2 * (int32_t(pCtl) + rise);
            const bool lungAtLimit = lungAboveLimit();
            m_flowPrevPCh = m_meas.pChHalf;
            if (belowLimit && !lungAtLimit) {
                flowSetpointUpdate();
                m_out.pTarget = static_cast<int16_t>(2 * pCtl);
            } else {
                m_out.holdFlag = 1; // the volume delivery was cut by the pressure limit
                if (lungAtLimit)
                    enterPressureRegulation();
                else
                    enterPressure();
            }
        } else {
            toFlowPause();
        }
    } else if (inhalation()) {
        m_flowState = FlowDelivery;
        m_out.flowPause = 0;
        m_out.flowActive = 1;
        m_out.pTarget = static_cast<int16_t>(2 * pCtl);
    } else {
        m_out.pTarget = static_cast<int16_t>((int32_t(pCtl) * kPauseTargetGain) >> 13);
    }
}

// PRESSURE: settle on the pressure target, watch it, regulate it.
void BreathControl::pressureControl(int ev)
{
    if (ev == kEventInspStart) {
        if (mandatoryMode() || inhalation())
            enterFlow();
        else
            enterPressure();
        return;
    }
    if (ev != kTick)
        return;
    const int16_t pCtl = m_meas.pCtl;
    const int16_t pCh = m_meas.pChHalf;
    if (breathEnded()) {
        m_out.holdFlag = 0;
        enterCheck();
    } else if (mandatoryMode() && !inhalation() && fx::ticksReached(m_out.subTicks, m_tFlowMin) && m_tFlowMin < m_rec->tInsp) {
        leaveCtl();
        m_ctl = Flow;
        toFlowPause();
    } else if (inhalation() && m_ticks16 > kInhalationFlowTicks && m_inspState == InspBreath
               && int32_t(m_out.qTarget) + kFlowMargin < 2 * int32_t(m_meas.qMeas)) {
        enterFlow();
    } else if (m_press == PressSettle && lungHoldsLimit(pCtl)) {
        enterPressureRegulation();
        flowSetpointUpdate();
        targetRule();
    } else if (m_press == PressSettle) {
        if (m_ticks < kSettleMinTicks || m_expState == ExpSpont || m_meas.qMeas > kSettleFlow
            || 2 * int32_t(pCtl) - m_out.pTarget < kPressureMargin) {
            flowSetpointUpdate();
            targetRule();
        } else {
            m_reference = pCh;
            m_out.pressureActive = 0;
            m_press = PressWatch;
            m_out.pressureHold = 1;
            m_threshold = static_cast<int16_t>((int32_t(pCh) * kWatchThreshold) >> 7);
        }
    } else if (m_press == PressWatch) {
        if ((2 * int32_t(pCh) < m_out.pTarget && pCh < m_threshold) || pCh < kLowPressure
            || int32_t(m_out.pTarget) - 2 * int32_t(pCtl) >= kPressureMargin) {
            toPressureRegulate();
            flowSetpointUpdate();
            targetRule();
        }
    } else {
        flowSetpointUpdate();
        targetRule();
    }
}

// CHECK: between breaths, watch for a leak; learn the valve offset or hold off.
void BreathControl::checkControl()
{
    const bool breathStarted = (m_phase == Inspiration && m_inspState == InspBreath) || m_expState == ExpSpont;
    if (breathStarted) {
        if ((m_phase == Inspiration && m_out.mandatoryInsp && mandatoryMode()) || inhalation())
            enterFlow();
        else
            enterPressure();
        return;
    }
    m_second = static_cast<uint16_t>(m_second + 2);
    switch (m_check) {
    case CheckWatch:
        checkWatch();
        break;
    case CheckHoldOff:
        if (m_holdOffLeft > 0)
            --m_holdOffLeft;
        if (m_holdOffLeft == 0) {
            m_out.holdOff = 0;
            m_out.relearnPending = 1;
            m_check = CheckWait;
        }
        break;
    case CheckLearn:
        learnStep(*m_offset);
        break;
    default:
        break;
    }
}

void BreathControl::checkWatch()
{
    if (m_ticks > kCheckDoneTicks)
        m_out.checkDone = 1;
    if (m_ticks < kCheckSettleTicks)
        return;
    const int16_t pCtl = m_meas.pCtl;
    const int16_t pCh = m_meas.pChHalf;
    const int32_t level = ((int32_t(m_reference) - m_out.pTarget / 2) * kWatchLevel) >> 7;
    const bool leak = (2 * int32_t(pCh) < 2 * level + m_out.pTarget && pCh < m_threshold) || pCh < kLowPressure
        || int32_t(m_out.pTarget) - 2 * int32_t(pCtl) >= kPressureMargin;
    if (!leak)
        return;
    m_out.checkWatch = 0;
    if (m_lockoutArmed) {
        m_learnFlow = m_meas.qMeas;
        m_learnPressure = pCh;
        m_out.learnActive = 1;
        m_learnRamp = (int32_t(*m_offset) + kLearnRampStart) * 32;
        m_out.learnRamp = static_cast<int16_t>(m_learnRamp);
        m_check = CheckLearn;
        relearnLockout(kEventRelearn);
    } else {
        m_check = CheckHoldOff;
        m_out.holdOff = 1;
        m_holdOffLeft = static_cast<uint16_t>(std::max(kHoldOffTicks - m_second / 2, 1));
    }
}

void BreathControl::relearnLockout(int ev)
{
    if (ev == kEventRelearn) {
        m_lockoutArmed = 0;
        m_lockoutCount = 0;
        return;
    }
    if (ev != kTick || m_lockoutArmed)
        return;
    m_lockoutCount = fx::satInc16(m_lockoutCount);
    const uint16_t limit = inhalation() ? kLockoutInhalation : kLockout;
    if (m_lockoutCount > limit)
        m_lockoutArmed = 1;
}

// ---- flow setpoint ----

void BreathControl::flowSetpointInit()
{
    const int16_t flowVt = m_rec->flowVt;
    // The base is kept only when it was derived from this flowVt, not re-derived in between from
    // another (PRVC's, doubled by its pause, while its pressure breaths ran). Originally only flowVt
    // at the last FLOW entry was compared. Guarded by tst_ventmodel
    // "volumeAfterPressureModes:IPPV, PCV, PRVC, IPPV".
    const bool same = flowVt == m_lastFlowVt && flowVt == m_seenFlowVt && m_rec->mixFactor == m_lastMix && !m_prvcReset;
    bool resetBase = true;
    if (!inhalation() && same) {
        if (m_sameBreaths <= 2)
            ++m_sameBreaths;
        resetBase = m_sameBreaths <= 2;
    } else if (!same) {
        m_sameBreaths = 1;
    }
    m_lastFlowVt = flowVt;
    m_lastMix = m_rec->mixFactor;
    if (resetBase) {
        m_flowBase = static_cast<int16_t>(flowVt / 2);
        m_flowAcc = fx::shl32(m_flowBase, 18);
        m_flowBasePrev = m_flowBase;
    }
    m_seenFlowVt = flowVt;
    flowSetpointUpdate();
}

void BreathControl::flowSetpointUpdate()
{
    if (inhalation()) {
        m_out.qTarget = fx::wrap16(int32_t(m_rec->fixedFlow) * 64);
        return;
    }
    // A base re-derived from another flowVt is also the one the next adaptation steps from, or the
    // first adaptation after PRVC, left mid-breath, clamps the base back up to near PRVC's doubled
    // one. Originally the step's reference kept the old base. No test row fails without it alone.
    if (m_rec->flowVt != m_seenFlowVt) {
        m_seenFlowVt = m_rec->flowVt;
        m_flowBase = static_cast<int16_t>(m_rec->flowVt / 2);
        m_flowAcc = fx::shl32(m_flowBase, 18);
        m_flowBasePrev = m_flowBase;
    }
    if (modelMode(m_rec->mode) == ModelMode::Prvc && m_rec->prvc) {
        const int32_t elapsed = int32_t(m_out.subTicks) * 131 / std::max<int32_t>(m_tFlowMin, 1);
        m_out.qTarget = fx::wrap16(fx::asr((64 - elapsed) * int32_t(m_flowBase), 4));
    } else {
        m_out.qTarget = fx::wrap16(2 * int32_t(m_flowBase));
    }
}

void BreathControl::flowAdapt()
{
    // A breath cut by the pressure limit still brings a base down that gave more than vt, or a
    // base too high for the lung keeps every breath at the limit with too much volume. Originally
    // such a breath never adapted.
    // The volume ratio is weighted over the measure's last steps: this runs a step after the
    // breath's window closed, when 0.7 of it is still the breath before, a lag that does no harm
    // between volume breaths. After PRVC's pressure breaths the breath is judged on its own volume
    // alone, as the breath before it was cut at 150 % of vt. Originally on the weighted ratio there
    // too. Guarded by tst_ventmodel
    // "volumeBreathsBetweenAdaptiveRestartsGetVt:PCV into PRVC, C 20, R 5, vt 50, PEEP 2".
    const int32_t ratio = m_pressureBreathBefore ? m_volumeMeasure.lastRatio() : m_volumeMeasure.volRatio();
    m_pressureBreathBefore = 0;
    const bool tooMuch = ratio > fx::kQ22One;
    if ((m_out.holdFlag && !tooMuch) || m_prvcReset) {
        m_flowBasePrev = m_flowBase;
        return;
    }
    const int32_t gain = lookupUnsigned(tables::kFlowAdaptGain, fx::u16(m_rec->flowVt));
    const int32_t k = fx::div32(fx::kQ22One - ratio, gain);
    m_flowAcc = fx::wrap32(int64_t(m_flowAcc) + fx::shl32(k, 16));
    int32_t base = fx::asr32(m_flowAcc, 18);
    const int32_t limited = fx::clamp(fx::clamp(base, m_flowBasePrev - kFlowBaseStep, m_flowBasePrev + kFlowBaseStep), 0, kFlowBaseMax);
    if (limited != base) {
        base = limited;
        m_flowAcc = fx::shl32(base, 18);
    }
    m_flowBase = static_cast<int16_t>(base);
    m_flowBasePrev = m_flowBase;
}

// ---- pressure-regulated volume control ----

void BreathControl::prvcInspirationStart()
{
    if (!m_prvcRegulated)
        return;
    m_pressureBreathBefore = 1;
    // The first pressure, taken from the last plateau, is kept within the limits of every later
    // one: from a pressure mode's plateau above the new pMax it aimed past the limit. Originally as
    // it stood.
    if (m_prvcReset) {
        m_prevAdaptP = fx::wrap16(limitAdaptivePressure(fx::asr32(m_pAdapt, 15)));
        m_out.pTarget = m_prevAdaptP;
        m_prvcCut = 0;
        m_adaptPeak = 0;
        return;
    }
    // The step is judged on the last breath: half of what its compliance (volume over pressure
    // above PEEP) asks for to give vt, less where the last step was seen to move the volume more
    // (adaptStep), so that a stiff lung, or one that does not empty between breaths, settles within
    // the breaths allowed. Originally a fixed 1/128 hPa per 0.16 % of volume error ((0x400000 -
    // volRatio) / 6554 added to pAdapt with its low 16 bits cleared, then limited to the last
    // pressure +-3 hPa): 5 hPa for the whole of vt, whatever the lung. Guarded by tst_ventmodel
    // "adaptivePressureComesDownToACompliantLung:C 5 to 100, R 20, vt 754, f 8, inverse".
    const int32_t stepped = m_prevAdaptP + adaptStep();
    m_pAdapt = fx::shl32(stepped, 15);
    const int32_t p = limitAdaptivePressure(stepped);
    m_prevAdaptP = static_cast<int16_t>(p);
    m_out.pTarget = static_cast<int16_t>(p);
    m_adaptPeak = 0;
}

int32_t BreathControl::adaptStep()
{
    const int32_t ratio = m_volumeMeasure.volRatio();
    const int32_t pressure = m_prevAdaptP;
    // Volume ratio per pressure: the last breath's over its pressure above PEEP, or the change
    // a step was last seen to bring where that is steeper (the lung still full from the breaths
    // before). A breath whose volume moved against the step taken (a lung that does not empty
    // answers a step with more at first, then less as it fills further) leaves the slope as it
    // was seen, or the step falls back to the compliance's, overshoots, and the volume swings from
    // breath to breath. Originally only the last step's own change. Guarded by tst_ventmodel
    // "adaptivePressureHoldsSteady:C 79, R 13, f 42, inverse".
    int64_t dRatio = int64_t(std::max<int32_t>(ratio, 0)) * kAdaptComplianceShare;
    int64_t dPressure = std::max<int32_t>(pressure - m_rec->peep, 0);
    if (m_adaptSlopeValid) {
        const int32_t stepTaken = pressure - m_adaptLastP;
        const int64_t rise = int64_t(ratio) - m_adaptLastRatio;
        // Not from a cut breath, whose volume is the cut's. Originally from any pair. No test row
        // fails without it alone.
        if (!m_adaptLastCut && std::abs(stepTaken) >= kAdaptSlopeStep && rise * stepTaken > 0) {
            m_adaptSlopeRatio = static_cast<int32_t>(std::min<int64_t>(std::abs(rise), INT32_MAX));
            m_adaptSlopeP = static_cast<int16_t>(std::abs(stepTaken));
        }
    }
    // The slope seen is taken at most kAdaptSlopeShare times as steep as the compliance's: a lung
    // that does not empty between breaths starts each one where the breath before left it, so a
    // pair of breaths also shows the step before theirs. Originally the slope seen as it stood.
    // Guarded by tst_ventmodel "adaptivePressureComesDownToACompliantLung:C 2 to 56, R 8, vt 225, f 39, inverse".
    if (m_adaptSlopeP > 0 && int64_t(m_adaptSlopeRatio) * dPressure > dRatio * m_adaptSlopeP) {
        if (int64_t(m_adaptSlopeRatio) * dPressure > kAdaptSlopeShare * dRatio * m_adaptSlopeP) {
            dRatio *= kAdaptSlopeShare;
        } else {
            dRatio = m_adaptSlopeRatio;
            dPressure = m_adaptSlopeP;
        }
    }
    m_adaptLastP = static_cast<int16_t>(pressure);
    m_adaptLastRatio = ratio;
    m_adaptSlopeValid = 1;
    // A breath cut at 150 % of vt shows only that the pressure is too high, not by how much (its
    // volume is the cut's, whatever the lung would have taken), so it steps the pressure down by
    // the full step. Originally judged as any breath. Guarded by tst_ventmodel
    // "adaptivePressureComesDownToACompliantLung:C 2 to 75, R 28, vt 55, PEEP 8".
    // The lung, never above the airway while it fills, took the cut's volume at no more than the
    // airway's peak, so the pressure comes down at least to that peak above PEEP shared by the
    // volume ratio: the cut comes while the airway still rises, at the same peak whatever the
    // pressure aimed at. Originally the full step alone. Guarded by tst_ventmodel
    // "adaptivePressureComesDownToACompliantLung:C 2 to 56, R 8, vt 225, f 39, inverse".
    m_adaptLastCut = m_prvcCut;
    if (m_prvcCut) {
        m_prvcCut = 0;
        const int64_t reached = int64_t(2 * m_adaptPeak - m_rec->peep) * fx::kQ22One / std::max<int32_t>(ratio, fx::kQ22One);
        return static_cast<int32_t>(std::min<int64_t>(-kAdaptBand, m_rec->peep + reached - pressure));
    }
    const int64_t error = int64_t(fx::kQ22One) - ratio;
    if (dRatio < kAdaptRatioMin)
        return error > 0 ? kAdaptBand : -kAdaptBand; // next to no volume to judge by
    return static_cast<int32_t>(std::clamp<int64_t>(error * dPressure / dRatio, -kAdaptBand, kAdaptBand));
}

// A new start, vt or PEEP: no breath before it judges a step of the adaptation.
void BreathControl::forgetAdaptHistory()
{
    m_adaptSlopeValid = 0;
    m_adaptSlopeP = 0;
    m_prvcCut = 0;
    m_adaptLastCut = 0;
}

int32_t BreathControl::limitAdaptivePressure(int32_t p)
{
    if (p > m_rec->pInsp - kAdaptMargin) {
        p = m_rec->pInsp - kAdaptMargin;
        m_pAdapt = fx::shl32(p, 15);
    } else if (p < m_rec->peep + kAdaptMargin) {
        p = m_rec->peep + kAdaptMargin;
        m_pAdapt = fx::shl32(p, 15);
    }
    return p;
}

void BreathControl::adaptivePressure(int ev)
{
    if (ev != kTick)
        return;
    if (!m_prvcRegulated) {
        // Test state: count completed mandatory breaths, then start from the measured plateau.
        if (m_prevMandatory && !m_out.mandatoryInsp) {
            if (m_prvcBreaths < 255)
                ++m_prvcBreaths;
            m_inspEndPressure = m_inspPressure;
        }
        m_prevMandatory = m_out.mandatoryInsp;
        if (m_out.mandatoryInsp)
            m_inspPressure = m_meas.pCtl;
        if (modelMode(m_rec->mode) == ModelMode::Prvc && m_prvcBreaths > 2) {
            // The adaptation starts from the pressure at the end of the last completed
            // volume-controlled breath, its plateau: early in the expiration the airway behind a
            // high resistance is back near PEEP while the lung is still full. Originally from the
            // mean of window 2, taken early in the expiration. Guarded by tst_ventmodel
            // "adaptivePressureStartsFromThePlateau:C 50, R 50".
            m_pAdapt = fx::shl32(m_inspEndPressure, 16);
            m_prevAdaptP = fx::wrap16(2 * int32_t(m_inspEndPressure));
            m_prvcVt = std::max<uint16_t>(m_rec->vt, 1);
            m_prvcPeepHigh = static_cast<uint8_t>(uint16_t(m_rec->peep) >> 8);
            m_prvcRegulated = true;
            m_prvcReset = 1;
            forgetAdaptHistory();
        }
        return;
    }
    m_prevMandatory = m_out.mandatoryInsp;
    const uint16_t vt = std::max<uint16_t>(m_rec->vt, 1);
    const uint8_t peepHigh = static_cast<uint8_t>(uint16_t(m_rec->peep) >> 8);
    if (vt != m_prvcVt) {
        const int32_t d = vt >= m_prvcVt ? m_prvcVt : std::max<int32_t>(m_volumeMeasure.lastEstimate(), 1);
        const uint32_t f = d == 0 ? 0xFFFFu : fx::u16(int32_t(vt) * 512 / d);
        // The pressure rescaled to a new vt, or moved with PEEP, is kept within the limits of an
        // inspiration's start, as the running pressure breath takes it as its target at once.
        // Originally unbounded. No test row fails without it alone.
        m_pAdapt = fx::wrap32(int64_t(m_rec->peep) * 32768
                              + fx::mulShrMixed(fx::shl32(m_prevAdaptP - m_rec->peep, 15), f, 9));
        m_prevAdaptP = fx::wrap16(limitAdaptivePressure(fx::wrap16(fx::asr(m_pAdapt, 15))));
        m_prvcVt = vt;
        forgetAdaptHistory();
    } else if (peepHigh != m_prvcPeepHigh) {
        m_pAdapt = fx::wrap32(int64_t(m_pAdapt) + int64_t(int32_t(m_rec->peep) - int32_t(m_prvcPeepHigh) * 256) * 32768);
        m_prevAdaptP = fx::wrap16(limitAdaptivePressure(fx::wrap16(fx::asr(m_pAdapt, 15))));
        m_prvcPeepHigh = peepHigh;
        forgetAdaptHistory();
    }
}

// ---- volume measure ----

void BreathControl::measureVolume(const SetpointRecord& rec, const PlantMeasurements& meas, uint8_t firstStepInMode,
                                  uint8_t inspiration)
{
    m_rec = &rec;
    VolumeMeasure::Step step;
    step.window1Open = (m_out.mandatoryInsp && !inhalation()) || firstStepInMode;
    step.inspiration = inspiration;
    step.mandatory = mandatoryMode();
    step.adaptive = modelMode(rec.mode) == ModelMode::Prvc && m_prvcRegulated;
    step.expSinceBreath = m_out.expSinceBreath;
    step.subTicks = m_out.subTicks;
    m_volumeMeasure.run(rec, meas, step);
}

} // namespace corvex::model
