#pragma once

#include "sim/model/Blocks.h"
#include "sim/model/VentModelTypes.h"

#include <cstdint>

namespace corvex::model {

// Start-up self-test: after a wait the valve is driven fully open for 10 steps and its current
// read-back checked. The device-mode chart leaves the self-test as soon as it may, so the
// sequence rarely gets past its wait.
class SelfTest
{
public:
    void reset();
    void restart();
    void run(uint16_t readback, ValveRequest& req);

    uint8_t abortFlag() const { return m_abort; }
    uint8_t pressureFlag() const { return m_pressure; }
    uint8_t done() const { return m_state == Done; }

private:
    enum State : uint8_t { Entry, Wait, Drive, Done };
    State m_state = Entry;
    uint16_t m_counter = 0;
    uint16_t m_run = 0;
    uint8_t m_result = 0;
    uint8_t m_abort = 0; // this controller variant never aborts its self-test
    uint8_t m_pressure = 0;
    LowPass m_fReadback{tables::filter::L};
};

} // namespace corvex::model
