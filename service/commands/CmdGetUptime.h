#pragma once

#include "service/ServiceCommand.h"

// Whole seconds since the I/O manager was created.
class CmdGetUptime : public ServiceCommand
{
    Q_OBJECT

public:
    CmdGetUptime();

private:
    Reply run() override;
};
