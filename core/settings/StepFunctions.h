#pragma once

class SettingManager;

// Step sizes that grow with the value, so that large values are reached in few encoder turns.
namespace StepFunctions {

int vt(int x);
int dPressure(int x);
// patsimR and patsimC.
int lungParameter(int x);

// Registers them on vt, dPressure, patsimR and patsimC; called once after the manager's init.
void registerAll(const SettingManager& manager);

} // namespace StepFunctions
