#include "sim/SimWrapper.h"

void SimWrapper::setTriggerInputs(bool enabled, bool pressed)
{
    accessoryEnabled = enabled;
    buttonPressed = pressed;
}
