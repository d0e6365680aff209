#pragma once

#include "core/settings/Md5Xml.h"
#include "service/ServiceCommand.h"

#include <QTimer>

#include <chrono>

// Reads the signed settings document line by line from its own connection until an empty line, then
// applies it when its digest holds.
class CmdSetAllConfig : public ServiceCommand
{
    Q_OBJECT

public:
    // A longer document is refused whole.
    static constexpr int maxDocumentSize = Md5Xml::maxDocumentSize;

    // A client that sends no line for this long loses the document, and the line is free again.
    static constexpr std::chrono::milliseconds defaultReceiveTimeout{30000};

    CmdSetAllConfig();

    bool processInput() override;
    void release() override;
    void setReceiveTimeout(std::chrono::milliseconds timeout) { idle.setInterval(timeout); }

private slots:
    void timedOut();

private:
    Reply run() override;
    void finish();

    QByteArray buffer;
    bool overflowed = false;
    QTimer idle;
};
