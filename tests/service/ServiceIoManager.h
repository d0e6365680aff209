#pragma once

#include "core/io/InputDataHdr.h"
#include "tests/support/RecordingIoManager.h"

#include <QList>

#include <ctime>
#include <optional>

// The recording I/O manager with the device link that the service commands use: it keeps what was
// requested and answers the clock with a time of the test's choice.
class ServiceIoManager : public RecordingIoManager
{
    Q_OBJECT

public:
    qint64 uptimeMs() override { return fixedUptimeMs.value_or(RecordingIoManager::uptimeMs()); }
    void requestSensor(SensorName channel) override { requested.append(channel); }
    void releaseSensor(SensorName channel) override { released.append(channel); }
    void requestBatteryInfo() override { ++batteryRequests; }
    void releaseBatteryInfo() override { ++batteryReleases; }
    bool getRtcTime(struct tm& time) override
    {
        time = rtc;
        return rtcValid;
    }
    bool setRtcTime(qint64 time) override
    {
        rtcSet.append(time);
        return rtcWritable;
    }
    bool isMmcPresent() override { return mmcPresent; }
    QString persistencyPath() override { return persistency.isNull() ? RecordingIoManager::persistencyPath() : persistency; }
    void sendXECommand(XE::Command command) override { commands.append(command); }
    bool saveCalibration(const CalibrationData& data) override
    {
        savedCalibrations.append(data);
        return calibrationWritable;
    }

    // Sends one block of `channel` holding `samples`, continuing the channel's position.
    void sendBlock(SensorName channel, const QList<int>& samples)
    {
        SensorDataHdr block;
        block.channel = channel;
        block.count = int(samples.size());
        block.produced = block.count;
        for (int i = 0; i < block.count; ++i)
            block.samples[i] = samples.at(i);
        positions[channel] += block.count;
        block.index = positions[channel];
        InputDataHdr packet;
        packet.count = 1;
        packet.blocks = &block;
        emit newSensorData(packet);
    }

    // The uptime reported from now on, for answers that must not depend on how fast the test runs.
    std::optional<qint64> fixedUptimeMs;
    QList<SensorName> requested;
    QList<SensorName> released;
    int batteryRequests = 0;
    int batteryReleases = 0;
    struct tm rtc = {};
    bool rtcValid = true;
    bool rtcWritable = true;
    QList<qint64> rtcSet;
    bool mmcPresent = false;
    QString persistency; // null: the base's directory
    QList<int> commands;
    QList<CalibrationData> savedCalibrations;
    bool calibrationWritable = true;
    QMap<int, qint64> positions;
};
