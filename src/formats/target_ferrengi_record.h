// A 2.05 record of "FERRENGI.DAT", 76 bytes: the 1.03 record with number2 to
// number4 widened to 32 bits. All numbers are signed and little-endian.
#pragma once

#include <cstddef>

#include "formats/field.h"

namespace slconvert {

struct TargetFerrengiRecord {
  static constexpr std::size_t kLength = 76;

  static constexpr BlockField textBlock1{0, 26};
  static constexpr BlockField textBlock2{26, 26};
  static constexpr Int16Field number1{52};
  static constexpr Int32Field number2{54};
  static constexpr Int32Field number3{58};
  static constexpr Int32Field number4{62};
  static constexpr Int16Field number5{66};
  static constexpr Int16Field number6{68};
  static constexpr Int16Field number7{70};
  static constexpr Int16Field number8{72};
  static constexpr Int16Field number9{74};
};

static_assert(endOf(TargetFerrengiRecord::number9) == TargetFerrengiRecord::kLength);

}  // namespace slconvert
