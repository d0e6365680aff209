#pragma once

#include "service/ServiceCommand.h"

// Whether the trigger accessory is connected and its button pressed.
class CmdGetStatusQuilotrigger : public ServiceCommand
{
    Q_OBJECT

public:
    CmdGetStatusQuilotrigger();

private:
    Reply run() override;
};
