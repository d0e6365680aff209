#include "sim/model/VolumeMeasure.h"

#include "sim/model/Blocks.h"
#include "sim/model/FixedPoint.h"

#include <algorithm>

namespace corvex::model {

namespace {
constexpr int32_t kVolumeMax = 0x7FFC0000;
constexpr int32_t kFlowToVolume = 136536; // qMeas to the volume integrator, with kScale2ms >> 37
constexpr int32_t kTicksTo1024 = 16777;   // 1.024 in Q14: 2 ms ticks as if milliseconds, to 1/1024 s
constexpr int64_t kWindowStart = 52429;   // 0.4 in Q17 of the inspiration
constexpr int64_t kWindowEnd = 29491;     // 0.45 in Q16 of the inspiration
constexpr int32_t kWeight03 = 1288490189; // 0.3 in Q32
constexpr int32_t kWeight04 = 1717986918; // 0.4 in Q32
// Ticks into the expiration at which the airway has settled onto the lung while the exhalation
// valve is still closed (it settles in about 10 ms and opens after some 40).
constexpr uint16_t kSettleTicks = 10;
} // namespace

int32_t VolumeMeasure::pressureTerm(int16_t pressure, int16_t peep)
{
    const int32_t k = fx::asr32(2 * int32_t(pressure) - peep, 1);
    return k < 0 ? 0 : (k * tables::kHoseComplianceQ13) >> 2;
}

// The running breath's volume less what the hose holds at the pressure the last breath's volume
// was judged at: the cut at 150 % of vt and the ratio PRVC adapts on take one compressed volume.
// Originally the mean of window 2 here, whatever the ratio took: where the two pressures differed
// the cut judged a breath by another volume than the adaptation did.
int32_t VolumeMeasure::estimate(int16_t peep) const
{
    return std::max<int32_t>((m_volume >> 18) - (compressedTerm(peep) >> 18), 0);
}

// The hose is compressed from where the breath found it to the pressure the last breath's volume
// was judged at: a lung that does not empty between breaths holds the hose above PEEP at a breath's
// start too. Originally from PEEP always. Guarded by tst_ventmodel
// "lungsLeftFullGetVt:PCV 53/0, then S-IPPV vt 80, C 100, R 50" and
// "lungsLeftFullGetVt:PCV 53/5, then S-IPPV vt 50, C 100, R 50".
int32_t VolumeMeasure::compressedTerm(int16_t peep) const
{
    return std::max<int32_t>(pressureTerm(m_compressedAt, peep) - pressureTerm(m_compressedFrom, peep), 0);
}

void VolumeMeasure::run(const SetpointRecord& rec, const PlantMeasurements& meas, const Step& step)
{
    integrate(rec, meas, step);
    sampleMeanPressure(rec, meas, step);

    // Weighted over the last three steps: 0.3, 0.3, 0.4.
    int32_t v = fx::mulShr(m_ratio, kWeight03, 32);
    v = fx::satAdd(v, fx::mulShr(m_ratioRing[0], kWeight03, 32));
    v = fx::satAdd(v, fx::mulShr(m_ratioRing[1], kWeight04, 32));
    m_ratioRing[1] = m_ratioRing[0];
    m_ratioRing[0] = m_ratio;
    m_volRatio = v;
}

// Window 1: the volume delivered in each mandatory inspiration.
void VolumeMeasure::integrate(const SetpointRecord& rec, const PlantMeasurements& meas, const Step& step)
{
    if (step.window1Open) {
        if (!m_window1) {
            m_volume = 0;
            m_peakFlow = 0;
            m_startSeen = 0;
        }
        // The chamber's leak leaves upstream of the airway: what the valve gives to hold a pressure
        // breath's chamber against it is not delivered. Volume breaths still count it, their lungs
        // getting vt less the leak, some 5 ml. Originally counted whole. Guarded by tst_ventmodel
        // "adaptivePressureSettles:C 4, R 14, PEEP 17, f 6, 3 s".
        const int16_t delivered = step.adaptive ? fx::sat16(int32_t(meas.qMeas) - chamberLeak(meas)) : meas.qMeas;
        const int32_t add = fx::mulShr(fx::kScale2ms, fx::satMul(delivered, kFlowToVolume), 37);
        // Once the flow has risen to where the last breath's ended, the airway stands above the
        // lung by about the drop that breath showed (lungAtStart takes it back to the start).
        if (!m_startSeen && m_lastEndFlow > 0 && delivered >= m_lastEndFlow) {
            m_startAirway = meas.pCtl;
            m_startVolume = m_volume;
            m_startSeen = 1;
        }
        m_peakFlow = std::max(m_peakFlow, delivered);
        m_endFlow = delivered;
        m_volume = fx::clamp(int64_t(m_volume) + add, 0, kVolumeMax);
        m_endPressure = meas.pCtl;
        m_tracker = TrackWindow;
    } else if (m_window1) {
        // The window closed: delivered volume relative to vt, less the compressed volume.
        const int32_t vt = std::max<int32_t>(rec.vt, 1);
        const int32_t ratio = fx::sfracDivSat(m_volume, vt, 4);
        // After a mandatory breath the hose holds its volume at the lung's pressure: the pressure
        // the inspiration ended on, less the drop across the airway the last breath showed once
        // its flow stopped (the end pressure alone takes the drop across a high resistance for the
        // hose's: tst_ventmodel "lungsBesideTheHoseGetVt:IPPV vt 115, PEEP 7, C 100, R 50, f 39"
        // fails on it). Originally the mean of window 2, 53 to 104 ms into the last expiration, when
        // the airway is near PEEP again. Guarded by tst_ventmodel
        // "lungsBesideTheHoseGetVt:IPPV vt 60, PEEP 5, C 2, R 50".
        // PRVC's pressure breaths hold the airway to their end: the lung's pressure then follows
        // from the flow still running (lungAtEnd). After such a breath the airway falls with the
        // expiration, not by settling onto the lung, so only a mandatory breath measures that drop.
        // Originally the mean of window 2 there too, which in a breath shorter than 0.5 s lies in
        // the expiration. Guarded by tst_ventmodel "adaptivePressureSettles:C 1, R 10, f 40, 0.45 s".
        if (step.mandatory)
            m_compressedAt = fx::sat16(int32_t(m_endPressure) - m_airwayDrop);
        else
            m_compressedAt = step.adaptive ? lungAtEnd(rec.peep) : m_mean;
        m_compressedFrom = step.mandatory ? lungAtStart() : 0;
        m_lastEndFlow = step.mandatory ? m_endFlow : 0;
        const int32_t correction = fx::sfracDiv(compressedTerm(rec.peep), vt, 4);
        m_ratio = fx::sat32(int64_t(ratio) - correction);
        m_lastWindowVolume = fx::clamp(m_volume, 0, 0x3FFFC000) >> 14;
        ++m_windowsClosed;
        m_lastEstimate = std::max<int32_t>(estimate(rec.peep), 1);
        m_tracker = TrackExpiration;
        m_settlePending = step.mandatory ? 1 : 0;
    } else if (step.inspiration && !m_prevInsp) {
        m_tracker = TrackSpontaneous;
    } else if (!step.inspiration && m_prevInsp) {
        m_tracker = TrackExpiration;
    }
    if (m_settlePending && m_tracker == TrackExpiration && step.expSinceBreath == kSettleTicks) {
        m_airwayDrop = std::max<int32_t>(int32_t(m_endPressure) - meas.pCtl, 0);
        m_settlePending = 0;
    }
    m_window1 = step.window1Open;
    m_prevInsp = step.inspiration;
}

// The lung's pressure as the running breath began: where the airway stood at the start reading
// less the drop across the airway, less what the lung had risen by the volume given until then, as
// a stiff lung has risen far by the time the flow is up. The airway rises from the reading to the
// window's end at the same flow, so by as much as the lung does: the rise per volume that span
// shows takes the lung back to the breath's start. 0 (PEEP) while unread. Originally the reading
// alone. Guarded by tst_ventmodel "lungsLeftFullGetVt:SIMV vt 700 at pMax, then vt 50, C 1, R 50".
int16_t VolumeMeasure::lungAtStart() const
{
    if (!m_startSeen)
        return 0;
    const int32_t atReading = int32_t(m_startAirway) - m_airwayDrop;
    const int64_t after = int64_t(m_volume) - m_startVolume;
    const int32_t rise = int32_t(m_endPressure) - m_startAirway;
    if (after <= 0 || rise <= 0)
        return fx::sat16(atReading);
    return fx::sat16(atReading - fx::clamp(int64_t(m_startVolume) * rise / after, 0, INT16_MAX));
}

// The chamber's leak at its measured pressure, in the flow signal's units.
int32_t VolumeMeasure::chamberLeak(const PlantMeasurements& meas)
{
    const int16_t pCh = fx::sat16(2 * int32_t(meas.pChHalf));
    return (int32_t(lookupSigned(tables::kChamberLeak, pCh, m_leakCache)) * tables::kChamberLeakToFlow) >> 16;
}

// The lung's pressure as a pressure breath ends, from the airway's: while the airway is held the
// flow into the lung falls as the lung rises, so the share of the breath's rise above PEEP still
// standing across the resistance is the share of the peak flow still running. A lung that has
// filled (no flow left) is at the airway's pressure.
int16_t VolumeMeasure::lungAtEnd(int16_t peep) const
{
    const int32_t base = fx::asr32(peep, 1);
    const int32_t rise = int32_t(m_endPressure) - base;
    if (rise <= 0 || m_peakFlow <= 0)
        return m_endPressure;
    const int32_t flowing = fx::clamp(m_endFlow, 0, m_peakFlow);
    return fx::sat16(base + rise - (int64_t(rise) * flowing) / m_peakFlow);
}

// Window 2: the mean pressure of an early part of the expiration (or of 0.4..0.45 of the
// inspiration in pressure-controlled breaths).
void VolumeMeasure::sampleMeanPressure(const SetpointRecord& rec, const PlantMeasurements& meas, const Step& step)
{
    const int32_t tI = rec.tInsp;
    // Tick counts scaled by 1.024 as if they were milliseconds: tE and tS count in units of
    // 2.048 ms, so the window 26..51 lies 53 to 104 ms into the expiration.
    const int32_t tE = (int32_t(step.expSinceBreath) * kTicksTo1024) >> 14;
    const int32_t tS = (int32_t(step.subTicks) * kTicksTo1024) >> 14;
    bool open2 = false;
    if (step.mandatory || tI < 512)
        open2 = m_tracker == TrackExpiration && tE >= 26 && tE <= 51;
    else
        open2 = m_window1 && int64_t(tS) * 65536 >= ((int64_t(tI) * kWindowStart) >> 1)
            && int64_t(tI) * kWindowEnd >= int64_t(tS) * 65536;
    if (open2) {
        if (!m_window2) {
            m_sum = meas.pCtl;
            m_count = 1;
        }
        m_recSum = m_sum;
        m_recCount = m_count;
        m_sum = fx::satAdd(m_sum, meas.pCtl);
        m_count = fx::satInc16(m_count);
    } else if (m_window2) {
        m_mean = fx::sat16(fx::div32Sat(m_recSum, m_recCount));
    }
    m_window2 = open2;
}

} // namespace corvex::model
