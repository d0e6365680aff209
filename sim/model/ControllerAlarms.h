#pragma once

#include "sim/model/Blocks.h"
#include "sim/model/ModelMode.h"

#include <cstdint>

namespace corvex::model {

// Signals the alarm monitors read (pressures in 1/128 hPa unless stated).
struct AlarmInputs {
    uint8_t ventilating = 0;  // controller device mode 2
    ModelMode mode = ModelMode::Ippv; // the mode of the controller's record
    uint8_t insp = 0;         // the model's inspiration output
    int16_t pAwHalf = 0;
    int16_t pChHalf = 0;
    int16_t qValveHalf = 0;
    int16_t peep = 0;         // 1/256 hPa
    uint16_t pMax = 0;        // 1/512 hPa
    int16_t pTarget = 0;      // 1/256 hPa
    uint16_t vt = 0;
    int16_t flowVt = 0;
    uint8_t apnoeaSeconds = 45;
    uint8_t holdFlag = 0;     // the volume delivery was cut by the pressure limit
    uint8_t flowActive = 0;
    uint8_t checkDone = 0;    // CHECK watched its full 117 ticks
    uint8_t suspended = 0;    // valve control suspended (START, CHECK watch or hold-off)
    int32_t lastVolume = 0;   // delivered volume of the last window, 1/16 ml
    uint16_t windowsClosed = 0; // counts the closed volume windows
    uint8_t plausibleCalibration = 1;
    uint8_t plausibleVentilation = 1;
    uint8_t selfTestAbort = 0;
    uint8_t selfTestPressure = 0;
    uint8_t calTimeoutA = 0;
    uint8_t calTimeoutB = 0;
    uint8_t calRampFlag = 0;
};

// A condition seen in two consecutive breaths (one in mode 10) raises the alarm; one good breath
// ends it. The strict form (airway pressure low in expiration) needs a good breath between the two
// bad ones and two good breaths to clear.
class BreathConfirmation
{
public:
    explicit constexpr BreathConfirmation(bool strict = false) : m_strict(strict) {}
    void reset() { m_state = Ok; }
    void good();
    void bad(bool cpr);
    void longExpiration();
    uint8_t ok() const { return m_state != Alarm && m_state != Clearing; }

private:
    enum State : uint8_t { Ok, OneBad, OneBadWaiting, Alarm, Clearing };
    bool m_strict;
    State m_state = Ok;
};

// The controller's alarm monitors, their 3 s debouncers and the alarm word.
class ControllerAlarms
{
public:
    void reset();

    void run5ms(const AlarmInputs& in);
    void run10ms(const AlarmInputs& in);
    void run100ms(const AlarmInputs& in);
    // End of a 100 ms step: the debounced flags are held for the next 100 ms.
    void holdDebounced();

    uint16_t word() const;
    // Held debounced OK flags the rest of the model reads.
    uint8_t supplyOk() const { return m_held[kSupplyCritical]; }
    uint8_t summaryOk() const { return m_held[kSummary]; }
    uint8_t supplyLowOk() const { return m_held[kSupplyLow]; }
    uint8_t airwayLowOk() const { return m_held[kAirwayLow]; }
    uint8_t apnoeaOk() const { return m_held[kApnoea]; }
    // Undebounced OK flag of a bit, for tests.
    uint8_t rawOk(uint16_t bit) const;

private:
    enum Flag { kSupplyLow, kSupplyHigh, kPeepHigh, kAirwayLow, kApnoea, kSummary, kVolume, kTempHigh, kTempCritical,
                kTempLow, kAirwayHigh, kSupplyCritical, kFlagCount };
    // Before the first mode is seen: unequal to every mode, so the first one counts as a change.
    static constexpr ModelMode kNoMode = static_cast<ModelMode>(-1);

    void resetVentilationMonitors();
    void peepHigh(const AlarmInputs& in, bool inspStart, bool expStart);
    void airwayLow(const AlarmInputs& in, bool inspStart, bool inspEnd, bool expStart);
    void airwayHigh(const AlarmInputs& in, bool inspEnd, bool expStart);
    void summary5ms(const AlarmInputs& in, bool inspStart);
    void supplyCritical(const AlarmInputs& in);
    void temperature();
    void apnoea(const AlarmInputs& in);
    void volume(const AlarmInputs& in);

    uint8_t m_ok[kFlagCount] = {};
    uint8_t m_held[kFlagCount] = {};
    MinimumHold30 m_debounce[kFlagCount];

    // 5 ms monitors.
    uint8_t m_prevInsp5 = 0;
    uint8_t m_prevVent5 = 0;
    ModelMode m_prevMode5 = kNoMode;
    LowPass m_fAw{tables::filter::C};
    LowPass m_fCh{tables::filter::C};
    // The PEEP chart of one expiration.
    enum PeepState : uint8_t { PeepIdle, PeepHighCounting, PeepNormalCounting, PeepHigh, PeepNormal };
    PeepState m_peepState = PeepIdle;
    uint16_t m_peepCount = 0;
    uint16_t m_peepExp = 0;
    BreathConfirmation m_peepConfirm;
    uint16_t m_lowAReached = 0;
    uint16_t m_lowAInsp = 0;
    uint8_t m_lowAGood = 0;
    uint16_t m_lowAExp = 0;
    BreathConfirmation m_lowAConfirm;
    // A condition counted into a fault and counted out of it again.
    enum FaultState : uint8_t { FaultOk, FaultCounting, Fault, FaultRecovering };
    FaultState m_lowBState = FaultOk;
    uint16_t m_lowBCount = 0;
    uint16_t m_lowBExp = 0;
    BreathConfirmation m_lowBConfirm{true};
    uint16_t m_highCount = 0;
    uint8_t m_highSeen = 0;
    uint8_t m_holdSeen = 0;
    uint16_t m_highExp = 0;
    BreathConfirmation m_highAConfirm;
    BreathConfirmation m_highBConfirm;
    uint8_t m_cEntered = 0;
    FaultState m_cState = FaultOk;
    uint16_t m_cCount = 0;
    uint8_t m_cAlarm = 0;
    uint8_t m_selfCheckPrev[5] = {};
    uint8_t m_selfCheckGood = 1;
    uint8_t m_checkDonePrev = 0;
    FaultAfterEvents<5> m_breathCount;
    uint16_t m_latchCount = 0;
    uint8_t m_latchOk = 1;

    // 10 ms monitors.
    FaultState m_supplyState = FaultOk;
    uint16_t m_supplyCount = 0;
    uint8_t m_prevInsp10 = 0;
    BreathConfirmation m_volumeConfirm;
    uint8_t m_cleanDelivery = 0;
    uint8_t m_prevFlowActive = 0;
    uint8_t m_holdDuringFlow = 0;
    ModelMode m_volMode = kNoMode;
    uint16_t m_volVt = 0;
    uint8_t m_volFlowOn = 0;
    uint16_t m_volWindows = 0;  // the window count last seen
    int32_t m_volMeasured = 0;  // the volume of the last window closed while the monitor ran
    uint8_t m_volValid = 0;
    uint8_t m_volBreathJudged = 0; // the running or last breath began under the mode and vt judged by

    // 100 ms monitors.
    Fir m_tempFir;
    uint8_t m_tempHighCount = 0;
    uint8_t m_tempLowCount = 0;
    uint8_t m_tempHigh = 0;
    uint8_t m_tempLow = 0;
    uint16_t m_tempCritCount = 0;
    uint8_t m_prevVent100 = 0;
    uint8_t m_prevInsp100 = 0;
    uint16_t m_apnoeaCount = 0;
    uint8_t m_apnoeaAlarm = 0;
    uint8_t m_apnoeaInsp = 0;
    uint16_t m_apnoeaQuiet = 0;
    uint8_t m_apnoeaWaiting = 0;
};

} // namespace corvex::model
