#pragma once

#include "service/ServiceCommand.h"

// Sets the next maintenance to a number of days from now.
class CmdSetNextMaintenance : public ServiceCommand
{
    Q_OBJECT

public:
    CmdSetNextMaintenance();

private:
    Reply run() override;
};
