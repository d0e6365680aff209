#pragma once

class Basics;
class IoManager;
class SettingManager;

// The device software's singletons. Each is set by the constructor of the object it names, which first
// checks that it is empty, and cleared by that object's destructor.
namespace global {
extern IoManager* ioManager;
extern SettingManager* settingManager;
extern Basics* basics;
} // namespace global
