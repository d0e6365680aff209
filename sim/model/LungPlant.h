#pragma once

#include "sim/model/Blocks.h"

#include <cstdint>

namespace corvex::model {

// The controller's view of the plant, sampled every 2 ms (pressures in 1/128 hPa).
struct PlantMeasurements {
    int16_t pChHalf = 0;
    int16_t pAwHalf = 0;
    int16_t qMeas = 0;      // controller flow signal
    int16_t qPos = 0;       // qMeas limited to 0..6400
    int16_t qValveHalf = 0;
    int16_t pCtl = 0;       // sensor-selected pressure
    uint8_t sensorsValid = 0;
    uint8_t chamberSelected = 0;
};

// Valve, chamber, exhalation valve and a lung of one resistance and one compliance; runs every
// 40 us base step and forms the airway pressure (1/256 hPa).
class LungPlant
{
public:
    static constexpr int32_t kStateMax = 0x7800000; // 120 hPa with 12 fraction bits
    // The pressure limit holds the exhalation valve shut no higher than 1 hPa above it (1/256 hPa).
    static constexpr int32_t kLimitVentBand = 256;

    void reset();

    // First half of the base step: flows and airway pressure.
    void stepFlows(int16_t patsimR);
    // Controller sampling (2 ms): measurements and the airway-sensor selection.
    void sample(uint8_t inspirationPrev, int32_t mode);
    // Second half of the base step: valve path (on 2 ms steps) and the two integrators.
    void stepIntegrators(uint16_t uValve, int16_t patsimC, bool twoMsStep);

    int16_t airwayPressure() const { return m_pAw; }
    int16_t chamberPressure() const { return static_cast<int16_t>(m_xCh >> 12); }
    int16_t lungPressure() const { return static_cast<int16_t>(m_xLung >> 12); }
    int16_t lungFlow() const { return m_qLung; }
    int16_t valveFlow() const { return m_qValve; }
    static int32_t lungIncrement(int16_t qLung, int16_t patsimC);
    const PlantMeasurements& measurements() const { return m_meas; }

    // The pressure limit in force (1/256 hPa; 0: none). It holds the exhalation valve's pilot, so
    // that the valve lets out an airway above the limit by more than kLimitVentBand.
    void setPressureLimit(int32_t pLimit) { m_closingLimit = pLimit > 0 ? pLimit + kLimitVentBand : INT32_MAX; }

    // For tests of the lung alone: the net lung flow overrides the valve and exhalation path.
    void setLungFlowOverride(bool on, int16_t qLung) { m_override = on; m_overrideFlow = qLung; }

private:
    void runSensorSelection(bool bad, uint8_t inspiration, int32_t mode);
    int32_t orificeFlow(int32_t dp, int16_t patsimR);
    static int32_t solveOrifice(int32_t dp, int16_t patsimR, int32_t& piece);
    // The exhalation valve's closing pressure, 1.7 times its pilot's, held by the pressure limit.
    int32_t closingPressure(int32_t pilot) const;

    int32_t m_xCh = 0;
    int32_t m_xLung = 0;
    int16_t m_pAw = 0;
    int16_t m_pAwPrev = 0;
    int16_t m_qOrif = 0;
    int16_t m_qExh = 0;
    int16_t m_qLung = 0;
    int16_t m_leak = 0;
    int16_t m_qValve = 0;
    int32_t m_qIn = 0;
    HeldLookup m_leakHeld;
    int32_t m_valveCache = 0;

    // The last orifice solution, what it was solved from (dp INT32_MIN: none yet) and the piece the
    // next search starts from.
    struct OrificeSolution {
        int32_t dp = INT32_MIN;
        int16_t patsimR = 0;
        int32_t from = 0;  // the piece its search started on
        int32_t piece = 0; // the piece it ended on
        int32_t flow = 0;
    };
    OrificeSolution m_orifice;
    // The last lung increment and the flow and compliance it was taken for (INT32_MIN: none yet).
    struct HeldIncrement {
        int32_t qLung = INT32_MIN;
        int16_t patsimC = 0;
        int32_t value = 0;
    };
    HeldIncrement m_increment;

    LowPass m_fOpen{tables::filter::D};
    LowPass m_fPilot{tables::filter::Pilot}; // the exhalation valve's pilot behind its line
    int32_t m_pClose = 0;                    // the exhalation valve's closing pressure, 1.7 x the pilot
    int32_t m_closingLimit = INT32_MAX;      // the closing pressure the pressure limit holds the pilot at
    LowPass m_fExh{tables::filter::E};
    LowPass m_fValve{tables::filter::K};

    PlantMeasurements m_meas;

    // Airway-sensor selection chart.
    uint8_t m_selEntered = 0;
    uint8_t m_watchFault = 0;
    uint16_t m_watchCount = 0;
    uint8_t m_selChamber = 0;
    uint8_t m_returnStage = 0; // breath-without-fault progress while on the chamber sensor
    uint8_t m_prevInsp = 0;

    bool m_override = false;
    int16_t m_overrideFlow = 0;
};

} // namespace corvex::model
