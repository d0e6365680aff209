/*
 * Maps valve demands through the valve tables and the learned offset into the valve command, and
 * gates that command with the enable chart. It also models the current read-back, which two
 * plausibility copies check against the command. run10ms holds the mix factor and times the
 * enable. runCommand, every 2 ms, uses that held factor rather than the request's. runReadback,
 * every 200 us, latches the command only on 2 ms boundaries. runPlausibility compares the filtered
 * read-back with the filtered, delayed command.
 */
#include "sim/model/ValveDrive.h"

#include "sim/model/FixedPoint.h"

#include <algorithm>
#include <cstdlib>

namespace corvex::model {

namespace {
constexpr int32_t kCommandFloor = -4160;
constexpr uint16_t kEnableDelay = 20; // 10 ms periods
constexpr int32_t kPlausibilityBand = 1600;
} // namespace

void ValveDrive::reset()
{
    *this = ValveDrive{};
    // Both copies are filled fresh but marked inactive, so runPlausibility restarts them once more
    // on first entry into their mode.
    m_plausCal.restart();
    m_plausVent.restart();
    m_plausCal.active = 0;
    m_plausVent.active = 0;
}

int32_t ValveDrive::mapDemand(int16_t demand, int32_t factor, int16_t offset)
{
    const auto& table = factor == kFactorNoMix ? tables::kValveNoMix : tables::kValveMix;
    const int32_t v = static_cast<int16_t>(lookupSigned(table, demand));
    // kCommandFloor equals -kOffsetCommandBase, so at offset 0 the lowest table value maps to 0
    // and a table value of 0 maps to 4160; each offset unit moves the command by 32.
    return fx::clamp(v, kCommandFloor, kCommandMax) + (int32_t(offset) + kInitialOffset) * 32;
}

void ValveDrive::run10ms(uint8_t deviceMode, uint8_t startupFlagsOk, int32_t factor)
{
    m_factorHeld = factor;
    const bool condition = startupFlagsOk || deviceMode == DeviceMode::ServiceAndTest || deviceMode >= DeviceMode::ReservedMode;
    if (!condition) {
        m_enableFlag = 0;
        // While the condition fails the flag is off; once the condition holds again, the flag
        // returns after 20 periods of 10 ms. The flag starts set, so the valve is enabled until
        // the condition first fails.
        m_enableCounting = 1;
        m_enableCounter = 0;
    } else if (m_enableCounting) {
        if (++m_enableCounter >= kEnableDelay) {
            m_enableCounting = 0;
            m_enableFlag = 1;
        }
    }
}

void ValveDrive::runCommand(const ValveRequest& req, uint8_t deviceMode, uint8_t summaryOk)
{
    if (m_factorHeld == kFactorNoMix) {
        m_c1 = mapDemand(req.demand, kFactorNoMix, m_offset);
        m_c2 = 0;
    } else {
        m_c2 = mapDemand(req.demand, m_factorHeld, m_offset);
        m_c1 = 0;
    }
    // In ServiceAndTest only the request's on bit gates the command.
    const bool enable = deviceMode == DeviceMode::ServiceAndTest ? req.on != 0 : (req.on && m_enableFlag && summaryOk);
    const int32_t part1 = enable ? (req.direct ? req.directNoMix : m_c1) : 0;
    const int32_t part2 = enable ? (req.direct ? req.directMix : m_c2) : 0;
    const uint16_t sum = fx::u16(part1 + part2);
    // The command is capped at kCommandMax, 19200.
    m_uValve = std::min<uint16_t>(sum, kCommandMax);
}

void ValveDrive::runReadback(bool boundary2ms)
{
    if (boundary2ms)
        m_readbackSource = m_uValve;
    const uint32_t v = m_readbackSource;
    // For a command of 19200 the read-back is (19200 >> 2) * 8 = 38400, about twice the command,
    // and the current is 4800.
    m_readback = v <= 32768 ? static_cast<uint16_t>(((v >> 2) & 0x1FFF) * 8) : 0;
    m_current = v <= 32768 ? static_cast<uint16_t>(v >> 2) : 8192;
}

void ValveDrive::Plausibility::restart()
{
    firReadback.fill(tables::kFirFill);
    firCommand.fill(tables::kFirFill);
    std::fill(std::begin(delay), std::end(delay), tables::kDelayFill);
    chart.reset();
    flag = 1;
    active = 1;
}

void ValveDrive::Plausibility::run(uint16_t readbackValue, uint16_t commandValue)
{
    // Quartering the read-back and halving the command puts both on one scale: 38400 >> 2 and
    // 19200 >> 1 both give 9600.
    const int32_t r = firReadback.step(static_cast<int16_t>(readbackValue >> 2));
    const int16_t c = firCommand.step(static_cast<int16_t>(commandValue >> 1));
    // delay[4] is read before the shift, so each command is compared five periods after it
    // entered.
    const int32_t delayed = delay[4];
    for (int i = 4; i > 0; --i)
        delay[i] = delay[i - 1];
    delay[0] = c;
    const int32_t diff = fx::sat16(r - delayed);
    // A sample is good within ±1600 of the delayed command after 16-bit saturation; the chart
    // turns the good samples into the flag.
    const uint8_t good = diff > -kPlausibilityBand && diff < kPlausibilityBand;
    flag = chart.step(good);
}

void ValveDrive::runPlausibility(uint8_t deviceMode)
{
    Plausibility* copies[] = {&m_plausCal, &m_plausVent};
    const uint8_t modes[] = {DeviceMode::Calibration, DeviceMode::Ventilating};
    for (int i = 0; i < 2; ++i) {
        Plausibility& p = *copies[i];
        // Each copy runs only in its own mode and restarts on entering it; outside that mode it
        // keeps its last flag.
        if (deviceMode == modes[i]) {
            if (!p.active)
                p.restart();
            p.run(m_readback, m_uValve);
        } else {
            p.active = 0;
        }
    }
}

} // namespace corvex::model
