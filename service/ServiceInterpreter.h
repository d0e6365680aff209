#pragma once

#include "service/ServiceCommand.h"
#include "service/ServiceCommandLine.h"

#include <QObject>

#include <memory>
#include <vector>

class QIODevice;

// Turns the lines of the service connections into service commands and writes their replies back.
// One interpreter, one lock and one running command serve all connections. It starts locked; the first
// successful `unlock` opens it for good.
//
// Its owner connects IoManager::newServiceData to newServiceData. The password is handed in, kept apart
// from the settings; configuredPassword() is the device's own.
class ServiceInterpreter : public QObject
{
    Q_OBJECT

public:
    // Longer lines are refused whole; the socket buffer holds far more, so a line never arrives cut.
    static constexpr int maxLineLength = 4096;

    // CORVEX_SERVICE_PASSWORD, or the built-in default when it is unset or empty.
    static QString configuredPassword();

    explicit ServiceInterpreter(const QString& password);
    ~ServiceInterpreter() override;

    // The final reply of the active command: written to its connection, and the interpreter is idle.
    void commandDone(const ServiceCommand::Reply& reply);
    // Exact, case-sensitive; null for an unknown word.
    ServiceCommand* findCommand(const char* word) const;
    // The command table in help order.
    const std::vector<std::unique_ptr<ServiceCommand>>& commands() const { return table; }
    ServiceCommand* activeCommand() const { return active; }
    bool isLocked() const { return lockHolder != nullptr; }

public slots:
    // Reads at most one whole line from `io`, unless the active command takes the input first.
    void newServiceData(QIODevice& io);

private slots:
    void connectionClosed();

private:
    // False when the line was overlong or a part of one, which is then dropped.
    bool readLine(QIODevice& io, QByteArray& line);
    void handleLine(QIODevice& io);
    void startCommand(QIODevice& io);
    void watch(QIODevice& io);

    ServiceCommandLine line;
    ServiceCommand* active = nullptr;
    std::vector<std::unique_ptr<ServiceCommand>> table;
    ServiceCommand* lockHolder = nullptr;
};
