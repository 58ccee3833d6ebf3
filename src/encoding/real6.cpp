/*
 * Converts between the six-byte stored form and double by splitting a value into an exponent byte
 * and fraction bytes, and by adding these up again.
 */
#include "encoding/real6.h"

#include <algorithm>
#include <cmath>

namespace slconvert {

namespace {
constexpr int kExponentBias = 129;
constexpr std::uint8_t kSignBit = 0x80;
}  // namespace

double decodeReal6(Real6View stored) {
  // Only six zero bytes mean 0: an exponent byte of 0 with another byte set is decoded below like
  // any other value.
  if (std::all_of(stored.begin(), stored.end(), [](std::uint8_t b) { return b == 0; })) return 0.0;
  double fraction = static_cast<double>(stored[5] & 0x7F) / 128.0;
  double weight = 1.0 / 128.0;
  for (int i = 4; i >= 1; --i) {
    weight /= 256.0;
    fraction += stored[static_cast<std::size_t>(i)] * weight;
  }
  const double magnitude = std::ldexp(1.0 + fraction, stored[0] - kExponentBias);
  return (stored[5] & kSignBit) != 0 ? -magnitude : magnitude;
}

Real6 encodeReal6(double x) {
  Real6 out{};
  // NaN and the infinities have no stored form and become 0 here, as does 0 itself, which has no
  // leading 1 bit.
  if (x == 0.0 || !std::isfinite(x)) return out;
  const bool negative = x < 0;
  const double magnitude = std::fabs(x);
  const int k = std::ilogb(magnitude);  // exact: 2^k <= magnitude < 2^(k+1)
  const int exponent = k + kExponentBias;
  if (exponent < 1) return out;  // too small for the format: stored as 0
  if (exponent > 255) {          // too large for the format: the largest value
    out = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F};
  } else {
    out[0] = static_cast<std::uint8_t>(exponent);
    // For 10, k is 3: 10 / 8 * 128 - 128 = 32 goes into byte 5, and nothing remains for the bytes
    // below.
    double t = std::ldexp(magnitude, -k) * 128.0 - 128.0;  // 0 <= t < 128
    double b = std::floor(t);
    out[5] = static_cast<std::uint8_t>(b);
    for (int i = 4; i >= 1; --i) {
      t = (t - b) * 256.0;
      b = std::floor(t);
      out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b);
    }
  }
  if (negative) out[5] |= kSignBit;
  return out;
}

}  // namespace slconvert
