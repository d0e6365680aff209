#pragma once

#include "core/settings/SettingManager.h"
#include "core/texts/Basics.h"
#include "service/ServiceInterpreter.h"
#include "service/pages/PageScreens.h"

// The device software's composition root below the screens: the repository, the setting manager and
// the service interpreter, built in this order once the I/O manager exists and deleted in reverse
// before it. Building it loads the settings, counts the power cycle, logs the power-on and tells the
// I/O manager that the settings are ready; the root widget, built next, gets the repository, the
// setting manager and the builder of its operator, service and update screens.
class DeviceSoftware
{
public:
    DeviceSoftware();

    DeviceSoftware(const DeviceSoftware&) = delete;
    DeviceSoftware& operator=(const DeviceSoftware&) = delete;

    Basics& repository() { return basics; }
    SettingManager& settings() { return settingManager; }
    ServiceInterpreter& interpreter() { return serviceInterpreter; }
    const ModeScreens& modeScreens() const { return screens; }

private:
    Basics basics;
    SettingManager settingManager;
    ServiceInterpreter serviceInterpreter;
    PageScreens screens;
};
