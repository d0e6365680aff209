#pragma once

#include <QObject>

// The simulated ventilator's driver. For now it only keeps the trigger accessory's inputs.
class SimWrapper : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    void setTriggerInputs(bool accessoryEnabled, bool buttonPressed);

    bool triggerEnabled() const { return accessoryEnabled; }
    bool triggerPressed() const { return buttonPressed; }

private:
    bool accessoryEnabled = true;
    bool buttonPressed = false;
};
