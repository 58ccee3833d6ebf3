// The 2.05 player record of "SLUSER.DAT".
//
// Record r (3 to 152) holds the player numbered r - 1; records 1, 2 and those
// after 152 belong to the 2.05 game alone. The converter never reads the file
// and never sets the reserved ranges, which therefore stay zero bytes. Fields
// are packed with no gaps, so several numbers start at odd offsets.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/field.h"

namespace slconvert {

struct TargetUserRecord {
  static constexpr std::size_t kLength = 1426;
  static constexpr std::size_t kTextCapacity = 41;
  // Each block starts with the 132 bytes of the 1.03 record; the rest is zero.
  static constexpr std::size_t kBlockLength = 625;

  static constexpr BlockField textA = countedStringField(0, kTextCapacity, "textA");
  static constexpr BlockField textB = countedStringField(42, kTextCapacity, "textB");
  static constexpr Int16Field dayStamp{84, "dayStamp"};  // a DayNumber, 0 for no player
  static constexpr Int16Field partyRef{86, "partyRef"};  // -60 to 151
  static constexpr Int16Field numberA{88, "numberA"};    // 0 to 30000, a multiple of 5
  static constexpr BlockField reserved1{90, 3, "reserved1"};
  static constexpr BlockField travelsBlock{93, kBlockLength, "travelsBlock"};
  static constexpr BlockField avoidsBlock{718, kBlockLength, "avoidsBlock"};
  static constexpr BlockField reserved2{1343, 20, "reserved2"};
  static constexpr Float64Field bankBalance{1363, "bankBalance"};  // a whole number 0 or above
  static constexpr BlockField reserved3{1371, 26, "reserved3"};
  static constexpr UInt8Field flagA{1397, "flagA"};
  static constexpr UInt8Field flagB{1398, "flagB"};
  static constexpr UInt8Field flagC{1399, "flagC"};
  static constexpr BlockField reserved4{1400, 1, "reserved4"};
  // The location twins of the ship record of the same number.
  static constexpr Int16Field locationSector{1401, "locationSector"};  // 0 to 1000
  static constexpr UInt8Field numberH{1403, "numberH"};
  static constexpr UInt8Field numberI{1404, "numberI"};  // 0 to 50
  static constexpr UInt8Field inUse{1405, "inUse"};      // 1 for a player, 0 for an empty slot
  static constexpr Int16Field locationDetail{1406, "locationDetail"};
  static constexpr Int16Field secondSector{1408, "secondSector"};  // 0 to 1000
  static constexpr Int32Field numberK{1410, "numberK"};            // -32000 to 32000
  static constexpr Int32Field numberL{1414, "numberL"};            // 0 to 32000
  static constexpr Int16Field playerNumber{1418, "playerNumber"};  // 2 to 151, 0 for no player
  static constexpr Real6Field amount{1420, "amount"};              // a whole number 0 or above
};

static_assert(endOf(TargetUserRecord::numberA) == TargetUserRecord::reserved1.offset);
static_assert(endOf(TargetUserRecord::reserved1) == TargetUserRecord::travelsBlock.offset);
static_assert(endOf(TargetUserRecord::travelsBlock) == TargetUserRecord::avoidsBlock.offset);
static_assert(endOf(TargetUserRecord::avoidsBlock) == TargetUserRecord::reserved2.offset);
static_assert(endOf(TargetUserRecord::reserved2) == TargetUserRecord::bankBalance.offset);
static_assert(endOf(TargetUserRecord::bankBalance) == TargetUserRecord::reserved3.offset);
static_assert(endOf(TargetUserRecord::reserved3) == TargetUserRecord::flagA.offset);
static_assert(endOf(TargetUserRecord::numberL) == TargetUserRecord::playerNumber.offset);
static_assert(endOf(TargetUserRecord::amount) == TargetUserRecord::kLength);

}  // namespace slconvert
