#pragma once

#include <QList>
#include <QObject>
#include <QString>

class QIODevice;

// The Bluetooth adapter interface; it owns its connection objects.
class BTAdapter : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~BTAdapter() override;

    const QString& macAddress() const { return mac; }

    // Makes the adapter discoverable and answers with ready() when done.
    virtual void makeDiscoverable() = 0;
    virtual void endDiscoverable() = 0;
    virtual bool connectTo(const QString& address) = 0;
    virtual quint64 transfer(quint64 bytes) = 0;
    virtual void closeConnections() = 0;

signals:
    void newConnection();
    void connectionRequestFailed();
    void ready();

protected:
    QList<QIODevice*> pendingConnections;
    QList<QIODevice*> openConnections;
    QString mac;
};
