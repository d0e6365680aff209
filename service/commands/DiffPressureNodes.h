#pragma once

// The fixed differential-pressure nodes of the flow calibration, in Pa.
namespace DiffPressureNodes {

constexpr int pressures[] = {20, 100, 300, 800};
constexpr int count = int(sizeof pressures / sizeof pressures[0]);

} // namespace DiffPressureNodes
