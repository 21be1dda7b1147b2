#pragma once

// What the fuzz targets build their own values from: texts of any Unicode characters (those
// beyond the Basic Multilingual Plane among them), doubles of any finite value, and a small
// generator for choices that must not eat the input.

#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <bit>
#include <cmath>
#include <cstdint>

namespace FuzzText {

// A text of up to `maxChars` characters. Each is taken from one of a few ranges, so that ASCII,
// the JSON escapes, accented letters and characters outside the BMP all come up often; never a
// lone surrogate, which no text of ours holds.
inline QString text(FuzzedDataProvider &in, int maxChars = 24)
{
    QString out;
    const int count = in.ConsumeIntegralInRange(0, maxChars);
    for (int i = 0; i < count && in.remaining_bytes() > 0; ++i) {
        char32_t c = 0;
        switch (in.ConsumeIntegralInRange(0, 4)) {
        case 0: c = in.ConsumeIntegralInRange<char32_t>(0x20, 0x7e); break;
        case 1: c = in.ConsumeIntegralInRange<char32_t>(0, 0x1f); break; // escaped in JSON
        case 2: c = in.ConsumeIntegralInRange<char32_t>(0x80, 0xd7ff); break;
        case 3: c = in.ConsumeIntegralInRange<char32_t>(0xe000, 0xffff); break;
        default: c = in.ConsumeIntegralInRange<char32_t>(0x10000, 0x10ffff); break;
        }
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

// Any finite double, from its bits: whole and fractional, tiny and huge, -0.0.
inline double finite(FuzzedDataProvider &in)
{
    switch (in.ConsumeIntegralInRange(0, 2)) {
    case 0: return double(in.ConsumeIntegralInRange<int64_t>(-100000, 100000)) / 100; // an amount in cents
    case 1: return double(in.ConsumeIntegral<int32_t>());
    default: {
        const double v = std::bit_cast<double>(in.ConsumeIntegral<uint64_t>());
        return std::isfinite(v) ? v : 0.0;
    }
    }
}

// SplitMix64: choices made from one seed, so an input always gives the same ones.
struct Choices {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    // 0 to n - 1.
    uint64_t below(uint64_t n) { return n ? next() % n : 0; }
};

} // namespace FuzzText
