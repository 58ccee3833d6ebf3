// A 1.03 record of "FERRENGI.DAT", 70 bytes: two text blocks and nine 16-bit
// numbers, carried over unchecked. The text blocks are opaque bytes; their
// first byte is no length. All numbers are signed and little-endian.
#pragma once

#include <cstddef>

#include "formats/field.h"

namespace slconvert {

struct SourceFerrengiRecord {
  static constexpr std::size_t kLength = 70;

  static constexpr BlockField textBlock1{0, 26};
  static constexpr BlockField textBlock2{26, 26};
  static constexpr Int16Field number1{52};
  static constexpr Int16Field number2{54};
  static constexpr Int16Field number3{56};
  static constexpr Int16Field number4{58};
  static constexpr Int16Field number5{60};
  static constexpr Int16Field number6{62};
  static constexpr Int16Field number7{64};
  static constexpr Int16Field number8{66};
  static constexpr Int16Field number9{68};
};

static_assert(endOf(SourceFerrengiRecord::number9) == SourceFerrengiRecord::kLength);

}  // namespace slconvert
