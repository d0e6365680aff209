#pragma once

#include "service/ServiceCommand.h"

// The prop-valve enable signals of the monitoring processor and the controller, and the pwm.
class CmdSetValveEnable : public ServiceCommand
{
    Q_OBJECT

public:
    CmdSetValveEnable();

private:
    Reply run() override;
};
