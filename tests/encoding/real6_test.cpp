/*
 * Checks the six-byte real format against fixed byte patterns, then by round trips. Byte 0 is the
 * binary exponent plus 129, bytes 1 to 5 hold the fraction with the low byte first, and the top
 * bit of byte 5 is the sign; the leading 1 of the mantissa is implied.
 */
#include "encoding/real6.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

namespace slconvert {
namespace {

std::string hex(const Real6& bytes) {
  std::string out;
  char buf[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  out.pop_back();
  return out;
}

struct Golden {
  double value;
  Real6 bytes;
};

// 30 is 1.875 times 2^4: byte 0 is 4 + 129 = 0x85, and the fraction 0.875 times 128 gives 0x70 in
// byte 5.
const Golden kGolden[] = {
    {0, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {1, {0x81, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {2, {0x82, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {30, {0x85, 0x00, 0x00, 0x00, 0x00, 0x70}},
    {255, {0x88, 0x00, 0x00, 0x00, 0x00, 0x7F}},
    {256, {0x89, 0x00, 0x00, 0x00, 0x00, 0x00}},
    {1000, {0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A}},
    {32500, {0x8F, 0x00, 0x00, 0x00, 0xE8, 0x7D}},
    {536870911, {0x9D, 0x00, 0xF8, 0xFF, 0xFF, 0x7F}},
    {1000000000, {0x9E, 0x00, 0x00, 0x28, 0x6B, 0x6E}},
};

TEST(Real6, EncodesAndDecodesTheGoldenTable) {
  for (const Golden& g : kGolden) {
    EXPECT_EQ(hex(encodeReal6(g.value)), hex(g.bytes)) << "encoding " << g.value;
    EXPECT_EQ(decodeReal6(g.bytes), g.value) << "decoding " << hex(g.bytes);
  }
}

TEST(Real6, SignBitMakesTheWholeValueNegative) {
  EXPECT_EQ(decodeReal6(Real6{0x81, 0, 0, 0, 0, 0x80}), -1.0);
  // 0xC0 is the sign bit plus 0x40, a fraction of one half, so 1.5 is negated.
  EXPECT_EQ(decodeReal6(Real6{0x81, 0, 0, 0, 0, 0xC0}), -1.5);
  EXPECT_EQ(decodeReal6(Real6{0x8A, 0, 0, 0, 0, 0xFA}), -1000.0);
}

TEST(Real6, OnlySixZeroBytesDecodeToZero) {
  // A zero exponent byte alone does not mean zero: the set fraction bit leaves a value just above
  // 2^-129.
  const double tiny = decodeReal6(Real6{0x00, 0, 0, 0, 0, 0x01});
  EXPECT_GT(tiny, 0.0);
  EXPECT_LT(tiny, 0x1p-128);
  EXPECT_EQ(decodeReal6(Real6{0, 0, 0, 0, 0, 0}), 0.0);
}

TEST(Real6, WholeNumbersRoundTrip) {
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::int32_t> any(0, 1'000'000'000);
  // ASSERT stops at the first mismatch instead of reporting thousands.
  for (std::int32_t v = 0; v < 70000; ++v) ASSERT_EQ(decodeReal6(encodeReal6(v)), v) << v;
  for (int i = 0; i < 200000; ++i) {
    const std::int32_t v = any(random);
    ASSERT_EQ(decodeReal6(encodeReal6(v)), v) << v;
  }
  for (int k = 0; k <= 30; ++k) {
    for (std::int32_t d : {-1, 0, 1}) {
      const std::int32_t v = (1 << k) + d;
      if (v >= 0) {
        ASSERT_EQ(decodeReal6(encodeReal6(v)), v) << v;
      }
    }
  }
}

TEST(Real6, ExactPowerOfTwoTakesItsOwnExponent) {
  for (int k = 0; k <= 30; ++k) {
    const Real6 bytes = encodeReal6(static_cast<double>(1u << k));
    EXPECT_EQ(bytes[0], k + 129) << k;
    EXPECT_EQ(bytes[5], 0) << k;
  }
}

}  // namespace
}  // namespace slconvert
