// A 1.03 record of "FERRENGI.DAT", 70 bytes: two text blocks and nine 16-bit
// numbers, carried over unchecked. The text blocks are opaque bytes; their
// first byte is no length. All numbers are signed and little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/field.h"

namespace slconvert {

struct SourceFerrengiRecord {
  static constexpr std::size_t kLength = 70;
  // The records that carry over into the 2.05 file: 2 to 41.
  static constexpr std::int32_t kFirstConverted = 2;
  static constexpr std::int32_t kLastConverted = 41;

  static constexpr BlockField textBlock1{0, 26, "textBlock1"};
  static constexpr BlockField textBlock2{26, 26, "textBlock2"};
  static constexpr Int16Field number1{52, "number1"};
  static constexpr Int16Field number2{54, "number2"};
  static constexpr Int16Field number3{56, "number3"};
  static constexpr Int16Field number4{58, "number4"};
  static constexpr Int16Field number5{60, "number5"};
  static constexpr Int16Field number6{62, "number6"};
  static constexpr Int16Field number7{64, "number7"};
  static constexpr Int16Field number8{66, "number8"};
  static constexpr Int16Field number9{68, "number9"};
};

static_assert(endOf(SourceFerrengiRecord::number9) == SourceFerrengiRecord::kLength);

}  // namespace slconvert
