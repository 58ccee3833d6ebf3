// The 1.03 port record: one of the 400 ports inside "SLDATA.DAT".
//
// Port p (1 to 400) is record 1152 + p of the 126-byte records of
// "SLDATA.DAT", after the sectors and before the planets. A port holds a
// level, a limit and a signed bias for each of its three commodity slots.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/field.h"
#include "formats/game_numbering.h"
#include "formats/source_data_record.h"

namespace slconvert {

struct SourcePortRecord {
  static constexpr std::size_t kLength = SourceDataRecord::kLength;
  static constexpr std::size_t kTextCapacity = 41;

  // "SLDATA.DAT" record of port p.
  static constexpr std::int32_t recordNumber(int port) { return 1152 + port; }

  static constexpr BlockField text1 = countedStringField(0, kTextCapacity, "text1");
  static constexpr BlockField text2 =
      countedStringField(42, kTextCapacity, "text2");  // the port's name
  static constexpr BlockField unread1{84, 2, "unread1"};
  static constexpr Int16Field dayStamp{86, "dayStamp"};  // a DayNumber
  static constexpr Int16Field level1{88, "level1"};
  static constexpr Int16Field level2{90, "level2"};
  static constexpr Int16Field level3{92, "level3"};
  static constexpr Int16Field limit1{94, "limit1"};
  static constexpr Int16Field limit2{96, "limit2"};
  static constexpr Int16Field limit3{98, "limit3"};
  static constexpr Int16Field bias1{100, "bias1"};
  static constexpr Int16Field bias2{102, "bias2"};
  static constexpr Int16Field bias3{104, "bias3"};
  static constexpr BlockField unread2{106, 4, "unread2"};
  // -10 to -1 carry the group 1 to 10; other values mean no group.
  static constexpr Int16Field groupRef{110, "groupRef"};
  static constexpr BlockField unread3{112, 2, "unread3"};
  static constexpr Int16Field minuteStamp{114, "minuteStamp"};  // 0 to 1440
  static constexpr Int16Field ownerNumber{116, "ownerNumber"};  // 0 to 151
  static constexpr BlockField unread4{118, 2, "unread4"};
  static constexpr Real6Field amount{120, "amount"};

  // The fields of commodity slots 1, 2 and 3, in slot order.
  static constexpr std::array<Int16Field, kCommoditySlots> levels = {level1, level2, level3};
  static constexpr std::array<Int16Field, kCommoditySlots> limits = {limit1, limit2, limit3};
  static constexpr std::array<Int16Field, kCommoditySlots> biases = {bias1, bias2, bias3};
};

static_assert(endOf(SourcePortRecord::text2) == SourcePortRecord::unread1.offset);
static_assert(endOf(SourcePortRecord::bias3) == SourcePortRecord::unread2.offset);
static_assert(endOf(SourcePortRecord::amount) == SourcePortRecord::kLength);

}  // namespace slconvert
