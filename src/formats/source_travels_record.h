// The 1.03 travels record of "TRAVELS.DAT": record n belongs to the player in
// slot n of "SLDATA.DAT". Its content is moved as one block, never read inside.
#pragma once

#include <cstddef>

#include "formats/field.h"

namespace slconvert {

struct SourceTravelsRecord {
  static constexpr std::size_t kLength = 132;

  static constexpr BlockField content{0, 132, "content"};
};

static_assert(endOf(SourceTravelsRecord::content) == SourceTravelsRecord::kLength);

}  // namespace slconvert
