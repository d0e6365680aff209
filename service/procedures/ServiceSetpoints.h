#pragma once

// Put the ventilation controller into one regulation mode, each clearing the other set-points first.
// The values are in the set-point settings' own units and must be valid for them.
namespace ServiceSetpoints {

// PATH::settings_dPressure, 1/100 hPa.
void setDiffPressure(int value);
// PATH::settings_flowSTP, l/min.
void setFlowSTP(int value);
// PATH::settings_pmc, 1/10 hPa.
void setPMC(int value);
// PATH::settings_iValve, mA; the change to the test mode is left out when the controller is in it already.
void setValveCurrent(int value);
// The fixed pressure-controlled ventilation of the bleed-time test.
void startBleedTestVentilation();

} // namespace ServiceSetpoints
