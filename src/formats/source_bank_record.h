// The 1.03 bank record of "GALABANK.DAT": one balance per player.
//
// The account of the player in slot n of "SLDATA.DAT" is record n - 1, so
// slots 3 to 152 use records 2 to 151.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/field.h"

namespace slconvert {

struct SourceBankRecord {
  static constexpr std::size_t kLength = 6;

  // "GALABANK.DAT" record of player slot n.
  static constexpr std::int32_t recordNumber(std::int32_t slot) { return slot - 1; }

  static constexpr Real6Field balance{0, "balance"};
};

static_assert(endOf(SourceBankRecord::balance) == SourceBankRecord::kLength);

}  // namespace slconvert
