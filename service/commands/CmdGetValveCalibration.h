#pragma once

#include "service/ServiceCommand.h"

// The stored prop-valve calibration of both valves as a table.
class CmdGetValveCalibration : public ServiceCommand
{
    Q_OBJECT

public:
    CmdGetValveCalibration();

private:
    Reply run() override;
};
