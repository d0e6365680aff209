#pragma once

#include "service/ServiceCommand.h"

// Does nothing: a check that the line answers.
class CmdTest : public ServiceCommand
{
    Q_OBJECT

public:
    CmdTest();

private:
    Reply run() override;
};
