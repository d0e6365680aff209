#pragma once

#include "service/ServiceCommand.h"

// Whether the link between the device computer and the ventilation controller tested good.
class CmdGetStatusIccXe : public ServiceCommand
{
    Q_OBJECT

public:
    CmdGetStatusIccXe();

private:
    Reply run() override;
};
