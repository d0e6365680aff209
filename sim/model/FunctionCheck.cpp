#include "sim/model/FunctionCheck.h"

#include "sim/model/FixedPoint.h"

namespace corvex::model {

namespace {
constexpr int32_t kFillSetpoint = 5120;  // 40 hPa in 1/128 hPa
constexpr int32_t kHoldSetpoint = 3840;  // 30 hPa
constexpr int32_t kDemandScale = 27853;  // 0.85 in Q15
constexpr int16_t kFillFlow = 28;
constexpr int16_t kFillPressure = 4993;
enum Sub : uint8_t { SubFill = 1, SubHold, SubRelease, SubA, SubB, SubC, SubD, SubE, SubF };
} // namespace

void FunctionCheck::reset()
{
    *this = FunctionCheck{};
}

void FunctionCheck::restart()
{
    m_first = true;
}

void FunctionCheck::disable()
{
    m_fillRunning = false;
    m_holdReg.stop();
}

uint16_t FunctionCheck::fillTime() const { return fx::u16((uint32_t(m_fillTime) * 16777u) >> 14); }
uint16_t FunctionCheck::openTime() const { return fx::u16((uint32_t(m_openTime) * 16777u) >> 14); }

void FunctionCheck::startFill(uint8_t phase)
{
    m_sub = SubFill;
    m_phase = phase;
    m_direct = 0;
    m_fill = 1;
    m_hold = 0;
    m_fillTime = 0;
    m_counter = 0;
}

void FunctionCheck::startRelease()
{
    m_sub = SubRelease;
    m_counter = 1;
    m_fill = 0;
    m_hold = 0;
    m_direct = 1;
    m_directMix = 0;
    m_openTime = 0;
}

void FunctionCheck::run(const PlantMeasurements& meas, ValveRequest& req)
{
    const int16_t pSel = meas.pCtl;
    if (m_first) {
        *this = FunctionCheck{};
        m_first = false;
        m_counter = 1;
    } else {
        ++m_counter;
        switch (m_state) {
        case 4:
            if (m_counter > 500) {
                m_cycles = 0;
                m_state = 5;
                startFill(2);
            }
            break;
        case 5:
            if (m_sub == SubFill) {
                if (meas.qMeas > kFillFlow || pSel < kFillPressure) {
                    m_fillTime = fx::satInc16(m_fillTime);
                    if (m_counter >= 1000)
                        startRelease();
                } else {
                    m_sub = SubHold;
                    m_fill = 0;
                    m_hold = 1;
                }
            } else if (m_sub == SubHold) {
                m_fillTime = fx::satInc16(m_fillTime);
                if (m_counter >= 1000)
                    startRelease();
            } else {
                m_openTime = fx::satInc16(m_openTime);
                if (m_counter > 500) {
                    ++m_cycles;
                    if (m_cycles < 4) {
                        startFill(2);
                    } else {
                        m_state = 6;
                        m_counter = 1;
                        m_direct = 1;
                    }
                }
            }
            break;
        case 6:
            m_openTime = fx::satInc16(m_openTime);
            if (m_counter > 500) {
                m_state = 3;
                startFill(3);
            }
            break;
        case 3:
            if (m_sub == SubFill) {
                if (m_counter >= 3510) {
                    m_state = 7;
                    startRelease();
                } else if (meas.qMeas <= kFillFlow && pSel > kFillPressure - 1) {
                    m_sub = SubHold;
                    m_counter = 0;
                    m_fill = 0;
                    m_hold = 1;
                } else {
                    m_fillTime = fx::satInc16(m_fillTime);
                }
            } else {
                m_fillTime = fx::satInc16(m_fillTime);
                if (m_counter > 2500) {
                    m_state = 7;
                    startRelease();
                }
            }
            break;
        case 7:
            m_openTime = fx::satInc16(m_openTime);
            if (m_counter > 500) {
                m_state = 1;
                m_sub = SubA;
                m_counter = 0;
                m_factor = kFactorNoMix;
            }
            break;
        case 1:
            switch (m_sub) {
            case SubA:
            case SubD:
                if (m_counter > 250) {
                    m_sub = m_sub == SubA ? SubB : SubE;
                    m_phase = 4;
                    m_directMix = 10240;
                    m_fillTime = 0;
                    m_counter = 0;
                }
                break;
            case SubB:
            case SubE:
                m_fillTime = fx::satInc16(m_fillTime);
                if (m_counter > 250) {
                    m_sub = m_sub == SubB ? SubC : SubF;
                    m_directMix = 0;
                    m_openTime = 0;
                    m_counter = 0;
                }
                break;
            case SubC:
                m_openTime = fx::satInc16(m_openTime);
                if (m_counter > 500) {
                    m_sub = SubD;
                    m_factor = kFactorMix;
                    m_counter = 0;
                }
                break;
            default:
                m_openTime = fx::satInc16(m_openTime);
                if (m_counter > 500) {
                    m_state = 2;
                    m_direct = 1;
                    m_fill = 0;
                    m_hold = 0;
                    m_done = 1;
                }
                break;
            }
            break;
        default:
            break;
        }
    }

    if (m_fill) {
        if (!m_fillRunning) {
            m_fillRunning = true;
            m_fillReg.reset();
        }
        m_demand = m_fillReg.step(kFillSetpoint, pSel, kDemandScale);
    } else {
        m_fillRunning = false;
    }
    if (m_hold) {
        if (!m_holdReg.active())
            m_holdReg.start(0);
        m_demand = m_holdReg.step(kHoldSetpoint, meas.pChHalf);
    } else {
        m_holdReg.stop();
    }

    req.on = 1;
    req.demand = static_cast<int16_t>(fx::asr32(int32_t(m_demand) * kDemandScale, 15));
    req.factor = m_factor;
    req.direct = m_direct;
    req.directNoMix = 0;
    req.directMix = m_directMix;
}

} // namespace corvex::model
