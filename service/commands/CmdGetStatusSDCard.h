#pragma once

#include "service/ServiceCommand.h"

// Whether a memory card is inserted and accessible.
class CmdGetStatusSDCard : public ServiceCommand
{
    Q_OBJECT

public:
    CmdGetStatusSDCard();

private:
    Reply run() override;
};
