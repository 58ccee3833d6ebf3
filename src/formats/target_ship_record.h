// The 2.05 ship record of "SLSHIP.DAT".
//
// Record r (3 to 152) is the ship of the player in record r of "SLUSER.DAT"
// and carries that player's number as its owner; records 1, 2 and those after
// 152 belong to the 2.05 game alone. A ship not in use is all zero bytes but
// for shipNumberB (1) and the three location fields. The converter never sets
// the reserved ranges, which therefore stay zero bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/field.h"

namespace slconvert {

struct TargetShipRecord {
  static constexpr std::size_t kLength = 156;
  static constexpr std::size_t kTextACapacity = 45;
  static constexpr std::size_t kTextBCapacity = 30;

  static constexpr BlockField textA = countedStringField(0, kTextACapacity, "textA");
  static constexpr BlockField textB = countedStringField(46, kTextBCapacity, "textB");
  static constexpr BlockField zeroedA{77, 11, "zeroedA"};  // always zero bytes
  static constexpr UInt8Field inUse{88, "inUse"};          // 1 for a ship in use, else 0
  static constexpr Int32Field numberB{89, "numberB"};
  static constexpr Int32Field numberC{93, "numberC"};
  static constexpr UInt8Field numberD{97, "numberD"};
  static constexpr UInt8Field numberE{98, "numberE"};
  static constexpr UInt8Field numberF{99, "numberF"};
  static constexpr UInt8Field numberG{100, "numberG"};
  static constexpr UInt8Field numberJ{101, "numberJ"};
  static constexpr Int16Field locationSector{102, "locationSector"};  // 0 to 1000
  static constexpr Int16Field locationDetail{104, "locationDetail"};
  static constexpr Int16Field ownerNumber{106, "ownerNumber"};  // the owner's player number
  static constexpr Int32Field shipNumberA{108, "shipNumberA"};
  static constexpr UInt8Field shipNumberB{112, "shipNumberB"};
  static constexpr UInt8Field shipNumberC{113, "shipNumberC"};
  static constexpr UInt8Field shipFlagA{114, "shipFlagA"};
  static constexpr UInt8Field shipNumberD{115, "shipNumberD"};
  static constexpr UInt8Field locationFlag{116,
                                           "locationFlag"};  // 1 for a location of the second band
  static constexpr UInt8Field shipNumberE{117, "shipNumberE"};
  static constexpr UInt8Field shipNumberF{118, "shipNumberF"};
  static constexpr UInt8Field shipNumberG{119, "shipNumberG"};
  static constexpr UInt8Field zeroedB{120, "zeroedB"};
  static constexpr BlockField reserved1{121, 6, "reserved1"};
  static constexpr Int16Field shipNumberH{127, "shipNumberH"};
  static constexpr Int16Field shipNumberI{129, "shipNumberI"};
  static constexpr UInt8Field shipNumberJ{131, "shipNumberJ"};
  static constexpr UInt8Field shipNumberK{132, "shipNumberK"};
  static constexpr Int16Field shipNumberL{133, "shipNumberL"};
  static constexpr Int16Field shipNumberM{135, "shipNumberM"};
  static constexpr Int16Field shipNumberN{137, "shipNumberN"};
  static constexpr UInt8Field shipFlagB{139, "shipFlagB"};
  static constexpr UInt8Field shipFlagC{140, "shipFlagC"};
  static constexpr UInt8Field shipFlagD{141, "shipFlagD"};
  static constexpr Int16Field zeroedC{142, "zeroedC"};
  static constexpr BlockField reserved2{144, 8, "reserved2"};
  static constexpr UInt8Field zeroedD{152, "zeroedD"};
  static constexpr BlockField reserved3{153, 3, "reserved3"};
};

static_assert(endOf(TargetShipRecord::textB) == TargetShipRecord::zeroedA.offset);
static_assert(endOf(TargetShipRecord::zeroedA) == TargetShipRecord::inUse.offset);
static_assert(endOf(TargetShipRecord::numberC) == TargetShipRecord::numberD.offset);
static_assert(endOf(TargetShipRecord::shipNumberA) == TargetShipRecord::shipNumberB.offset);
static_assert(endOf(TargetShipRecord::reserved1) == TargetShipRecord::shipNumberH.offset);
static_assert(endOf(TargetShipRecord::zeroedC) == TargetShipRecord::reserved2.offset);
static_assert(endOf(TargetShipRecord::reserved3) == TargetShipRecord::kLength);

}  // namespace slconvert
