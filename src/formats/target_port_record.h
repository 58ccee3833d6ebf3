// The 2.05 port record of "SLPORT.DAT".
//
// Port p (1 to 400) is record p + 1 of the 120-byte records; record 1 and any
// record after 401 belong to the 2.05 game alone. Fields are packed with no
// gaps, so the eight int16 fields from dayStamp (85) to limit3 (99) start at
// odd offsets. A bias is stored as one byte holding 128 - b.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/field.h"
#include "formats/game_numbering.h"

namespace slconvert {

struct TargetPortRecord {
  static constexpr std::size_t kLength = 120;
  static constexpr std::size_t kTextCapacity = 41;

  // "SLPORT.DAT" record of port p.
  static constexpr std::int32_t recordNumber(int port) { return port + 1; }

  // Length 1 to 41, or all 42 bytes zero for no text.
  static constexpr BlockField text1 = countedStringField(0, kTextCapacity, "text1");
  // Length 0 to 41.
  static constexpr BlockField text2 = countedStringField(42, kTextCapacity, "text2");
  static constexpr UInt8Field classCode{84, "classCode"};      // 0 to 9
  static constexpr Int16Field dayStamp{85, "dayStamp"};        // a DayNumber, 0 to today
  static constexpr Int16Field minuteStamp{87, "minuteStamp"};  // 0 to 1440
  static constexpr Int16Field level1{89, "level1"};            // 0 to 10 x limit1
  static constexpr Int16Field level2{91, "level2"};
  static constexpr Int16Field level3{93, "level3"};
  static constexpr Int16Field limit1{95, "limit1"};  // 75 to 3250
  static constexpr Int16Field limit2{97, "limit2"};
  static constexpr Int16Field limit3{99, "limit3"};
  static constexpr UInt8Field bias1{101, "bias1"};  // 128 - b, b in -127 to 127
  static constexpr UInt8Field bias2{102, "bias2"};
  static constexpr UInt8Field bias3{103, "bias3"};
  static constexpr UInt8Field groupNumber{104, "groupNumber"};  // 1 to 10, 0 for none
  static constexpr UInt8Field sectorLinked{105,
                                           "sectorLinked"};  // 1 when some sector names the port
  static constexpr BlockField reserved{106, 6, "reserved"};
  static constexpr Int16Field ownerNumber{112, "ownerNumber"};  // 0 to 151
  static constexpr Real6Field amount{114, "amount"};            // a whole number 0 to 2^29

  // The fields of commodity slots 1, 2 and 3, in slot order.
  static constexpr std::array<Int16Field, kCommoditySlots> levels = {level1, level2, level3};
  static constexpr std::array<Int16Field, kCommoditySlots> limits = {limit1, limit2, limit3};
  static constexpr std::array<UInt8Field, kCommoditySlots> biases = {bias1, bias2, bias3};
};

static_assert(endOf(TargetPortRecord::text2) == TargetPortRecord::classCode.offset);
static_assert(endOf(TargetPortRecord::limit3) == TargetPortRecord::bias1.offset);
static_assert(endOf(TargetPortRecord::amount) == TargetPortRecord::kLength);

}  // namespace slconvert
