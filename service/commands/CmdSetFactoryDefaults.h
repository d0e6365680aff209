#pragma once

#include "service/ServiceCommand.h"

// Gives every persistent setting but the mainboard serial number its factory default, and writes the
// settings file.
class CmdSetFactoryDefaults : public ServiceCommand
{
    Q_OBJECT

public:
    CmdSetFactoryDefaults();

private:
    Reply run() override;
    static void setDefaults();
};
