#pragma once

// The recurring fixed-point blocks of the ventilator model: first-order filters, breakpoint lookups,
// the FIR filter and the small counting charts. Each is a record of state with a call operator-like
// method; none allocates.

#include "sim/model/FixedPoint.h"
#include "sim/model/ModelTables.h"

#include <array>
#include <cstdint>

namespace corvex::model {

// ---- first-order low-pass filter ----

class LowPass
{
public:
    explicit constexpr LowPass(tables::FilterGain gain) : m_gain(gain) {}

    void reset() { m_x = 0; m_initFromInput = 1; m_out = 0; }
    void restartFromInput() { m_initFromInput = 1; }
    // Starts again from the given output instead of the next input.
    void restartAt(int32_t y)
    {
        m_x = fx::shl32(y, m_gain.isUnsigned ? 14 : 15);
        m_initFromInput = 0;
        m_out = y;
    }

    // One call; returns the new output.
    int32_t step(int32_t u) { return step(u, m_gain); }
    // One call at another gain of the same signedness, for a filter whose rate depends on the state.
    int32_t step(int32_t u, const tables::FilterGain& gain)
    {
        const int s = m_gain.isUnsigned ? 14 : 15;
        const int32_t x = m_initFromInput ? fx::shl32(u, s) : m_x;
        const int32_t y = output(x);
        const int32_t next = fx::wrap32(int64_t(x) + gainTimes(u, gain) - gainTimes(y, gain));
        m_x = next;
        m_initFromInput = 0;
        m_out = output(next);
        return m_out;
    }

    int32_t out() const { return m_out; }

private:
    int32_t output(int32_t x) const
    {
        if (m_gain.isUnsigned)
            return static_cast<int32_t>(fx::u16(fx::u32(x) >> 14));
        return fx::wrap16(fx::asr(x, 15));
    }

    // K times v; the slow filters use the rounded fraction (v * k + half) >> kShift.
    static int64_t gainTimes(int32_t v, const tables::FilterGain& gain)
    {
        const int64_t p = int64_t(v) * gain.k;
        if (gain.kShift == 0)
            return p;
        return fx::asr(p, gain.kShift) + (fx::asr(p, gain.kShift - 1) & 1);
    }

    tables::FilterGain m_gain;
    int32_t m_x = 0;
    uint8_t m_initFromInput = 1;
    int32_t m_out = 0;
};

// ---- lookups ----

// Signed lookup with cached index: linear interpolation with a Q31 fraction, result as uint16.
template <typename Y, std::size_t N>
uint16_t lookupSigned(const tables::Table<int16_t, Y, N>& t, int16_t u, int32_t& cache)
{
    constexpr std::size_t n = N - 1;
    if (u <= t.x[0]) {
        cache = 0;
        return fx::u16(t.y[0]);
    }
    if (u >= t.x[n]) {
        cache = static_cast<int32_t>(n);
        return fx::u16(t.y[n]);
    }
    // Bisection started from the cached interval.
    std::size_t lo = 0;
    std::size_t hi = n;
    std::size_t i = static_cast<std::size_t>(cache < 0 || cache >= int32_t(n) ? 0 : cache);
    if (t.x[i] <= u && u < t.x[i + 1]) {
        lo = i;
    } else {
        while (hi - lo > 1) {
            const std::size_t mid = (lo + hi) / 2;
            if (u < t.x[mid])
                hi = mid;
            else
                lo = mid;
        }
    }
    cache = static_cast<int32_t>(lo);
    const uint32_t f = fx::fracDiv(fx::u32(fx::shl32(int32_t(u) - t.x[lo], 16)), fx::u32(int32_t(t.x[lo + 1]) - t.x[lo]), 15);
    const int32_t dv = int32_t(t.y[lo + 1]) - int32_t(t.y[lo]);
    return fx::u16(int32_t(t.y[lo]) + fx::mulShrMixed(dv, f, 31));
}

template <typename Y, std::size_t N>
uint16_t lookupSigned(const tables::Table<int16_t, Y, N>& t, int16_t u)
{
    int32_t cache = 0;
    return lookupSigned(t, u, cache);
}

// A signed lookup's last input and value. The interval a lookup settles on is a function of the
// input alone, so an unchanged input gives the same value and leaves the interval as it stands.
struct HeldLookup {
    int32_t input = INT32_MIN; // no input yet
    uint16_t value = 0;
    int32_t interval = 0;
};

// Signed lookup of an input that mostly stands still between calls, as the plant's pressures do
// between base steps: only a changed input is looked up, which spares the fraction's division.
template <typename Y, std::size_t N>
uint16_t lookupSigned(const tables::Table<int16_t, Y, N>& t, int16_t u, HeldLookup& held)
{
    if (u != held.input) {
        held.input = u;
        held.value = lookupSigned(t, u, held.interval);
    }
    return held.value;
}

// Unsigned lookup (uint16 breakpoints and values).
template <std::size_t N>
uint16_t lookupUnsigned(const tables::Table<uint16_t, uint16_t, N>& t, uint16_t u)
{
    constexpr std::size_t n = N - 1;
    std::size_t i = 0;
    if (u >= t.x[n]) {
        i = n;
    } else if (u > t.x[0]) {
        std::size_t lo = 0;
        std::size_t hi = n;
        while (hi - lo > 1) {
            const std::size_t mid = (lo + hi) / 2;
            if (u < t.x[mid])
                hi = mid;
            else
                lo = mid;
        }
        i = lo;
    }
    if (u <= t.x[i] || i == n)
        return t.y[i];
    const uint32_t up = t.y[i + 1] >= t.y[i] ? 1u : 0u;
    const uint32_t dv = up ? uint32_t(t.y[i + 1] - t.y[i]) : uint32_t(t.y[i] - t.y[i + 1]);
    const uint16_t d = fx::u16(fx::u32(uint64_t(dv) * (u - t.x[i])) / uint32_t(t.x[i + 1] - t.x[i]));
    return up ? fx::u16(t.y[i] + d) : fx::u16(t.y[i] - d);
}

// Pre-lookup (index and Q31 fraction) for the scheduled regulator gains.
struct PreLookup {
    int32_t index = 0;
    uint32_t fraction = 0;
};

template <std::size_t N>
PreLookup preLookup(const std::array<int16_t, N>& x, int16_t u, int32_t& cache)
{
    constexpr std::size_t n = N - 1;
    if (u <= x[0]) {
        cache = 0;
        return {0, 0};
    }
    if (u >= x[n]) {
        cache = static_cast<int32_t>(n);
        return {static_cast<int32_t>(n), 0};
    }
    std::size_t lo = 0;
    std::size_t hi = n;
    while (hi - lo > 1) {
        const std::size_t mid = (lo + hi) / 2;
        if (u < x[mid])
            hi = mid;
        else
            lo = mid;
    }
    cache = static_cast<int32_t>(lo);
    return {static_cast<int32_t>(lo),
            fx::fracDiv(fx::u32(fx::shl32(int32_t(u) - x[lo], 16)), fx::u32(int32_t(x[lo + 1]) - x[lo]), 15)};
}

template <std::size_t N>
uint16_t interpolate(const PreLookup& p, const std::array<uint16_t, N>& v)
{
    const std::size_t i = static_cast<std::size_t>(p.index);
    if (i >= N - 1)
        return v[N - 1];
    return fx::u16(int32_t(v[i]) + fx::mulShrMixed(int32_t(v[i + 1]) - int32_t(v[i]), p.fraction, 31));
}

// ---- FIR filter over the current and 13 previous inputs ----

class Fir
{
public:
    void fill(int16_t v) { m_line.fill(v); m_head = 0; }

    int16_t step(int16_t u)
    {
        int32_t acc = fx::asr32(int32_t(u) * tables::kFirTaps[0], 17);
        int32_t pos = m_head;
        for (std::size_t k = 1; k < tables::kFirTaps.size(); ++k) {
            acc = fx::sat16(acc + fx::asr32(int32_t(m_line[std::size_t(pos)]) * tables::kFirTaps[k], 17));
            pos = pos == 12 ? 0 : pos + 1;
        }
        m_head = m_head == 0 ? 12 : m_head - 1;
        m_line[std::size_t(m_head)] = u;
        return static_cast<int16_t>(acc);
    }

private:
    std::array<int16_t, 13> m_line{};
    int32_t m_head = 0;
};

// ---- counting charts (flags: 1 good, 0 bad) ----

// Output drops on the call after N consecutive bad calls; latches until a good call.
template <uint16_t N>
class FaultAfter
{
public:
    void reset() { m_counter = N + 1; m_latched = false; m_out = 1; }

    uint8_t step(uint8_t good)
    {
        if (m_latched) {
            if (good)
                reset();
            return m_out;
        }
        if (m_counter == 1) {
            m_out = 0;
            m_latched = true;
            return m_out;
        }
        if (good)
            m_counter = N + 1;
        else
            --m_counter;
        m_out = 1;
        return m_out;
    }

    uint8_t out() const { return m_out; }

private:
    uint16_t m_counter = N + 1;
    bool m_latched = false;
    uint8_t m_out = 1;
};

// Output 1 once the input has been good for N calls; any bad input drops it at once.
class OnDelay
{
public:
    explicit constexpr OnDelay(uint16_t n) : m_n(n) {}
    void reset() { m_state = State::NotEntered; m_counter = 0; m_out = 0; }

    uint8_t step(uint8_t good)
    {
        switch (m_state) {
        case State::NotEntered:
        case State::Off:
            m_state = good ? State::Counting : State::Off;
            m_counter = good ? 1 : 0;
            break;
        case State::Counting:
            if (m_counter >= m_n) {
                m_state = State::On;
                m_out = 1;
            } else if (good) {
                m_counter = fx::satInc16(m_counter);
            } else {
                m_state = State::Off;
                m_counter = 0;
            }
            break;
        case State::On:
            if (!good) {
                m_out = 0;
                m_state = State::Off;
                m_counter = 0;
            }
            break;
        }
        return m_out;
    }

    uint8_t out() const { return m_out; }

private:
    enum class State : uint8_t { NotEntered, Off, Counting, On };

    uint16_t m_n;
    State m_state = State::NotEntered;
    uint16_t m_counter = 0;
    uint8_t m_out = 0;
};

// A 0 output lasts at least 30 calls.
class MinimumHold30
{
public:
    void reset() { m_state = State::NotEntered; m_counter = 0; m_out = 1; }

    uint8_t step(uint8_t in)
    {
        switch (m_state) {
        case State::NotEntered:
            m_out = in;
            m_state = in ? State::High : State::Holding;
            m_counter = in ? 0 : 1;
            break;
        case State::Holding:
            if (m_counter < 30) {
                ++m_counter;
            } else {
                m_out = in;
                m_state = in ? State::High : State::Low;
            }
            break;
        case State::High:
            if (!in) {
                m_out = 0;
                m_state = State::Holding;
                m_counter = 1;
            }
            break;
        case State::Low:
            if (in) {
                m_out = 1;
                m_state = State::High;
            }
            break;
        }
        return m_out;
    }

    uint8_t out() const { return m_out; }

private:
    // Holding: output 0 for the first 30 calls; Low: output 0 after the hold, until a good call.
    enum class State : uint8_t { NotEntered, Holding, High, Low };

    State m_state = State::NotEntered;
    uint16_t m_counter = 0;
    uint8_t m_out = 1;
};

// Faults (for good, until reset) when N events arrive while the condition is bad.
template <uint16_t N>
class FaultAfterEvents
{
public:
    void reset() { m_counting = false; m_faulted = false; m_counter = 0; m_eventHigh = 0; m_out = 1; }

    uint8_t step(uint8_t conditionGood, uint8_t event)
    {
        if (!m_faulted) {
            if (!m_counting) {
                if (!conditionGood)
                    m_counting = true;
            } else if (m_counter >= N) {
                m_faulted = true;
                m_out = 0;
            } else if (conditionGood) {
                m_counting = false;
            }
        }
        if (event && !m_eventHigh)
            m_counter = m_counting ? fx::satInc16(m_counter) : 0;
        m_eventHigh = event;
        return m_out;
    }

    uint8_t out() const { return m_out; }

private:
    bool m_counting = false;
    bool m_faulted = false;
    uint16_t m_counter = 0;
    uint8_t m_eventHigh = 0;
    uint8_t m_out = 1;
};

// Reports settled from the 27th call on.
class SettleCounter
{
public:
    void reset() { m_count = 0; }
    bool step()
    {
        if (m_count < 26) {
            ++m_count;
            return false;
        }
        return true;
    }

private:
    uint16_t m_count = 0;
};

// Takes a value when the flag falls from 1 to 0.
template <typename T>
class SampleOnFall
{
public:
    void reset(T v = 0) { m_prev = 0; m_out = v; }
    T step(uint8_t flag, T value)
    {
        if (m_prev && !flag)
            m_out = value;
        m_prev = flag;
        return m_out;
    }
    T out() const { return m_out; }

private:
    uint8_t m_prev = 0;
    T m_out = 0;
};

} // namespace corvex::model
