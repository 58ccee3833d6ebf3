// The 1.03 avoids record of "AVOIDS.DAT": record n belongs to the player in
// slot n of "SLDATA.DAT". Its content is moved as one block, never read inside.
#pragma once

#include <cstddef>

#include "formats/field.h"

namespace slconvert {

struct SourceAvoidsRecord {
  static constexpr std::size_t kLength = 132;

  static constexpr BlockField content{0, 132, "content"};
};

static_assert(endOf(SourceAvoidsRecord::content) == SourceAvoidsRecord::kLength);

}  // namespace slconvert
