#include "service/commands/CmdGetPowerinfo.h"

#include "core/io/BatteryInfo.h"
#include "core/diagnostics/Diagnostics.h"
#include "core/diagnostics/Global.h"
#include "core/io/IoManager.h"

#include <QTextStream>

namespace {

// The power-net values count while the metered values are valid, the battery values while a battery is in.
enum class ValidWhen { Metered, BatteryPresent };

struct PropertyRow
{
    const char* name;
    int BatteryInfo::*field;
    float divisor;
    const char* unit;
    ValidWhen validWhen;
};

constexpr PropertyRow propertyTable[] = {
    {"comp_battery_good", &BatteryInfo::comp_battery_good, 1.0f, "[bit]", ValidWhen::Metered},
    {"comp_net_good", &BatteryInfo::comp_net_good, 1.0f, "[bit]", ValidWhen::Metered},
    {"adc_3v3", &BatteryInfo::adc_3v3, 1000.0f, "[V]", ValidWhen::Metered},
    {"adc_net", &BatteryInfo::adc_net, 1000.0f, "[V]", ValidWhen::Metered},
    {"adc_battery_state", &BatteryInfo::adc_battery_state, 1000.0f, "[V]", ValidWhen::Metered},
    {"adc_battery", &BatteryInfo::adc_battery, 1000.0f, "[V]", ValidWhen::Metered},
    {"serial_number", &BatteryInfo::serial_number, 1.0f, "", ValidWhen::BatteryPresent},
    {"cycle_count", &BatteryInfo::cycle_count, 1.0f, "", ValidWhen::BatteryPresent},
    {"energy_now", &BatteryInfo::energy_now, 1000000.0f, "[Wh]", ValidWhen::BatteryPresent},
    {"energy_full", &BatteryInfo::energy_full, 1000000.0f, "[Wh]", ValidWhen::BatteryPresent},
    {"voltage_now", &BatteryInfo::voltage_now, 1000000.0f, "[V]", ValidWhen::BatteryPresent},
    {"temp", &BatteryInfo::temp, 10.0f, "[C]", ValidWhen::BatteryPresent},
    {"capacity", &BatteryInfo::capacity, 1.0f, "%", ValidWhen::BatteryPresent},
    {"current_now", &BatteryInfo::current_now, 1000000.0f, "[A]", ValidWhen::BatteryPresent},
};

QString propertyHelp()
{
    QString text = QStringLiteral("Get a battery property or the value of a powernet.\r\n"
                                  "Valid properties/powernets are:");
    for (const QString& name : CmdGetPowerinfo::properties(BatteryInfo()).keys())
        text += QStringLiteral("\r\n") + name;
    return text;
}

} // namespace

QMap<QString, CmdGetPowerinfo::Property> CmdGetPowerinfo::properties(const BatteryInfo& info)
{
    QMap<QString, Property> result;
    for (const PropertyRow& row : propertyTable) {
        const bool valid = row.validWhen == ValidWhen::Metered ? info.meteredValid : info.batteryPresent;
        result.insert(QString::fromLatin1(row.name),
                      Property{valid, static_cast<float>(info.*row.field) / row.divisor,
                               QString::fromLatin1(row.unit)});
    }
    result.insert(QStringLiteral("batteryPresent"), Property{true, info.batteryPresent ? 1.0f : 0.0f, QString()});
    return result;
}

CmdGetPowerinfo::CmdGetPowerinfo()
    : DelayedServiceCommand("getpowerinfo", 1, 1, "get powernet and battery information", true)
{
    setDetailedHelp(propertyHelp());
    setReturnDescription(QStringLiteral("value #[varies by net]"));
}

ServiceCommand::Reply CmdGetPowerinfo::run()
{
    const QString name = commandLine().argument(0);
    if (!properties(BatteryInfo()).contains(name))
        return reply(Failed, "#requested net doesn't exist");
    property = name;
    return reply(Accepted, "#waiting for value");
}

void CmdGetPowerinfo::setUp()
{
    global::ioManager->requestBatteryInfo();
    CRVX_CALL(Diagnostics::Error, connect(global::ioManager, &IoManager::newBatteryInfo, this,
                                          &CmdGetPowerinfo::newBatteryInfo));
}

void CmdGetPowerinfo::tearDown()
{
    IoManager* const io = global::ioManager;
    if (!io)
        return; // switched off: the stream ended with the I/O manager
    io->releaseBatteryInfo();
    CRVX_CALL(Diagnostics::Error, io->disconnect(this));
}

void CmdGetPowerinfo::newBatteryInfo(const BatteryInfo& info)
{
    if (!info.endFlag)
        return;
    const Property value = properties(info).value(property);
    if (!value.valid) {
        commandDone(reply(DeviceFailed, "-1#value of net '%s' is not available (e.g. the battery is not inserted)",
                          qUtf8Printable(property)));
        return;
    }
    QString text;
    QTextStream(&text) << value.value << '#' << value.unit;
    commandDone(reply(Done, "%s", qUtf8Printable(text)));
}
