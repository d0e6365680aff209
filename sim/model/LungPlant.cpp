#include "sim/model/LungPlant.h"

#include "sim/model/FixedPoint.h"
#include "sim/model/ModelMode.h"

#include <algorithm>

namespace corvex::model {

namespace {
constexpr int32_t kExhOutflowGain = 23593; // 0.72 in Q15
constexpr int32_t kExhOpeningBand = 256;    // 1 hPa
constexpr int16_t kValveCommandBase = 3040;
constexpr uint16_t kSensorWatchLimit = 50;
} // namespace

// The lung state's increment in one base step: Q / C times 40.96 (Q in 1/1024 l/s, C in ml/hPa),
// the division last, on the product in the state's own scale, rounded to the nearest unit: a whole
// quotient taken first loses every flow below C/1024 l/s on the way in. A zero compliance keeps the
// saturating quotient, which runs the lung into its limit. Originally the flow divided by the
// compliance first. Guarded by tst_lungplant "lungIntegratesFlow:a trickle below C/1024 l/s".
// The hose between the device and the patient fills with the lung, lumped with it at the lung's
// pressure: the flow divides over C plus the hose's compliance, and the lung itself holds C times
// its pressure, as the controller takes the hose's share off the volume it measures. Originally
// Q / C. Guarded by tst_ventmodel "lungsBesideTheHoseGetVt:IPPV vt 50, C 2, R 29, f 45".
int32_t LungPlant::lungIncrement(int16_t qLung, int16_t patsimC)
{
    if (patsimC == 0)
        return fx::mulShr(fx::kScale16e5, fx::satMul(fx::div16(qLung, patsimC), 256000), 41);
    // Q times 40.96 with 41 fraction bits over C + hose, both in tenths of ml/hPa, taken by 4 out of
    // the shift and by 4 out of 10 times 256000 to stay within 63 bits.
    int64_t num = int64_t(qLung) * 128000 * fx::kScale16e5 * 5;
    int64_t den = (10 * int64_t(patsimC) + tables::kHoseComplianceTenths) * (int64_t(1) << 39);
    if (den < 0) {
        num = -num;
        den = -den;
    }
    // Nearest: floor((2 num + den) / (2 den)), taken as floor((num + den / 2) / den), the same for
    // the even den: 2 num leaves 63 bits above 20 l/s.
    const int64_t a = num + den / 2;
    const int64_t b = den;
    const int64_t q = a / b - ((a % b != 0 && a < 0) ? 1 : 0);
    return static_cast<int32_t>(q);
}

void LungPlant::reset()
{
    const bool override = m_override;
    const int16_t overrideFlow = m_overrideFlow;
    *this = LungPlant{};
    m_override = override;
    m_overrideFlow = overrideFlow;
}

// Solves q = orifice(dp - R q / 16) on the table's linear pieces (q four times 1/1024 l/s, so the
// airway rises by R q / 16 in 1/256 hPa), starting from the piece the last step ended on. Chamber
// and lung mostly stand still at their resolution between base steps, so the last solution is kept
// with everything it was solved from and taken again while none of that has changed.
int32_t LungPlant::orificeFlow(int32_t dp, int16_t patsimR)
{
    if (dp <= tables::kOrifice.x[0])
        return tables::kOrifice.y[0];
    OrificeSolution& s = m_orifice;
    // The search starts from the piece the last one ended on, which is where the kept solution's
    // search started only if it ended there too.
    if (dp != s.dp || patsimR != s.patsimR || s.piece != s.from) {
        s.dp = dp;
        s.patsimR = patsimR;
        s.from = s.piece;
        s.flow = solveOrifice(dp, patsimR, s.piece);
    }
    return s.flow;
}

// The orifice's flow for dp > 0 (orificeFlow), searched from `piece`, which it leaves on the piece
// the search ended on.
int32_t LungPlant::solveOrifice(int32_t dp, int16_t patsimR, int32_t& piece)
{
    const auto& t = tables::kOrifice;
    constexpr int32_t last = static_cast<int32_t>(tables::kOrifice.lastIndex);
    const int64_t r = std::max<int16_t>(patsimR, 0);
    int32_t i = fx::clamp(piece, 0, last - 1);
    int64_t q = 0;
    for (int32_t tries = 0; tries <= last; ++tries) {
        const int64_t dx = int32_t(t.x[i + 1]) - t.x[i];
        const int64_t dy = int32_t(t.y[i + 1]) - t.y[i];
        q = (16 * (t.y[i] * dx + dy * (dp - t.x[i]))) / (16 * dx + dy * r);
        const int64_t d = dp - fx::asr(r * q, 4);
        if (d < t.x[i] && i > 0)
            --i;
        else if (d >= t.x[i + 1] && i < last - 1)
            ++i;
        else
            break;
    }
    piece = i;
    if (dp - fx::asr(r * t.y[last], 4) >= t.x[last])
        return t.y[last];
    return static_cast<int32_t>(std::max<int64_t>(q, 0));
}

// The pressure limit holds the exhalation valve's pilot where the valve shuts 1 hPa above the limit:
// an airway above it is let out through the valve, whatever breath runs, and a lung above it
// empties to it, where the regulators, filling the chamber at a breath's onset before they can know
// the lung, would carry the pilot past a just-lowered limit. At the limit a volume breath's
// regulation holds the airway within the band, where the valve stays shut. Originally the valve
// shut at 1.7 times its pilot, the chamber, alone. Guarded by tst_ventmodel
// "loweredPMaxHoldsAFullLung:S-IPPV C 77, R 25, 60 to 27 between breaths" and
// "loweredPMaxHoldsAFullLung:PCV C 60, R 20, 55 to 30 between breaths".
int32_t LungPlant::closingPressure(int32_t pilot) const
{
    return std::min(2 * int32_t(fx::wrap16(fx::asr(pilot * tables::kExhPilotGain, 15))), m_closingLimit);
}

void LungPlant::stepFlows(int16_t patsimR)
{
    const int16_t pCh = static_cast<int16_t>(m_xCh >> 12);

    // The orifice passes the flow that the chamber pressure drives against the airway pressure this
    // same flow produces, the two solved together: the chamber holds about 0.01 ml/hPa, so a lag on
    // it makes chamber and orifice a lightly damped resonator, and an unlagged chamber against a
    // lagged airway flips the orifice between full and no flow in alternate steps at R 50.
    // Originally d := fCh(pCh) - fAw(pAwPrev), both sides lagged (filter I, about 10 ms, on the
    // chamber; filter A, about 1 ms, on the previous airway pressure). Guarded by
    // tst_simventilation "testLungGrid:PCV 40 hPa, C 20, R 20".
    const int32_t orifice = orificeFlow(int32_t(pCh) - fx::asr32(m_xLung, 12), patsimR);
    m_leak = static_cast<int16_t>(lookupSigned(tables::kChamberLeak, pCh, m_leakHeld));
    // The chamber loses (256 qOrif + leak - qIn) / 1024 of pressure in one base step. Near zero
    // difference the table is steeper than the chamber can follow within a step (up to 11 flow
    // units per pressure unit, against 4 that empty the difference at once), which at a low
    // resistance flips chamber and orifice between full and no flow in alternate steps. So one
    // step's flow never closes more than half the difference; a steady flow, where the chamber's
    // inflow balances it, lies below that bound and stays as the table gives it.
    const int32_t d = int32_t(pCh) - fx::asr32(m_xLung, 12) - fx::asr32(patsimR * orifice, 4);
    const int32_t halfway = 2 * d + fx::asr32(m_qIn - m_leak, 8);
    m_qOrif = static_cast<int16_t>(fx::clamp(std::min(orifice, halfway), 0, INT16_MAX));
    const int32_t inflow = m_qOrif >> 2;

    // Pilot-operated exhalation valve: opens when the airway exceeds 1.7 times the chamber, or the
    // pressure limit's closing pressure (closingPressure), fully at kExhOpeningBand above it. Its
    // membrane lifts within a few milliseconds of the pilot's venting, and the flow through it
    // follows the pressure across it at once: while the valve vents, the opening rises in about
    // 5 ms and the outflow follows in about 1 ms, which keeps the outflow taken from the previous
    // step's airway pressure steady up to R 50 (a step closes 0.04 (1 + 0.18 R) of the way), where
    // a slow outflow drew the airway below what the open valve holds and a slow opening took most of
    // a short expiration. Its closing keeps the original pace (the opening falls over about 200 ms;
    // with the valve shut the outflow dies away over about 100 ms): a volume breath's limit
    // look-ahead takes the airway's rise as the valve closes on a full lung at that pace. Originally
    // the opening filtered over about 200 ms and the outflow over about 100 ms throughout. Guarded by
    // tst_ventmodel "expirationHoldsPeep:S-IPPV PEEP 0, C 11, R 35, pMax 59, f 11",
    // "expirationHoldsPeep:BiLevel 29/1, C 10, R 50, f 18" and
    // "expirationHoldsPeep:BiLevel 30/0, C 5, R 5, f 47".
    const int32_t closing = closingPressure(pCh);
    const int32_t c = fx::clamp(fx::wrap16(int32_t(m_pAwPrev) - closing), 0, kExhOpeningBand);
    const int32_t opening = m_fOpen.step(c, c > m_fOpen.out() ? tables::filter::ExhOpening : tables::filter::D);
    int32_t o = 0;
    const bool venting = int32_t(m_pAwPrev) > closing;
    if (venting)
        o = (opening * int32_t(fx::asr(int32_t(m_pAwPrev) * kExhOutflowGain, 15))) / 256;
    // While it drains the lung, the outflow is bounded by what the lung can drive through its
    // resistance with the airway at the valve's closing pressure pClose (1.7 times its pilot):
    // qExh <= inflow + 4 (pLung - pClose) / R, and never below 0, as a pilot-operated valve shuts
    // within milliseconds when the airway falls to its closing pressure. Originally the filtered
    // outflow unbounded, which drew the airway of an emptied lung below ambient. Guarded by
    // tst_ventmodel "airwayPressureWithinAmbientAndPMax:lung changed in an expiration" and (the
    // bound at pClose, not at ambient) "expirationHoldsPeep:IPPV PEEP 15, C 5, R 5".
    // The pilot sits behind a short line from the chamber and follows it within about 26 ms, on the
    // 2 ms step (stepIntegrators), so that the chamber's ripple while it is regulated stays off the
    // airway; the opening above is taken from the chamber, as from the pilot it let a volume breath
    // overshoot pMax.
    // Tested by a product: the bound's division is due only in the steps where it applies, which is
    // any step with an outflow (the bound falls below the inflow once the lung is below pClose).
    // Originally only the steps where the outflow exceeded the inflow, which let a lagged outflow
    // pass whole the moment it fell below the inflow. Guarded by tst_ventmodel
    // "pressureBreathsDoNotRing:PRVC 760 ml, f 34, PEEP 19, C 95, R 40".
    const int32_t outflow = m_fExh.step(o, venting ? tables::filter::ExhOutflow : tables::filter::E);
    // pLung - pClose in the lung state's scale (below 2^28 either way) and 1024 R (below 2^25).
    const int32_t head = m_xLung - (m_pClose << 12);
    const int32_t lungR = 1024 * std::max<int32_t>(patsimR, 1);
    const int32_t excess = outflow - inflow;
    const bool bounded = outflow > 0 && int64_t(excess) * lungR > head;
    m_qExh = fx::wrap16(bounded ? std::max(inflow + head / lungR, 0) : outflow);

    m_qLung = m_override ? m_overrideFlow : fx::wrap16(inflow - int32_t(m_qExh));

    const int16_t r = fx::wrap16(fx::asr(int32_t(patsimR) * m_qLung, 2));
    m_pAw = fx::wrap16(fx::asr(int64_t(fx::shl32(r, 12)) + m_xLung, 12));
}

void LungPlant::sample(uint8_t inspirationPrev, int32_t mode)
{
    PlantMeasurements& m = m_meas;
    m.pChHalf = static_cast<int16_t>((m_xCh >> 12) >> 1);
    m.pAwHalf = static_cast<int16_t>(fx::asr(m_pAw, 1));
    m.qMeas = static_cast<int16_t>(fx::asr(m_qValve, tables::kFlowSignalShift));
    m.qPos = static_cast<int16_t>(fx::clamp(m.qMeas, 0, 6400));
    m.qValveHalf = static_cast<int16_t>(fx::asr(m_qValve, 1));

    // Expected drop over the patient circuit at the present flow.
    const uint32_t qPos = uint32_t(m.qPos);
    const uint32_t q2 = std::min<uint32_t>(qPos * qPos / 1024, 0xFFFF);
    const uint32_t drop = ((qPos * 52429u) / 8192u + ((q2 * 41943u) >> 15) * 8u) >> 3;
    const bool bad = int32_t(m.pChHalf) >= 4 * (fx::asr(m.pAwHalf, 2) + int32_t((drop + 1280) >> 2));
    runSensorSelection(bad, inspirationPrev, mode);

    m.chamberSelected = m_selChamber;
    m.pCtl = m_selChamber ? m.pChHalf : m.pAwHalf;
    m.sensorsValid = 1;
}

void LungPlant::runSensorSelection(bool bad, uint8_t inspiration, int32_t mode)
{
    if (!m_selEntered) {
        m_selEntered = 1;
        m_prevInsp = inspiration;
        return;
    }
    // Watch part: during inspiration, more than 50 consecutive bad (good) samples switch the
    // verdict; expiration clears it.
    if (inspiration) {
        if (bad != (m_watchFault != 0)) {
            if (++m_watchCount > kSensorWatchLimit) {
                m_watchFault = bad;
                m_watchCount = 0;
            }
        } else {
            m_watchCount = 0;
        }
    } else {
        m_watchFault = 0;
        m_watchCount = 0;
    }

    // Selection part.
    if (!m_selChamber) {
        if (m_watchFault) {
            m_selChamber = 1;
            m_returnStage = 1; // in an inspiration with fault
        }
    } else if (modelMode(mode) == ModelMode::Inhalation && !m_watchFault) {
        m_selChamber = 0;
    } else {
        const bool rising = inspiration && !m_prevInsp;
        const bool falling = !inspiration && m_prevInsp;
        switch (m_returnStage) {
        case 1: // inspiration with fault: wait for its expiration
            if (falling)
                m_returnStage = 2;
            break;
        case 2: // expiration: wait for the next inspiration
            if (rising)
                m_returnStage = 3;
            break;
        default: // inspiration: its expiration without fault ends the chamber selection
            if (falling) {
                if (!m_watchFault)
                    m_selChamber = 0;
                else
                    m_returnStage = 2;
            }
            break;
        }
    }
    m_prevInsp = inspiration;
}

void LungPlant::stepIntegrators(uint16_t uValve, int16_t patsimC, bool twoMsStep)
{
    if (twoMsStep) {
        const int16_t v = static_cast<int16_t>((uValve >> 1) - kValveCommandBase);
        m_fValve.step(static_cast<int16_t>(lookupSigned(tables::kValveCharacteristic, v, m_valveCache)));
        m_qIn = (int32_t(m_fValve.out()) * tables::kValveToChamberQ6) >> 6;
    }

    const int32_t e = static_cast<int32_t>(fx::asr(int64_t(m_qIn) - int64_t(m_qOrif) * 256 - m_leak, 10));
    m_xCh = fx::clamp(int64_t(m_xCh) + fx::mulShr(fx::kScale16e5, fx::wrap32(int64_t(e) * 100000), 33), 0, kStateMax);

    // The lung's flow mostly stands still between base steps: its increment, a 64-bit division,
    // is taken again only when flow or compliance has changed.
    if (m_qLung != m_increment.qLung || patsimC != m_increment.patsimC) {
        m_increment.qLung = m_qLung;
        m_increment.patsimC = patsimC;
        m_increment.value = lungIncrement(m_qLung, patsimC);
    }
    m_xLung = fx::clamp(int64_t(m_xLung) + m_increment.value, 0, kStateMax);

    m_pAwPrev = m_pAw;
    if (twoMsStep) {
        m_qValve = static_cast<int16_t>(m_fValve.out());
        const int32_t pilot = m_fPilot.step(static_cast<int16_t>(m_xCh >> 12));
        m_pClose = closingPressure(pilot);
    }
}

} // namespace corvex::model
