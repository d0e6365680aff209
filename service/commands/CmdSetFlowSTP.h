#pragma once

#include "service/ServiceCommand.h"

// A constant flow at standard conditions.
class CmdSetFlowSTP : public ServiceCommand
{
    Q_OBJECT

public:
    CmdSetFlowSTP();

private:
    Reply run() override;
};
