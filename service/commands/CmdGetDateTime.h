#pragma once

#include "service/ServiceCommand.h"

// The real-time clock's date and time and whether the clock holds a valid time.
class CmdGetDateTime : public ServiceCommand
{
    Q_OBJECT

public:
    CmdGetDateTime();

private:
    Reply run() override;
};
