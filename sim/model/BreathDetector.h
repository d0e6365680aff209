#pragma once

#include "sim/model/Blocks.h"

#include <cstdint>

namespace corvex::model {

// Detects the patient's own breathing efforts on the flow signal (the only floating-point part of
// the model): an inspiratory effort during expiration (result 1) and the end of the inspiratory
// effort during inspiration (result 2). In front of it two fixed-point threshold triggers.
class BreathDetector
{
public:
    enum Result : uint8_t { None = 0, Effort = 1, EndOfInspiration = 2 };

    // Inputs of one 10 ms evaluation.
    struct Inputs {
        int16_t triggerLevel = 0; // setpoint record: 0 disables the whole stage
        uint8_t enabled = 0;      // the detector replaces the threshold triggers
        uint8_t inspiration = 0;
        int16_t qMeas = 0;
        int16_t qValveHalf = 0;
        int16_t inspSensitivity = 0;
        int16_t expSensitivity = 0;
        int16_t pressureRamp = 0;
        uint16_t subTicks = 0;       // 10 ms copy
        uint16_t expSinceBreath = 0; // 10 ms copy
        int16_t pTarget = 0;         // 1/256 hPa
        int16_t pCtl = 0;            // 1/128 hPa
    };

    void reset();
    void run(const Inputs& in);

    // The two trigger flags handed (through the unit delay) to the breath-phase control.
    uint8_t effort() const { return m_effort; }
    uint8_t endOfInspiration() const { return m_end; }

    // Building blocks and the detector itself, exposed for tests.
    static float lowPass(float n, float y, float x);
    static float deadBand(float a, float w);
    static int crossing(float a, float b, float c, float d);
    static uint8_t qIndex(int16_t inspSensitivity);
    static uint8_t vIndex(int16_t expSensitivity);
    void detect(int16_t phase, float flow, uint8_t armed, uint8_t qIdx, uint8_t vIdx);
    uint8_t result() const { return m_result; }
    uint8_t reason() const { return m_reason; }

private:
    void thresholds(const Inputs& in);

    uint8_t m_effort = 0;
    uint8_t m_end = 0;

    // Threshold triggers.
    LowPass m_fFlow{tables::filter::J};
    int32_t m_peak = 0;
    uint8_t m_prevInsp = 0;

    // Detector state.
    uint8_t m_result = 0;
    uint8_t m_reason = 0;
    int16_t m_lastPhase = 0;
    uint16_t m_inspCount = 0;
    uint16_t m_expCount = 0;
    float m_slowAvg = 0;
    float m_fast = 0;
    float m_deriv = 0;
    float m_derivPrev = 0;
    float m_mid = 0;
    float m_midPrev = 0;
    float m_base = 0;
    float m_peakFlow = 0;
    float m_peakBase = 0;
    float m_rawPrev = 0;
};

} // namespace corvex::model
