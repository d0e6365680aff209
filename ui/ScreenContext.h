#pragma once

class Basics;
class IoManager;
class SettingManager;

// What the device's screens use of the device software: the repository, the live settings and the
// I/O manager. The root widget gets it from the device software and hands it to every screen it
// builds, and each screen to the widgets it builds; all three outlive every screen of a power cycle.
// Copies refer to the same objects.
struct ScreenContext {
    Basics& repository;
    SettingManager& settings;
    IoManager& io;
};
