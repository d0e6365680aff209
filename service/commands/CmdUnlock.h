#pragma once

#include "service/ServiceCommand.h"

// Opens the locked interpreter when its argument equals the expected password.
class CmdUnlock : public ServiceCommand
{
    Q_OBJECT

public:
    explicit CmdUnlock(const QString& password);

private:
    Reply run() override;

    const QByteArray expected;
};
