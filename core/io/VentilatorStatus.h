#pragma once

#include "core/io/XE.h"

#include <cstdint>

// The controller's status record, carried by the I/O manager's event signals. A new record is all zero.
struct VentilatorStatus
{
    int32_t deviceMode = 0; // XE::DeviceMode
    int32_t inspiration = 0; // 1 during the inspiration phase
    int32_t reserved1 = 0;
    int32_t reserved2 = 0;
    int32_t alarms = 0; // the controller alarm word
    int32_t reserved3 = 0;
    uint64_t errors = 0; // bit n is controller error n + 1
    int32_t reserved4 = 0;
    int32_t quiloTriggerStatus = 0; // XE::TriggerStatus bits
    int32_t reserved5 = 0;
    int32_t reserved6 = 0;

    static constexpr int32_t triggerConnected = XE::TriggerStatus::Connected;
    static constexpr int32_t triggerEvent = XE::TriggerStatus::Press;
    static constexpr int32_t triggerPressed = XE::TriggerStatus::Pressed;
};
