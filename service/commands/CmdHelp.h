#pragma once

#include "service/ServiceCommand.h"

// The command listing, or one command's detailed help.
class CmdHelp : public ServiceCommand
{
    Q_OBJECT

public:
    CmdHelp();

private:
    Reply run() override;
};
