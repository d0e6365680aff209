#pragma once

#include "service/ServiceCommand.h"

// Starts or stops the fixed ventilation of the bleed-time test; the drop time is read as a sensor.
class CmdTestBleedTime : public ServiceCommand
{
    Q_OBJECT

public:
    CmdTestBleedTime();

private:
    Reply run() override;
};
