#pragma once

#include "service/ServiceCommand.h"

// Closes and clears the status log.
class CmdClearStatusLog : public ServiceCommand
{
    Q_OBJECT

public:
    CmdClearStatusLog();

private:
    Reply run() override;
};
