// The little-endian load and store helpers every record field goes through:
// golden bytes for each width, fields at odd offsets, signed and unsigned
// readings of the same bytes, fields outside their buffer, and the 16-bit
// wrap of the game's arithmetic.
#include "encoding/bytes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/record_bytes.h"

namespace slconvert {
namespace {

using testing::Block;

constexpr std::uint8_t kUntouched = 0xA5;

// One value of one width: how to store it, how to read it back, and the bytes
// it is, least significant first.
struct Golden {
  std::string what;
  std::function<void(Bytes, std::size_t)> store;
  std::function<bool(ConstBytes, std::size_t)> readsBack;
  Block bytes;
};

template <typename T>
Golden golden(std::string what, void (*store)(Bytes, std::size_t, T),
              T (*load)(ConstBytes, std::size_t), T value, Block bytes) {
  return {std::move(what), [store, value](Bytes b, std::size_t at) { store(b, at, value); },
          [load, value](ConstBytes b, std::size_t at) { return load(b, at) == value; },
          std::move(bytes)};
}

std::vector<Golden> goldenTable() {
  return {
      golden<std::uint8_t>("uint8 0", storeUInt8, loadUInt8, 0, {0x00}),
      golden<std::uint8_t>("uint8 255", storeUInt8, loadUInt8, 255, {0xFF}),
      golden<std::uint16_t>("uint16 0x1234", storeUInt16, loadUInt16, 0x1234, {0x34, 0x12}),
      golden<std::uint16_t>("uint16 65535", storeUInt16, loadUInt16, 65535, {0xFF, 0xFF}),
      golden<std::int16_t>("int16 1", storeInt16, loadInt16, 1, {0x01, 0x00}),
      golden<std::int16_t>("int16 -2", storeInt16, loadInt16, -2, {0xFE, 0xFF}),
      golden<std::int16_t>("int16 14235", storeInt16, loadInt16, 14235, {0x9B, 0x37}),
      golden<std::int16_t>("int16 32767", storeInt16, loadInt16, 32767, {0xFF, 0x7F}),
      golden<std::int16_t>("int16 -32768", storeInt16, loadInt16, -32768, {0x00, 0x80}),
      golden<std::uint32_t>("uint32 0x12345678", storeUInt32, loadUInt32, 0x12345678,
                            {0x78, 0x56, 0x34, 0x12}),
      golden<std::uint32_t>("uint32 0xFFFFFFFF", storeUInt32, loadUInt32, 0xFFFFFFFF,
                            {0xFF, 0xFF, 0xFF, 0xFF}),
      golden<std::int32_t>("int32 1500", storeInt32, loadInt32, 1500, {0xDC, 0x05, 0x00, 0x00}),
      golden<std::int32_t>("int32 -1", storeInt32, loadInt32, -1, {0xFF, 0xFF, 0xFF, 0xFF}),
      golden<std::int32_t>("int32 -32000", storeInt32, loadInt32, -32000, {0x00, 0x83, 0xFF, 0xFF}),
      golden<std::int32_t>("int32 lowest", storeInt32, loadInt32,
                           std::numeric_limits<std::int32_t>::min(), {0x00, 0x00, 0x00, 0x80}),
      golden<std::uint64_t>("uint64 0x0123456789ABCDEF", storeUInt64, loadUInt64,
                            0x0123456789ABCDEF, {0xEF, 0xCD, 0xAB, 0x89, 0x67, 0x45, 0x23, 0x01}),
      golden<double>("float64 0", storeFloat64, loadFloat64, 0.0, Block(8, 0x00)),
      golden<double>("float64 1", storeFloat64, loadFloat64, 1.0,
                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x3F}),
      golden<double>("float64 1000", storeFloat64, loadFloat64, 1000.0,
                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x8F, 0x40}),
      golden<double>("float64 -2.5", storeFloat64, loadFloat64, -2.5,
                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0xC0}),
      golden<double>("float64 2^29", storeFloat64, loadFloat64, 536870912.0,
                     {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x41}),
  };
}

// Each value at every offset of a buffer two bytes longer than it, odd ones
// included: exactly its own bytes change, to the golden bytes, and read back
// as the value.
TEST(Bytes, StoresGoldenBytesAtEveryOffsetAndReadsThemBack) {
  for (const Golden& g : goldenTable()) {
    const std::size_t width = g.bytes.size();
    for (std::size_t offset = 0; offset <= 2; ++offset) {
      Block buffer(width + 2, kUntouched);
      g.store(buffer, offset);
      Block expected(width + 2, kUntouched);
      testing::putBytes(expected, offset, g.bytes);
      EXPECT_EQ(buffer, expected) << g.what << " at " << offset;
      EXPECT_TRUE(g.readsBack(buffer, offset)) << g.what << " at " << offset;
    }
  }
}

TEST(Bytes, FieldsSideBySideAtOddOffsetsKeepEachOther) {
  Block buffer(16, 0);
  storeInt16(buffer, 1, -2);
  storeInt32(buffer, 3, 1500);
  storeUInt8(buffer, 7, 0x7F);
  storeFloat64(buffer, 8, 1.0);
  EXPECT_EQ(buffer, (Block{0x00, 0xFE, 0xFF, 0xDC, 0x05, 0x00, 0x00, 0x7F, 0x00, 0x00, 0x00, 0x00,
                           0x00, 0x00, 0xF0, 0x3F}));
  EXPECT_EQ(loadInt16(buffer, 1), -2);
  EXPECT_EQ(loadInt32(buffer, 3), 1500);
  EXPECT_EQ(loadUInt8(buffer, 7), 0x7F);
  EXPECT_EQ(loadFloat64(buffer, 8), 1.0);
  // A field read across two others takes the bytes where they are.
  EXPECT_EQ(loadUInt16(buffer, 2), 0xDCFF);
  EXPECT_EQ(loadUInt32(buffer, 6), 0x00007F00U);
}

// The same bytes read as signed and as unsigned numbers: only the signed
// loads take the top bit for the sign, and a narrow signed value stored wide
// is not sign-extended by the store.
TEST(Bytes, SignComesOnlyFromTheSignedLoads) {
  struct Case {
    Block bytes;
    std::int64_t asUnsigned;
    std::int64_t asSigned;
  };
  const Case cases[] = {
      {{0xFF, 0x7F}, 32767, 32767},
      {{0x00, 0x80}, 32768, -32768},
      {{0xFF, 0xFF}, 65535, -1},
      {{0x01, 0x00}, 1, 1},
      {{0xFF, 0xFF, 0xFF, 0x7F}, 2147483647, 2147483647},
      {{0x00, 0x00, 0x00, 0x80}, 2147483648, -2147483648},
      {{0xFE, 0xFF, 0xFF, 0xFF}, 4294967294, -2},
      {{0xFF, 0xFF, 0x00, 0x00}, 65535, 65535},
  };
  for (const Case& c : cases) {
    if (c.bytes.size() == 2) {
      EXPECT_EQ(loadUInt16(c.bytes, 0), c.asUnsigned) << c.asSigned;
      EXPECT_EQ(loadInt16(c.bytes, 0), c.asSigned) << c.asUnsigned;
    } else {
      EXPECT_EQ(loadUInt32(c.bytes, 0), c.asUnsigned) << c.asSigned;
      EXPECT_EQ(loadInt32(c.bytes, 0), c.asSigned) << c.asUnsigned;
    }
  }
  // A byte is a number 0 to 255, never negative.
  EXPECT_EQ(loadUInt8(Block{0xFF}, 0), 255);
  // The eight bytes of a double: the sign bit is the top bit of the last one.
  EXPECT_EQ(loadFloat64(Block{0, 0, 0, 0, 0, 0, 0, 0x80}, 0), 0.0);
  EXPECT_TRUE(std::signbit(loadFloat64(Block{0, 0, 0, 0, 0, 0, 0, 0x80}, 0)));
  EXPECT_FALSE(std::signbit(loadFloat64(Block(8, 0), 0)));
}

// A field that does not lie wholly inside its buffer is a fault of the
// program: every load and store throws std::out_of_range, also where offset
// plus width would wrap round, and a field that ends at the last byte is
// fine.
TEST(Bytes, FieldsOutsideTheBufferThrow) {
  struct Access {
    const char* what;
    std::size_t width;
    std::function<void(Bytes, std::size_t)> run;
  };
  const Access accesses[] = {
      {"loadUInt8", 1, [](Bytes b, std::size_t at) { (void)loadUInt8(b, at); }},
      {"loadUInt16", 2, [](Bytes b, std::size_t at) { (void)loadUInt16(b, at); }},
      {"loadInt16", 2, [](Bytes b, std::size_t at) { (void)loadInt16(b, at); }},
      {"loadUInt32", 4, [](Bytes b, std::size_t at) { (void)loadUInt32(b, at); }},
      {"loadInt32", 4, [](Bytes b, std::size_t at) { (void)loadInt32(b, at); }},
      {"loadUInt64", 8, [](Bytes b, std::size_t at) { (void)loadUInt64(b, at); }},
      {"loadFloat64", 8, [](Bytes b, std::size_t at) { (void)loadFloat64(b, at); }},
      {"storeUInt8", 1, [](Bytes b, std::size_t at) { storeUInt8(b, at, 1); }},
      {"storeUInt16", 2, [](Bytes b, std::size_t at) { storeUInt16(b, at, 1); }},
      {"storeInt16", 2, [](Bytes b, std::size_t at) { storeInt16(b, at, -1); }},
      {"storeUInt32", 4, [](Bytes b, std::size_t at) { storeUInt32(b, at, 1); }},
      {"storeInt32", 4, [](Bytes b, std::size_t at) { storeInt32(b, at, -1); }},
      {"storeUInt64", 8, [](Bytes b, std::size_t at) { storeUInt64(b, at, 1); }},
      {"storeFloat64", 8, [](Bytes b, std::size_t at) { storeFloat64(b, at, 1.0); }},
  };
  constexpr std::size_t kSize = 12;
  constexpr std::size_t kFar = std::numeric_limits<std::size_t>::max();
  for (const Access& a : accesses) {
    Block buffer(kSize, 0);
    const std::size_t last = kSize - a.width;
    EXPECT_NO_THROW(a.run(buffer, last)) << a.what << " ending at the last byte";
    for (const std::size_t offset : {last + 1, kSize, kSize + 1, kFar - a.width + 1, kFar}) {
      EXPECT_THROW(a.run(buffer, offset), std::out_of_range) << a.what << " at " << offset;
    }
    Block empty;
    EXPECT_THROW(a.run(empty, 0), std::out_of_range) << a.what << " in an empty buffer";
  }
}

TEST(Bytes, Wrap16KeepsTheLowSixteenBitsAsASignedValue) {
  struct Case {
    std::int32_t value;
    std::int16_t wrapped;
  };
  const Case cases[] = {
      {0, 0},
      {32767, 32767},
      {32768, -32768},
      {65535, -1},
      {65536, 0},
      {65537, 1},
      {-1, -1},
      {-32768, -32768},
      {-32769, 32767},
      {-65536, 0},
      {14235 - 20, 14215},
      {-32760 - 20, 32756},  // twenty days before a wrapped today
      {std::numeric_limits<std::int32_t>::max(), -1},
      {std::numeric_limits<std::int32_t>::min(), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(wrap16(c.value), c.wrapped) << c.value;
  static_assert(wrap16(32768) == -32768, "wrap16 is usable in constant expressions");
}

}  // namespace
}  // namespace slconvert
