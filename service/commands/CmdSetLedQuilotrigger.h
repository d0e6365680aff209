#pragma once

#include "service/ServiceCommand.h"

// The LED of the trigger accessory.
class CmdSetLedQuilotrigger : public ServiceCommand
{
    Q_OBJECT

public:
    CmdSetLedQuilotrigger();

private:
    Reply run() override;
};
