// The records of the 1.03 "SLDATA.DAT": one file of fixed-length records that
// holds five record kinds of the 1.03 game, one after the other (records 1
// and 2 the settings, then the player slots, the sectors, the ports and the
// planets). Every kind's layout has this one record length.
#pragma once

#include <cstddef>

namespace slconvert {

struct SourceDataRecord {
  static constexpr std::size_t kLength = 126;
};

}  // namespace slconvert
