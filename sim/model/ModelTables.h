#pragma once

// Every constant table of the ventilator model, in one place.

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvex::model::tables {

// A breakpoint table: x ascending, y the values at the breakpoints.
template <typename X, typename Y, std::size_t N>
struct Table {
    std::array<X, N> x;
    std::array<Y, N> y;
    static constexpr std::size_t lastIndex = N - 1;
};

// ---- first-order filters ----

// Gain of one low-pass filter; `kShift` > 0 marks the two slow filters whose gain is the rounded
// fraction k / 2^kShift.
struct FilterGain {
    int32_t k;
    int kShift;
    bool isUnsigned;
};

namespace filter {
constexpr FilterGain A{1280, 0, false};
constexpr FilterGain B{3104, 0, false};
constexpr FilterGain C{5056, 0, false};
constexpr FilterGain D{105, 4, false};
constexpr FilterGain E{105, 3, false};
constexpr FilterGain F{1552, 0, true};
constexpr FilterGain G{328, 0, false};
constexpr FilterGain H{436, 0, false};
constexpr FilterGain I{130, 0, false};
constexpr FilterGain J{20736, 0, false};
constexpr FilterGain K{28416, 0, false};
constexpr FilterGain L{10368, 0, true};
constexpr FilterGain M{4064, 0, true};
constexpr FilterGain N{32768, 0, false};
constexpr FilterGain O{5952, 0, false};
constexpr FilterGain P{2112, 0, false};
// The exhalation valve's pilot behind its line from the chamber: about 26 ms, stepped every 2 ms.
constexpr FilterGain Pilot{2409, 0, false};
// The exhalation valve's opening as it rises, about 5 ms, and its outflow while it vents, about
// 1 ms, both stepped every 40 us (LungPlant::stepFlows); filters D and E pace their fall.
constexpr FilterGain ExhOpening{262, 0, false};
constexpr FilterGain ExhOutflow{1311, 0, false};
} // namespace filter

// ---- FIR: 14 Q17 taps, newest input first ----

constexpr std::array<int32_t, 14> kFirTaps{4103, 10237, 16384, 18429, 18429, 16384, 14339,
                                           10237, 8192, 6147, 4103, 2045, 2045, 2045};
constexpr int16_t kFirFill = 1600;
constexpr int16_t kDelayFill = 800;

// ---- plant ----

constexpr Table<int16_t, int16_t, 14> kOrifice{
    {0, 17, 70, 157, 279, 437, 629, 856, 1118, 1415, 1747, 2113, 2515, 8166},
    {0, 190, 561, 950, 1437, 1921, 2404, 2909, 3421, 3928, 4434, 4957, 5542, 13763}};

constexpr Table<int16_t, int16_t, 14> kChamberLeak{
    {0, 282, 666, 1203, 2150, 2432, 3046, 4480, 5798, 7194, 9344, 11802, 14541, 17613},
    {0, 350, 1136, 2010, 3320, 3670, 4456, 5767, 6816, 7864, 9262, 10748, 12321, 13981}};

// The valve's flow reaches the chamber as 4369/64 of it (Q6); the controller's flow signal is the
// valve's flow shifted down by kFlowSignalShift.
constexpr int32_t kValveToChamberQ6 = 4369;
constexpr int kFlowSignalShift = 3;
// The chamber's leak in the controller's flow signal, Q16: 64/4369 of it, an eighth of that.
constexpr int32_t kChamberLeakToFlow = ((int32_t(1) << 22) / kValveToChamberQ6) >> kFlowSignalShift;
static_assert(kChamberLeakToFlow == 120, "8/4369 in Q16");

// The hose system between the device and the patient: 0.9 ml/hPa, in tenths. The controller's
// volume measure takes the same compliance, in Q13, off what it delivers.
constexpr int32_t kHoseComplianceTenths = 9;
constexpr int32_t kHoseComplianceQ13 = (kHoseComplianceTenths * 8192 + 5) / 10;
static_assert(kHoseComplianceQ13 == 7373, "0.9 in Q13");

constexpr Table<int16_t, int16_t, 5> kValveCharacteristic{{0, 640, 960, 4960, 6560},
                                                         {0, 102, 1024, 23040, 24832}};

// ---- regulators ----

constexpr std::array<int16_t, 7> kPressureGainBreaks{58, 115, 288, 576, 1152, 2016, 3456};
constexpr std::array<uint16_t, 7> kPressureGainD{32768, 32768, 21845, 13107, 13107, 8738, 4369};
constexpr std::array<uint16_t, 7> kPressureGainP{16384, 16384, 32768, 21299, 11469, 4915, 3277};
constexpr std::array<uint16_t, 7> kPressureGainI{32768, 32768, 32768, 27307, 21845, 5461, 5461};

constexpr std::array<int16_t, 7> kCorrectionGainBreaks{128, 256, 640, 1280, 2560, 4480, 7680};
constexpr std::array<uint16_t, 7> kCorrectionGainD{14043, 14043, 23406, 32768, 9362, 14043, 18725};
constexpr std::array<uint16_t, 7> kCorrectionGainP{32768, 32768, 11469, 3277, 481, 240, 240};
constexpr std::array<uint16_t, 7> kCorrectionGainI{32768, 32768, 13107, 9830, 6554, 3277, 3277};

// Valve demand (Q14) to valve command.
constexpr Table<int16_t, int16_t, 10> kValveNoMix{
    {-1753, 541, 786, 1262, 1884, 8323, 14483, 15974, 16302, 16384},
    {-4160, 0, 320, 640, 960, 3520, 6400, 8000, 9600, 12800}};
constexpr Table<int16_t, int16_t, 10> kValveMix{
    {-5652, 590, 1638, 3391, 5833, 12255, 15270, 15647, 15909, 16384},
    {-4160, 0, 320, 640, 960, 1760, 2560, 3200, 3840, 5760}};
// The demand above which the valve table turns steep: one unit more opens the valve ten to thirty
// times as far as below it.
constexpr int16_t kValveSteepDemand = kValveNoMix.x[7];
// Weight (Q12) of the flow regulator's proportional term by the demand it has been giving.
// From the breakpoint at 14483 up, a unit of demand adds, relative to the flow the valve already
// gives, about two, seven, then fifteen times as much flow as below it.
constexpr Table<int16_t, int16_t, 3> kFlowProportionalWeight{{kValveNoMix.x[6], kValveSteepDemand, kValveNoMix.x[8]},
                                                             {4096, 512, 256}};

// The exhalation valve's pilot gain, 0.85 in Q15: doubled, the valve opens above 1.7 times its
// pilot, the chamber. Its inverse is the chamber's share (Q15) of the airway pressure at which the
// valve shuts, which the limit's regulation aims the chamber at.
constexpr int32_t kExhPilotGain = 27853;
constexpr int32_t kExhClosingShare = (int32_t(1) << 30) / (2 * kExhPilotGain);
static_assert(kExhClosingShare == 19275, "1/1.7 in Q15");

// The pressure limit of a volume breath looks ahead by the airway's rise over this many 2 ms steps;
// the regulator that takes over there regulates the same foreseen pressure while the airway rises.
constexpr int32_t kLimitLookAhead = 2;

// Flow-setpoint adaptation gain by the volume flow.
constexpr Table<uint16_t, uint16_t, 3> kFlowAdaptGain{{26, 224, 531}, {26214, 16384, 6554}};

// ---- breath detector (index 0 is never selected) ----

constexpr std::array<int16_t, 16> kDetectQ1{0, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
constexpr std::array<int16_t, 16> kDetectQ2{0, 95, 90, 85, 80, 75, 70, 67, 64, 61, 58, 55, 50, 40, 40, 40};
// Inspiratory sensitivity setting to table index: the setting's index (0 below 2, else up to 14)
// looked up here.
constexpr std::array<uint8_t, 15> kDetectQIndex{15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
constexpr std::array<int16_t, 11> kDetectV1{-5000, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50};
constexpr std::array<int16_t, 11> kDetectV2{6000, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58};
constexpr std::array<int16_t, 11> kDetectV3{150, 5, 3, 0, -3, -5, -7, -9, -11, -13, -15};

} // namespace corvex::model::tables
