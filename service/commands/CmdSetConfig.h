#pragma once

#include "service/ServiceCommand.h"

// Sets one configuration variable to a number on its grid, a value name or its default, and saves.
class CmdSetConfig : public ServiceCommand
{
    Q_OBJECT

public:
    CmdSetConfig();

private:
    Reply run() override;
};
