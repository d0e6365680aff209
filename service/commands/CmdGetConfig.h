#pragma once

#include "service/ServiceCommand.h"

// One configuration variable's value, unit and value name.
class CmdGetConfig : public ServiceCommand
{
    Q_OBJECT

public:
    CmdGetConfig();

private:
    Reply run() override;
};
