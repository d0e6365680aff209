#pragma once

#include "service/ServiceCommand.h"

// The alarm LED and speaker through the device computer, optionally with the boosted volume.
class CmdSetAlarmEpc : public ServiceCommand
{
    Q_OBJECT

public:
    CmdSetAlarmEpc();

private:
    Reply run() override;
};
