#pragma once

#include "service/commands/RegulatorCommand.h"

// A constant mixing-chamber pressure.
class CmdSetPMC : public RegulatorCommand
{
    Q_OBJECT

public:
    CmdSetPMC();

private:
    Reply run() override;
};
