#pragma once

#include <QList>

#include <map>

struct SensorDataHdr;

// Lines up the sample streams of several channels by their absolute sample positions, so that
// a table row holds one value of every channel taken at the same moment.
class SensorSynchroniser
{
public:
    struct SensorData
    {
        qint64 end = 0; // one past the last kept value
        QList<float> data; // scaled to the channel's unit
        int readPosition = 0;
        bool started = false; // the first block sets the position

        qint64 start() const { return end - data.size(); }
        void addData(const SensorDataHdr& block);
        // Drops values from the front until the data start at `first`.
        void crop(qint64 first);
    };

    void addData(const SensorDataHdr& block);
    // Crops every channel to the latest start; the number of rows that every channel can fill.
    int align();
    // Drops the rows written since align, keeping what lies beyond the shortest channel.
    void dropWritten();
    // Null while the channel has delivered nothing.
    SensorData* channel(int channel);
    void clear() { channels.clear(); }

private:
    // The latest start and the earliest end over all channels.
    qint64 latestStart() const;
    qint64 earliestEnd() const;

    std::map<int, SensorData> channels;
};
