#pragma once

#include "service/ServiceCommand.h"

// Reads the signed settings document line by line from its own connection until an empty line, then
// applies it when its digest holds.
class CmdSetAllConfig : public ServiceCommand
{
    Q_OBJECT

public:
    // Far more than the settings document needs; a longer one is refused whole.
    static constexpr int maxDocumentSize = 256 * 1024;

    CmdSetAllConfig();

    bool processInput() override;
    void release() override;

private:
    Reply run() override;
    void finish();

    QByteArray buffer;
    bool overflowed = false;
};
