#pragma once

#include "service/ServiceCommand.h"

// All persistent configuration variables as the signed settings document, one output line per line.
class CmdGetAllConfig : public ServiceCommand
{
    Q_OBJECT

public:
    CmdGetAllConfig();

private:
    Reply run() override;
};
