#pragma once

#include "core/io/IoManager.h"

#include <QByteArrayList>
#include <QList>

// The I/O manager of the tests: it records diagnostic lines, log entries and fatal stops instead of
// printing them or ending the process, and lets a test drive its simulation inputs.
class RecordingIoManager : public IoManager
{
    Q_OBJECT

public:
    struct Line
    {
        int level;
        QByteArray location;
        QByteArray message;
    };
    struct Entry
    {
        int logClass;
        QByteArray line;
    };

    explicit RecordingIoManager(bool simulation = true);

    void log(int level, const char* location, const char* message) override;
    void logEntry(const LogEntry& entry) override;
    void fatal() override;

    // The messages logged at `level` (all levels with -1).
    QByteArrayList messages(int level = -1) const;
    // The entries' lines from their kind on, without date, time, power cycles and identifier.
    QByteArrayList entryKinds() const;
    void clear();

    void emitVentilationphase(bool inspiration) { simulateVentilationphase(inspiration); }
    void emitAlarms(int alarms) { simulateAlarms(alarms); }
    void emitQuilotrigger(int triggerStatus) { simulateQuilotrigger(triggerStatus); }
    void emitDeviceMode(XE::DeviceMode mode) { simulateDeviceMode(mode); }
    void emitBatteryInfo(const BatteryInfo& info) { updateBatteryInfo(info); }

    AirmixTimer& airmix() { return airmixTimer; }

    QList<Line> lines;
    QList<Entry> entries;
    int fatalStops = 0;
};
