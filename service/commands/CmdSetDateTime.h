#pragma once

#include "service/ServiceCommand.h"

// Sets the real-time clock from local time written yyyyMMddhhmmss.
class CmdSetDateTime : public ServiceCommand
{
    Q_OBJECT

public:
    CmdSetDateTime();

private:
    Reply run() override;
};
