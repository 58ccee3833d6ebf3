// The six-byte real of both games.
//
// Stored form, byte 0 first: exponent e; fraction bits 0-7, 8-15, 16-23, 24-31;
// then the sign (bit 7) with fraction bits 32-38. A value v != 0 is
// +-(1 + F / 2^39) * 2^(e - 129); six zero bytes are 0.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace slconvert {

inline constexpr std::size_t kReal6Width = 6;
using Real6 = std::array<std::uint8_t, kReal6Width>;
using Real6View = std::span<const std::uint8_t, kReal6Width>;

// The value of six stored bytes. Never fails: every combination is a value.
double decodeReal6(Real6View stored);

// The six bytes that store x, for x = 0 or a whole number 1 to 2^31 - 1
// (the converter writes only 0 to 2^29). A negative x gets the sign bit; a
// fraction beyond 39 bits is cut, not rounded.
Real6 encodeReal6(double x);

}  // namespace slconvert
