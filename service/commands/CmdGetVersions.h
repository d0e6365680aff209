#pragma once

#include "service/ServiceCommand.h"

// The software and hardware versions of the I/O manager's version record.
class CmdGetVersions : public ServiceCommand
{
    Q_OBJECT

public:
    CmdGetVersions();

private:
    Reply run() override;
};
