#pragma once

#include "service/ServiceCommand.h"

// The stored flow calibration as a table.
class CmdGetFlowCalibration : public ServiceCommand
{
    Q_OBJECT

public:
    CmdGetFlowCalibration();

private:
    Reply run() override;
};
