#include "service/ServiceInterpreter.h"

#include "core/io/Diagnostics.h"
#include "service/commands/CmdClearStatusLog.h"
#include "service/commands/CmdFirmwareUpdate.h"
#include "service/commands/CmdGetAllConfig.h"
#include "service/commands/CmdGetConfig.h"
#include "service/commands/CmdGetConfigList.h"
#include "service/commands/CmdGetDateTime.h"
#include "service/commands/CmdGetDeviceType.h"
#include "service/commands/CmdGetFlowCalibration.h"
#include "service/commands/CmdGetPowerinfo.h"
#include "service/commands/CmdGetSensor.h"
#include "service/commands/CmdGetSensorOffset.h"
#include "service/commands/CmdGetSensors.h"
#include "service/commands/CmdGetStatusIccMsp.h"
#include "service/commands/CmdGetStatusIccXe.h"
#include "service/commands/CmdGetStatusQuilotrigger.h"
#include "service/commands/CmdGetStatusSDCard.h"
#include "service/commands/CmdGetUptime.h"
#include "service/commands/CmdGetValveCalibration.h"
#include "service/commands/CmdGetVersions.h"
#include "service/commands/CmdHelp.h"
#include "service/commands/CmdRun.h"
#include "service/commands/CmdSetAlarmEpc.h"
#include "service/commands/CmdSetAlarmMsp.h"
#include "service/commands/CmdSetAllConfig.h"
#include "service/commands/CmdSetConfig.h"
#include "service/commands/CmdSetDateTime.h"
#include "service/commands/CmdSetDiffPressure.h"
#include "service/commands/CmdSetFactoryDefaults.h"
#include "service/commands/CmdSetFlowCalibration.h"
#include "service/commands/CmdSetFlowSTP.h"
#include "service/commands/CmdSetLedQuilotrigger.h"
#include "service/commands/CmdSetNextMaintenance.h"
#include "service/commands/CmdSetOffset.h"
#include "service/commands/CmdSetPMC.h"
#include "service/commands/CmdSetServiceMode.h"
#include "service/commands/CmdSetValveCalibration.h"
#include "service/commands/CmdSetValveCurrent.h"
#include "service/commands/CmdSetValveEnable.h"
#include "service/commands/CmdTest.h"
#include "service/commands/CmdTestBleedTime.h"
#include "service/commands/CmdTestBluetooth.h"
#include "service/commands/CmdTestI2cClient.h"
#include "service/commands/CmdTestKey.h"
#include "service/commands/CmdTestLeakTightness.h"
#include "service/commands/CmdTestScreen.h"
#include "service/commands/CmdUnlock.h"

#include <QIODevice>
#include <QVariant>

#include <cstring>

namespace {

constexpr const char* defaultPassword = "Rq4wNe8TzpX3vHa6c";
// A connection in the middle of an overlong line drops what it receives up to the next line end.
constexpr const char* discardingProperty = "corvexDiscardingLine";

using CommandFactory = std::unique_ptr<ServiceCommand> (*)();

template <class Command>
std::unique_ptr<ServiceCommand> create()
{
    return std::make_unique<Command>();
}

// The table after `unlock`, in help order.
constexpr CommandFactory commandTable[] = {
    create<CmdHelp>,
    create<CmdGetStatusIccMsp>,
    create<CmdGetStatusIccXe>,
    create<CmdGetDateTime>,
    create<CmdSetDateTime>,
    create<CmdSetNextMaintenance>,
    create<CmdTest>,
    create<CmdGetDeviceType>,
    create<CmdGetSensor>,
    create<CmdGetSensorOffset>,
    create<CmdGetSensors>,
    create<CmdSetValveCurrent>,
    create<CmdTestLeakTightness>,
    create<CmdSetDiffPressure>,
    create<CmdSetOffset>,
    create<CmdSetPMC>,
    create<CmdSetFlowSTP>,
    create<CmdSetFlowCalibration>,
    create<CmdGetFlowCalibration>,
    create<CmdSetValveCalibration>,
    create<CmdGetValveCalibration>,
    create<CmdGetStatusQuilotrigger>,
    create<CmdSetLedQuilotrigger>,
    create<CmdGetConfigList>,
    create<CmdGetConfig>,
    create<CmdSetConfig>,
    create<CmdGetAllConfig>,
    create<CmdSetAllConfig>,
    create<CmdSetFactoryDefaults>,
    create<CmdRun>,
    create<CmdFirmwareUpdate>,
    create<CmdGetVersions>,
    create<CmdGetUptime>,
    create<CmdGetPowerinfo>,
    create<CmdSetAlarmEpc>,
    create<CmdSetAlarmMsp>,
    create<CmdSetValveEnable>,
    create<CmdTestBleedTime>,
    create<CmdTestKey>,
    create<CmdTestScreen>,
    create<CmdSetServiceMode>,
    create<CmdGetStatusSDCard>,
    create<CmdClearStatusLog>,
    create<CmdTestI2cClient>,
    create<CmdTestBluetooth>,
};

ServiceCommand::Reply interpreterReply(int code, const QString& echo, const QString& text)
{
    return ServiceCommand::Reply{code, echo, text};
}

void refuseOverlongLine(QIODevice& io)
{
    ServiceCommand::write(&io, interpreterReply(ServiceCommand::Failed, QString(),
                                                QStringLiteral("#line too long, at most %1 characters")
                                                    .arg(ServiceInterpreter::maxLineLength)));
}

} // namespace

QString ServiceInterpreter::configuredPassword()
{
    const QString password = qEnvironmentVariable("CORVEX_SERVICE_PASSWORD");
    return password.isEmpty() ? QString::fromLatin1(defaultPassword) : password;
}

ServiceInterpreter::ServiceInterpreter(const QString& password)
{
    table.push_back(std::make_unique<CmdUnlock>(password));
    for (const CommandFactory factory : commandTable)
        table.push_back(factory());
    lockHolder = table.front().get();
}

ServiceInterpreter::~ServiceInterpreter()
{
    // A running stream must not stay requested for nobody.
    if (active)
        active->release();
    active = nullptr;
}

void ServiceInterpreter::commandDone(const ServiceCommand::Reply& reply)
{
    if (!active) {
        Diagnostics::callReturned(Diagnostics::Warning, Q_FUNC_INFO, __LINE__, "!activeCommand", 1);
        return;
    }
    ServiceCommand::write(active->replyDevice(), reply);
    active = nullptr;
}

ServiceCommand* ServiceInterpreter::findCommand(const char* word) const
{
    for (const auto& command : table) {
        if (std::strcmp(command->name(), word) == 0)
            return command.get();
    }
    return nullptr;
}

void ServiceInterpreter::newServiceData(QIODevice& io)
{
    if (active && active->processInput())
        return;
    QByteArray bytes;
    if (!readLine(io, bytes))
        return;
    const int nul = bytes.indexOf('\0');
    line = ServiceCommandLine(QString::fromLatin1(nul < 0 ? bytes : bytes.left(nul)));
    handleLine(io);
}

bool ServiceInterpreter::readLine(QIODevice& io, QByteArray& bytes)
{
    const bool discarding = io.property(discardingProperty).toBool();
    if (!io.canReadLine()) {
        if (discarding || io.bytesAvailable() > maxLineLength) {
            io.read(io.bytesAvailable());
            if (!discarding) {
                io.setProperty(discardingProperty, true);
                refuseOverlongLine(io);
            }
        }
        return false;
    }
    bytes = io.readLine();
    if (discarding) {
        io.setProperty(discardingProperty, QVariant());
        return false;
    }
    if (bytes.size() > maxLineLength) {
        refuseOverlongLine(io);
        return false;
    }
    return true;
}

void ServiceInterpreter::handleLine(QIODevice& io)
{
    static const QString abortWord = QStringLiteral("abort");
    if (line.commandWord() == abortWord) {
        if (!active) {
            ServiceCommand::write(&io, interpreterReply(ServiceCommand::Done, abortWord,
                                                        QStringLiteral("#nothing to abort")));
        } else if (active->abort()) {
            commandDone(interpreterReply(ServiceCommand::Done, line.echo(),
                                         QStringLiteral("#aborted command '%1'").arg(active->name())));
        } else {
            ServiceCommand::write(&io, interpreterReply(ServiceCommand::Done, abortWord,
                                                        QStringLiteral("#cannot abort command '%1'")
                                                            .arg(active->name())));
        }
        return;
    }
    if (active) {
        ServiceCommand::write(&io, interpreterReply(ServiceCommand::Refused, line.echo(),
                                                    QStringLiteral("#command '%1' still running, type '%2' to abort it.")
                                                        .arg(active->name(), abortWord)));
        return;
    }
    if (line.isEmpty()) {
        ServiceCommand::write(&io, interpreterReply(ServiceCommand::Done, QString(), QStringLiteral("#empty line")));
        return;
    }
    active = findCommand(line.commandWord().toLatin1().constData());
    if (lockHolder && active != lockHolder) {
        active = nullptr;
        ServiceCommand::write(&io, interpreterReply(ServiceCommand::Refused, line.echo(),
                                                    QStringLiteral("#interpreter is locked")));
        return;
    }
    if (!active) {
        ServiceCommand::write(&io, interpreterReply(ServiceCommand::Refused, line.echo(),
                                                    QStringLiteral("#unknown command, type 'help' for help.")));
        return;
    }
    startCommand(io);
}

void ServiceInterpreter::startCommand(QIODevice& io)
{
    watch(io);
    const ServiceCommand::Reply reply = active->start(this, &io, line);
    if (reply.code == ServiceCommand::Done)
        lockHolder = nullptr; // only a successful unlock can answer 0 while locked; the lock never returns
    if (reply.code == ServiceCommand::Accepted)
        ServiceCommand::write(active->replyDevice(), reply);
    else
        commandDone(reply);
}

void ServiceInterpreter::watch(QIODevice& io)
{
    connect(&io, &QIODevice::aboutToClose, this, &ServiceInterpreter::connectionClosed, Qt::UniqueConnection);
    connect(&io, &QObject::destroyed, this, &ServiceInterpreter::connectionClosed, Qt::UniqueConnection);
}

void ServiceInterpreter::connectionClosed()
{
    if (!active)
        return;
    const QIODevice* const device = active->replyDevice();
    // The guarded pointer is already null while its device is being destroyed.
    if (device && device != sender())
        return;
    active->release();
    active = nullptr;
}
