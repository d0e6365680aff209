#pragma once

#include "service/ServiceCommand.h"

// Whether a client answers on the internal I2C bus at an address.
class CmdTestI2cClient : public ServiceCommand
{
    Q_OBJECT

public:
    CmdTestI2cClient();

private:
    Reply run() override;
};
