#pragma once

#include "service/ServiceCommand.h"

// Switches the device to its service menu.
class CmdSetServiceMode : public ServiceCommand
{
    Q_OBJECT

public:
    CmdSetServiceMode();

private:
    Reply run() override;
};
