#pragma once

#include "core/settings/Md5Xml.h"
#include "service/ServiceCommand.h"

// Reads the signed settings document line by line from its own connection until an empty line, then
// applies it when its digest holds.
class CmdSetAllConfig : public ServiceCommand
{
    Q_OBJECT

public:
    // A longer document is refused whole.
    static constexpr int maxDocumentSize = Md5Xml::maxDocumentSize;

    CmdSetAllConfig();

    bool processInput() override;
    void release() override;

private:
    Reply run() override;
    void finish();

    QByteArray buffer;
    bool overflowed = false;
};
