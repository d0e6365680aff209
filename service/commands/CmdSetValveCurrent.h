#pragma once

#include "service/ServiceCommand.h"

// A constant prop-valve current.
class CmdSetValveCurrent : public ServiceCommand
{
    Q_OBJECT

public:
    CmdSetValveCurrent();

private:
    Reply run() override;
};
