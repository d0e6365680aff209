#pragma once

#include <QByteArray>
#include <QObject>
#include <QStringList>

// The process handle of the service command that runs programs. This build's process starts nothing.
class QuiloProcess : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

public slots:
    virtual int start(const QStringList& /*arguments*/) { return -1; }
    virtual QByteArray readOutput() { return QByteArray(); }
    virtual int writeInput(const QByteArray& /*input*/) { return -1; }
    virtual int finish() { return 0; }
    virtual int exitCode() { return 0; }

signals:
    void activated(int);
};
