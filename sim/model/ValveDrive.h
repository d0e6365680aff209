#pragma once

#include "sim/model/Blocks.h"
#include "sim/model/VentModelTypes.h"

#include <cstdint>

namespace corvex::model {

// Turns the running activity's valve request into the valve command, reads the valve current back
// and checks that the drive follows its command.
class ValveDrive
{
public:
    static constexpr int16_t kInitialOffset = 130;
    static constexpr uint16_t kCommandMax = 19200;
    // Valve command at which the learned offset 0 places the valve's opening point.
    static constexpr int32_t kOffsetCommandBase = kInitialOffset * 32;

    void reset();

    // 10 ms: the valve-enable chart and the hold of the mix factor.
    void run10ms(uint8_t deviceMode, uint8_t startupFlagsOk, int32_t factor);
    // 2 ms: the valve command from the request.
    void runCommand(const ValveRequest& req, uint8_t deviceMode, uint8_t summaryOk);
    // 200 us: read-back of the valve current; `boundary2ms` takes the newest command.
    void runReadback(bool boundary2ms);
    // 2 ms: the two plausibility copies.
    void runPlausibility(uint8_t deviceMode);

    uint16_t command() const { return m_uValve; }
    uint16_t readback() const { return m_readback; }
    int16_t offset() const { return m_offset; }
    void setOffset(int16_t v) { m_offset = v; }
    uint8_t plausibleCalibration() const { return m_plausCal.flag; }
    uint8_t plausibleVentilation() const { return m_plausVent.flag; }
    uint8_t enabled() const { return m_enableFlag; }

    // Mapping of a demand (Q14) through a valve table, plus the learned offset.
    static int32_t mapDemand(int16_t demand, int32_t factor, int16_t offset);

private:
    struct Plausibility {
        Fir firReadback;
        Fir firCommand;
        int16_t delay[5] = {};
        FaultAfter<149> chart;
        uint8_t active = 0;
        uint8_t flag = 1;
        void restart();
        void run(uint16_t readback, uint16_t command);
    };

    int16_t m_offset = kInitialOffset;
    int32_t m_factorHeld = kFactorNoMix;
    int32_t m_c1 = 0;
    int32_t m_c2 = 0;
    uint16_t m_uValve = 0;

    uint8_t m_enableFlag = 1;
    uint8_t m_enableCounting = 0;
    uint16_t m_enableCounter = 0;

    uint16_t m_readbackSource = 0;
    uint16_t m_readback = 0;
    uint16_t m_current = 0;

    Plausibility m_plausCal;
    Plausibility m_plausVent;
};

} // namespace corvex::model
