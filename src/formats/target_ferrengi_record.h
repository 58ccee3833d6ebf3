// A 2.05 record of "FERRENGI.DAT", 76 bytes: the 1.03 record with number2 to
// number4 widened to 32 bits. All numbers are signed and little-endian.
#pragma once

#include <cstddef>

#include "formats/field.h"

namespace slconvert {

struct TargetFerrengiRecord {
  static constexpr std::size_t kLength = 76;

  static constexpr BlockField textBlock1{0, 26, "textBlock1"};
  static constexpr BlockField textBlock2{26, 26, "textBlock2"};
  static constexpr Int16Field number1{52, "number1"};
  static constexpr Int32Field number2{54, "number2"};
  static constexpr Int32Field number3{58, "number3"};
  static constexpr Int32Field number4{62, "number4"};
  static constexpr Int16Field number5{66, "number5"};
  static constexpr Int16Field number6{68, "number6"};
  static constexpr Int16Field number7{70, "number7"};
  static constexpr Int16Field number8{72, "number8"};
  static constexpr Int16Field number9{74, "number9"};
};

static_assert(endOf(TargetFerrengiRecord::number9) == TargetFerrengiRecord::kLength);

}  // namespace slconvert
