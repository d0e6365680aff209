#pragma once

#include "service/ServiceCommand.h"

// The names of all configuration variables.
class CmdGetConfigList : public ServiceCommand
{
    Q_OBJECT

public:
    CmdGetConfigList();
    // Lists the variables as they are now, not as they were when the interpreter was built.
    QString detailedHelp() const override;

private:
    Reply run() override;
};
