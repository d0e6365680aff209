#pragma once

#include "service/ServiceCommand.h"

// Answers the device type.
class CmdGetDeviceType : public ServiceCommand
{
    Q_OBJECT

public:
    CmdGetDeviceType();

private:
    Reply run() override;
};
