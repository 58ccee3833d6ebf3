// The first settings record of the 1.03 game: record 1 of "SLDATA.DAT".
//
// 126 bytes, the record length of "SLDATA.DAT". Only the fields below are
// read; the unread ranges are named so that the layout accounts for every
// byte. Every number is a signed 16-bit value except the amount, a Real6.
#pragma once

#include <array>
#include <cstddef>

#include "formats/field.h"
#include "formats/source_data_record.h"

namespace slconvert {

struct SourceSettingsRecordA {
  static constexpr std::size_t kLength = SourceDataRecord::kLength;

  // A player number 2 to 151 (the player slot's record number minus 1), 0 for
  // none.
  static constexpr Int16Field playerRef{84, "playerRef"};
  static constexpr Int16Field value7{86, "value7"};
  // Four graded settings, each 11 to 1000.
  static constexpr Int16Field tier1{88, "tier1"};
  static constexpr Int16Field tier2{90, "tier2"};
  static constexpr Int16Field tier3{92, "tier3"};
  static constexpr Int16Field tier4{94, "tier4"};
  // Settings the 2.05 game holds in one byte.
  static constexpr Int16Field byte5{96, "byte5"};
  static constexpr Int16Field byte6{98, "byte6"};
  static constexpr Int16Field byte8{100, "byte8"};
  static constexpr Int16Field value8{102, "value8"};
  // A switch: on when above 0.
  static constexpr Int16Field switch1{104, "switch1"};
  static constexpr Int16Field value9{108, "value9"};
  static constexpr Int16Field switch3{110, "switch3"};
  static constexpr Int16Field byte7{112, "byte7"};
  // A whole amount.
  static constexpr Real6Field amount{120, "amount"};

  // Bytes the converter never reads.
  static constexpr std::array<BlockField, 3> unreadRanges{{
      {0, 84, "unreadRanges[1]"},
      {106, 2, "unreadRanges[2]"},
      {114, 6, "unreadRanges[3]"},
  }};
};

static_assert(endOf(SourceSettingsRecordA::amount) == SourceSettingsRecordA::kLength);

}  // namespace slconvert
