/*
 * Records what the program hands its I/O manager instead of acting on it: diagnostic lines with
 * their level and location, log entries by class and line, and fatal stops as a count that never
 * ends the process; clear resets all three.
 */
#include "tests/support/RecordingIoManager.h"

#include "core/log/LogEntry.h"

RecordingIoManager::RecordingIoManager(bool simulation)
{
    isSimulation = simulation;
}

void RecordingIoManager::log(int level, const char* location, const char* message)
{
    lines.append(Line{level, location, message});
}

void RecordingIoManager::logEntry(const LogEntry& entry)
{
    entries.append(Entry{entry.getLogClass(), entry.getLine()});
}

void RecordingIoManager::fatal()
{
    ++fatalStops;
}

QByteArrayList RecordingIoManager::messages(int level) const
{
    QByteArrayList result;
    for (const Line& line : lines) {
        if (level < 0 || line.level == level)
            result.append(line.message);
    }
    return result;
}

QByteArrayList RecordingIoManager::entryKinds() const
{
    QByteArrayList kinds;
    for (const Entry& entry : entries)
        kinds.append(entry.line.split('\t').mid(4).join('\t'));
    return kinds;
}

void RecordingIoManager::clear()
{
    lines.clear();
    entries.clear();
    fatalStops = 0;
}
