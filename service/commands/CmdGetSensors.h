#pragma once

#include "core/io/SensorName.h"
#include "service/DelayedServiceCommand.h"
#include "service/procedures/SensorSynchroniser.h"

#include <QList>

struct InputDataHdr;

// A continuous table of up to ten channels, one row per sample position that every delivering channel
// has reached, every divider-th row sent.
class CmdGetSensors : public DelayedServiceCommand
{
    Q_OBJECT

public:
    static constexpr int maxChannels = 10;
    static constexpr int defaultWarmUpMs = 250;

    CmdGetSensors();

    // How long data only accumulate after the start, so the channels can line up (negative: not at all).
    void setWarmUp(int ms) { warmUpMs = ms; }

private slots:
    void newSensorData(const InputDataHdr& data);

private:
    Reply run() override;
    void setUp() override;
    void tearDown() override;
    // Sends the complete rows; false when the last wanted line was sent and the command ended.
    bool writeRows();
    QString rowText(int counter);

    SensorSynchroniser synchroniser;
    qint64 startedMs = 0; // on the device's uptime clock
    int lines = 0;
    int linesWanted = 0; // 0 or less: no end
    int divider = 1;
    int dividerPhase = 0;
    QList<SensorName> channels;
    int warmUpMs = defaultWarmUpMs;
};
