#pragma once

#include "service/ServiceCommand.h"

// Whether the link between the device computer and the monitoring processor tested good.
class CmdGetStatusIccMsp : public ServiceCommand
{
    Q_OBJECT

public:
    CmdGetStatusIccMsp();

private:
    Reply run() override;
};
