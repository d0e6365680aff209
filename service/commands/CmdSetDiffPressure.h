#pragma once

#include "service/commands/RegulatorCommand.h"

// A constant differential pressure, given in Pa or as one of the fixed nodes.
class CmdSetDiffPressure : public RegulatorCommand
{
    Q_OBJECT

public:
    CmdSetDiffPressure();

private:
    Reply run() override;
};
