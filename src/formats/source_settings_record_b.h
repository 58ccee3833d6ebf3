// The second settings record of the 1.03 game: record 2 of "SLDATA.DAT".
//
// 126 bytes, the record length of "SLDATA.DAT". Only the fields below are
// read; the unread ranges are named so that the layout accounts for every
// byte. Every number is a signed 16-bit value.
#pragma once

#include <array>
#include <cstddef>

#include "formats/field.h"
#include "formats/source_data_record.h"

namespace slconvert {

struct SourceSettingsRecordB {
  static constexpr std::size_t kLength = SourceDataRecord::kLength;

  // A short text of the game: a CountedString of capacity 41, of which the
  // 2.05 game keeps at most 25 characters.
  static constexpr BlockField messageText = countedStringField(42, 41, "messageText");
  // The DayNumber the game started on.
  static constexpr Int16Field startDay{84, "startDay"};
  // A setting whose five-fold the 2.05 game keeps.
  static constexpr Int16Field baseValue{88, "baseValue"};
  static constexpr Int16Field byte4{92, "byte4"};
  // A switch: on when above 0.
  static constexpr Int16Field switch2{94, "switch2"};
  static constexpr Int16Field value1{96, "value1"};
  // A setting the 2.05 game holds as a Real6.
  static constexpr Int16Field realValue{98, "realValue"};
  static constexpr Int16Field byte1{100, "byte1"};
  static constexpr Int16Field byte2{102, "byte2"};
  // A DayNumber not before startDay.
  static constexpr Int16Field recentDay{104, "recentDay"};
  static constexpr Int16Field percentValue{106, "percentValue"};
  static constexpr Int16Field value6{108, "value6"};
  static constexpr Int16Field byte3{110, "byte3"};
  static constexpr Int16Field value5{112, "value5"};
  static constexpr Int16Field value2{114, "value2"};
  static constexpr Int16Field value3{116, "value3"};
  static constexpr Int16Field value4{118, "value4"};

  // Bytes the converter never reads.
  static constexpr std::array<BlockField, 4> unreadRanges{{
      {0, 42, "unreadRanges[1]"},
      {86, 2, "unreadRanges[2]"},
      {90, 2, "unreadRanges[3]"},
      {120, 6, "unreadRanges[4]"},
  }};
};

static_assert(endOf(SourceSettingsRecordB::value4) ==
              SourceSettingsRecordB::unreadRanges[3].offset);
static_assert(endOf(SourceSettingsRecordB::unreadRanges[3]) == SourceSettingsRecordB::kLength);

}  // namespace slconvert
