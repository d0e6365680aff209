#pragma once

// The battery state, delivered once per second. A new record is all zero except secondsRemaining.
struct BatteryInfo
{
    bool batteryPresent = false;
    int current_now = 0; // uA, positive while charging
    int capacity = 0; // percent
    int temp = 0; // 1/10 degC
    int statusWord = 0;
    int voltage_now = 0; // uV
    int secondsRemaining = -1; // negative when unknown
    bool statusFlag = false;
    int energy_full = 0; // uWh
    int energy_now = 0; // uWh
    int cycle_count = 0;
    int serial_number = 0;
    bool meteredValid = false;
    int adc_battery = 0; // mV
    int adc_battery_state = 0; // mV
    int adc_net = 0; // mV
    int adc_3v3 = 0; // mV
    int comp_net_good = 0;
    int comp_battery_good = 0;
    bool endFlag = false;

    static constexpr int statusNoError = 0x80;
    static constexpr int chargeCurrentThreshold = 30000; // uA

    bool hasError() const;
    bool isCharging() const;
    bool isDischarging() const;
};
