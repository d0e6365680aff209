/*
 * Each channel keeps its values in a list that ends at an absolute sample position, end, so
 * start() is end minus the list length. addData appends a block's scaled samples. align crops
 * every channel to the latest start, so index i of every list is the same moment. dropWritten then
 * crops them to the earliest end once the rows are out. Blocks of one channel are expected to
 * follow on without gaps.
 */
#include "service/procedures/SensorSynchroniser.h"

#include "core/diagnostics/Diagnostics.h"
#include "core/io/SensorDataHdr.h"
#include "core/io/SensorName.h"
#include "service/procedures/SensorNameText.h"

#include <algorithm>
#include <limits>

void SensorSynchroniser::SensorData::addData(const SensorDataHdr& block)
{
    // The count is bounded to 0..capacity, so the loop never reads beyond the samples array.
    const int count = qBound(0, block.count, SensorDataHdr::capacity);
    if (count == 0)
        return;
    // block.index is one past the block's last sample; e.g. index 500 with 100 samples gives first
    // 400.
    const qint64 first = block.index - count;
    if (!started)
        end = first;
    started = true;
    // A gap or overlap is only logged: the samples are still appended and end advances by count,
    // so later positions follow the appended count rather than block.index.
    if (end != first) {
        CRVX_LOG(Diagnostics::Warning, "wrong position for sensor %s, expected %lld, got %lld",
                 sensorNameToText(block.channel), static_cast<long long>(end), static_cast<long long>(first));
    }
    const SensorName channel = static_cast<SensorName>(block.channel);
    for (int i = 0; i < count; ++i)
        data.append(sensorRawToValue(block.samples[i], channel));
    end += count;
}

void SensorSynchroniser::SensorData::crop(qint64 first)
{
    CRVX_ASSERT(Diagnostics::Error, first >= start());
    CRVX_ASSERT(Diagnostics::Error, first <= end);
    // Clamping to the list size lets a first beyond the kept data empty the list, leaving start()
    // equal to end. readPosition is reset because the indices have shifted.
    const qint64 drop = std::clamp<qint64>(first - start(), 0, data.size());
    data.remove(0, drop);
    readPosition = 0;
}

void SensorSynchroniser::addData(const SensorDataHdr& block)
{
    // An empty block must not create a channel: its end would hold every other channel back.
    if (block.count > 0)
        channels[block.channel].addData(block);
}

int SensorSynchroniser::align()
{
    if (channels.empty())
        return 0;
    const qint64 first = latestStart();
    const qint64 last = earliestEnd();
    // Channels that don't overlap give no rows and stay uncropped. Example: starts 100 and 120,
    // ends 300 and 250 crop to 120 and return 250 - 120 = 130.
    if (last < first)
        return 0;
    for (auto& [number, data] : channels)
        data.crop(first);
    return static_cast<int>(last - first);
}

void SensorSynchroniser::dropWritten()
{
    if (channels.empty())
        return;
    const qint64 last = earliestEnd();
    // The same overlap check as in align; without overlap nothing is dropped.
    if (last < latestStart())
        return;
    for (auto& [number, data] : channels)
        data.crop(last);
}

SensorSynchroniser::SensorData* SensorSynchroniser::channel(int channel)
{
    const auto found = channels.find(channel);
    return found == channels.end() ? nullptr : &found->second;
}

qint64 SensorSynchroniser::latestStart() const
{
    qint64 result = std::numeric_limits<qint64>::min();
    for (const auto& [number, data] : channels)
        result = std::max(result, data.start());
    return result;
}

qint64 SensorSynchroniser::earliestEnd() const
{
    qint64 result = std::numeric_limits<qint64>::max();
    for (const auto& [number, data] : channels)
        result = std::min(result, data.end);
    return result;
}
