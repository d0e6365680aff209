#pragma once

#include "service/DelayedServiceCommand.h"

#include <QMap>

struct BatteryInfo;

// One battery property or power-net value, answered from the next complete battery record.
class CmdGetPowerinfo : public DelayedServiceCommand
{
    Q_OBJECT

public:
    struct Property
    {
        bool valid = false;
        float value = 0.0f;
        QString unit;
    };
    // Ordered by name.
    static QMap<QString, Property> properties(const BatteryInfo& info);

    CmdGetPowerinfo();

private slots:
    void newBatteryInfo(const BatteryInfo& info);

private:
    Reply run() override;
    void setUp() override;
    void tearDown() override;

    QString property;
};
