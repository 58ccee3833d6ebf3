// The six-byte real of both games, and the one rule by which amounts carry over.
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

// The largest amount the converter ever writes: 2^29.
inline constexpr std::int32_t kMaxAmount = 536'870'912;

// The highest exponent byte normaliseAmount decodes: a stored amount with a
// higher one is decoded as if it had this one, which keeps it below 2^29.
inline constexpr std::uint8_t kAmountExponentCap = 157;

// The value of six stored bytes. Never fails: every combination is a value.
double decodeReal6(Real6View stored);

// The six bytes that store x, for x = 0 or a whole number 1 to 2^31 - 1
// (the converter writes only 0 to 2^29). A negative x gets the sign bit; a
// fraction beyond 39 bits is cut, not rounded.
Real6 encodeReal6(double x);

// A stored amount as the whole number the converter carries over: the exponent
// byte capped at 157 (in a copy), decoded, rounded half to even, a negative
// result made 0. The result lies in 0 to kMaxAmount.
std::int32_t normaliseAmount(Real6View stored);

}  // namespace slconvert
