#pragma once

#include "core/settings/Md5Xml.h"
#include "service/ServiceCommand.h"

#include <QTimer>

#include <chrono>

// Reads the signed settings document line by line from its own connection until an empty line, then
// applies it when its digest holds. Nothing is applied when it is aborted or times out.
class CmdSetAllConfig : public ServiceCommand
{
    Q_OBJECT

public:
    // A longer document is refused whole.
    static constexpr int maxDocumentSize = Md5Xml::maxDocumentSize;

    // This long after its start the command ends, whatever has arrived, and nothing is applied: a
    // client feeding lines slowly cannot hold the service line.
    static constexpr std::chrono::milliseconds defaultReceiveTimeout{60000};

    CmdSetAllConfig();

    bool processInput() override;
    // From another connection; on its own connection "abort" is a line of the document.
    bool abort() override;
    void release() override;
    void setReceiveTimeout(std::chrono::milliseconds timeout) { deadline.setInterval(timeout); }

private slots:
    void timedOut();

private:
    Reply run() override;
    // One line of the document; true when it ended the document (the empty line).
    bool takeLine(QByteArray line);
    void finish();

    QByteArray buffer;
    bool overflowed = false;
    QTimer deadline;
};
