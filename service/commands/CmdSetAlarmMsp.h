#pragma once

#include "service/ServiceCommand.h"

// The alarm LED and buzzer through the monitoring processor.
class CmdSetAlarmMsp : public ServiceCommand
{
    Q_OBJECT

public:
    CmdSetAlarmMsp();

private:
    Reply run() override;
};
