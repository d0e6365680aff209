#include "core/io/SensorDataHdr.h"

int SensorDataHdr::mean() const
{
    if (count <= 0)
        return 0;
    int64_t sum = 0; // 500 samples of any int32 fit
    for (int i = 0; i < count && i < capacity; ++i)
        sum += samples[i];
    return static_cast<int>(sum / count);
}
