#pragma once

// The model's two's-complement arithmetic. Every operation whose C++17 meaning differs from the
// controller's intent (wrap to 16/32 bits, shifts of negative values, saturation, wide products and
// divisions with defined zero-divisor results) lives here, so the rest of the model stays free of
// undefined or implementation-defined behaviour.

#include <cstdint>

namespace corvex::model::fx {

// Named fixed-point scales used across the model.
constexpr int32_t kHpa256 = 256;     // pressures: 1/256 hPa
constexpr int32_t kHpa128 = 128;     // halved pressures and the pressure output: 1/128 hPa
constexpr int32_t kHpa512 = 512;     // pMax: 1/512 hPa
constexpr int32_t kQ15One = 32768;   // gains and fractions
constexpr int32_t kQ14One = 16384;   // valve demand
constexpr int32_t kQ22One = 0x400000; // volume ratio
constexpr int32_t kMinute1024 = 61440; // one minute in 1/1024 s

// ---- wrapping and saturation ----

constexpr int16_t wrap16(int64_t v)
{
    const int32_t low = static_cast<int32_t>(static_cast<uint64_t>(v) & 0xFFFFu);
    return static_cast<int16_t>(low >= 0x8000 ? low - 0x10000 : low);
}

constexpr int32_t wrap32(int64_t v)
{
    const int64_t low = static_cast<int64_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu);
    return static_cast<int32_t>(low >= 0x80000000LL ? low - 0x100000000LL : low);
}

constexpr uint16_t u16(int64_t v) { return static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFFu); }
constexpr uint32_t u32(int64_t v) { return static_cast<uint32_t>(static_cast<uint64_t>(v) & 0xFFFFFFFFu); }

constexpr int32_t clamp(int64_t v, int64_t lo, int64_t hi)
{
    return static_cast<int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

constexpr int16_t sat16(int64_t v) { return static_cast<int16_t>(clamp(v, -32768, 32767)); }
constexpr int32_t sat32(int64_t v) { return clamp(v, INT32_MIN, INT32_MAX); }
constexpr int32_t satAdd(int32_t a, int32_t b) { return sat32(int64_t(a) + b); }
constexpr uint16_t satInc16(uint16_t v) { return v == 0xFFFF ? v : static_cast<uint16_t>(v + 1); }

// ---- shifts ----

// Arithmetic right shift (rounds towards minus infinity), independent of the compiler's choice.
constexpr int64_t asr(int64_t v, int n) { return v >= 0 ? v >> n : ~((~v) >> n); }
constexpr int32_t asr32(int32_t v, int n) { return static_cast<int32_t>(asr(v, n)); }

// Left shift that keeps the low 32 bits, as the controller's shifter does for negative values too.
constexpr int32_t shl32(int32_t v, int n) { return wrap32(int64_t(v) * (int64_t(1) << n)); }

// ---- wide products ----

// Bits n..n+31 of the exact 64-bit product.
constexpr int32_t mulShr(int32_t a, int32_t b, int n) { return wrap32(asr(int64_t(a) * b, n)); }

// int32 times uint32, bits n..n+31 (interpolation and the adaptive pressure).
constexpr int32_t mulShrMixed(int32_t a, uint32_t b, int n) { return wrap32(asr(int64_t(a) * int64_t(b), n)); }

constexpr int32_t satMul(int32_t a, int32_t b) { return sat32(int64_t(a) * b); }

// The fixed constants that turn the wide products into decimal scalings.
constexpr int32_t kScale16e5 = 351843721;  // >> 41: times 1.6e-4; >> 33: times 0.04096
constexpr int32_t kScale2ms = 274877907;   // 0.002 * 2^37: >> 37 times 0.002, >> 33 0.032, >> 31 0.128, >> 30 0.256

// ---- divisions (divisor 0 never traps) ----

constexpr uint32_t udiv(uint32_t a, uint32_t b) { return b == 0 ? 0xFFFFFFFFu : a / b; }

// floor(a * 2^n / b), low 32 bits of the quotient.
constexpr uint32_t fracDiv(uint32_t a, uint32_t b, int n)
{
    return b == 0 ? 0xFFFFFFFFu : u32((uint64_t(a) << n) / b);
}

constexpr uint32_t fracDivCeil(uint32_t a, uint32_t b, int n)
{
    if (b == 0)
        return 0xFFFFFFFFu;
    const uint64_t num = uint64_t(a) << n;
    return u32(num / b + (num % b != 0 ? 1 : 0));
}

constexpr uint32_t fracDivOverflow(uint32_t a, uint32_t b, int n)
{
    if (b == 0)
        return 0xFFFFFFFFu;
    const uint64_t q = (uint64_t(a) << n) / b;
    return q > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(q);
}

namespace detail {
constexpr uint32_t magnitude(int32_t v) { return v < 0 ? static_cast<uint32_t>(-(int64_t(v))) : static_cast<uint32_t>(v); }
// Exact quotient magnitude (64-bit) and whether the result is negative; negative results round down.
constexpr uint64_t signedFracMagnitude(int32_t a, int32_t b, int n, bool& negative)
{
    negative = (a < 0) != (b < 0);
    const uint64_t num = uint64_t(magnitude(a)) << n;
    const uint64_t den = magnitude(b);
    return num / den + (negative && num % den != 0 ? 1 : 0);
}
} // namespace detail

constexpr int32_t sfracDiv(int32_t a, int32_t b, int n)
{
    if (b == 0)
        return a >= 0 ? INT32_MAX : INT32_MIN;
    bool neg = false;
    const uint64_t q = detail::signedFracMagnitude(a, b, n, neg) & 0xFFFFFFFFu;
    return wrap32(neg ? -int64_t(q) : int64_t(q));
}

constexpr int32_t sfracDivSat(int32_t a, int32_t b, int n)
{
    if (b == 0)
        return a >= 0 ? INT32_MAX : INT32_MIN;
    bool neg = false;
    const uint64_t q = detail::signedFracMagnitude(a, b, n, neg);
    if (neg)
        return q > 0x80000000u ? INT32_MIN : wrap32(-int64_t(q));
    return q > 0x7FFFFFFFu ? INT32_MAX : static_cast<int32_t>(q);
}

constexpr uint32_t sfracDivU(int32_t a, int32_t b, int n)
{
    if (b == 0)
        return a >= 0 ? 0xFFFFFFFFu : 0u;
    return u32(sfracDiv(a, b, n));
}

// Rounds towards minus infinity; 0x7FFF / 0x8000 for a zero divisor.
constexpr int16_t div16(int16_t a, int16_t b)
{
    if (b == 0)
        return a >= 0 ? INT16_MAX : INT16_MIN;
    const int32_t ma = a < 0 ? -int32_t(a) : a;
    const int32_t mb = b < 0 ? -int32_t(b) : b;
    const bool neg = (a < 0) != (b < 0);
    int32_t q = u16(ma / mb);
    if (neg) {
        if (ma % mb != 0)
            q += 1;
        q = -q;
    }
    return wrap16(q);
}

// Truncates towards zero.
constexpr int32_t div32(int32_t a, int32_t b)
{
    if (b == 0)
        return a >= 0 ? INT32_MAX : INT32_MIN;
    return wrap32(int64_t(a) / b);
}

constexpr int32_t div32Sat(int32_t a, int32_t b)
{
    if (b == 0)
        return a >= 0 ? INT32_MAX : INT32_MIN;
    return sat32(int64_t(a) / b);
}

// Signed division by 32768 rounding towards zero (a scheduled gain times a signal).
constexpr int32_t divQ15(int64_t v) { return static_cast<int32_t>(v / 32768); }

// ---- unit conversions ----

// Milliseconds to 1/1024 s (times 1.024).
constexpr int32_t msTo1024(int32_t ms) { return static_cast<int32_t>((int64_t(ms) * 16777) >> 14); }

// A count of 2 ms ticks has reached a time in 1/1024 s (count * 131 >= time * 64).
constexpr bool ticksReached(uint32_t ticks, uint32_t time1024) { return uint64_t(ticks) * 131 >= uint64_t(time1024) * 64; }

} // namespace corvex::model::fx
