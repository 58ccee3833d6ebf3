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

  static constexpr BlockField textA = countedStringField(0, kTextACapacity);
  static constexpr BlockField textB = countedStringField(46, kTextBCapacity);
  static constexpr BlockField zeroedA{77, 11};  // always zero bytes
  static constexpr UInt8Field inUse{88};        // 1 for a ship in use, else 0
  static constexpr Int32Field numberB{89};
  static constexpr Int32Field numberC{93};
  static constexpr UInt8Field numberD{97};
  static constexpr UInt8Field numberE{98};
  static constexpr UInt8Field numberF{99};
  static constexpr UInt8Field numberG{100};
  static constexpr UInt8Field numberJ{101};
  static constexpr Int16Field locationSector{102};  // 0 to 1000
  static constexpr Int16Field locationDetail{104};
  static constexpr Int16Field ownerNumber{106};  // the owner's player number
  static constexpr Int32Field shipNumberA{108};
  static constexpr UInt8Field shipNumberB{112};
  static constexpr UInt8Field shipNumberC{113};
  static constexpr UInt8Field shipFlagA{114};
  static constexpr UInt8Field shipNumberD{115};
  static constexpr UInt8Field locationFlag{116};  // 1 for a location of the second band
  static constexpr UInt8Field shipNumberE{117};
  static constexpr UInt8Field shipNumberF{118};
  static constexpr UInt8Field shipNumberG{119};
  static constexpr UInt8Field zeroedB{120};
  static constexpr BlockField reserved1{121, 6};
  static constexpr Int16Field shipNumberH{127};
  static constexpr Int16Field shipNumberI{129};
  static constexpr UInt8Field shipNumberJ{131};
  static constexpr UInt8Field shipNumberK{132};
  static constexpr Int16Field shipNumberL{133};
  static constexpr Int16Field shipNumberM{135};
  static constexpr Int16Field shipNumberN{137};
  static constexpr UInt8Field shipFlagB{139};
  static constexpr UInt8Field shipFlagC{140};
  static constexpr UInt8Field shipFlagD{141};
  static constexpr Int16Field zeroedC{142};
  static constexpr BlockField reserved2{144, 8};
  static constexpr UInt8Field zeroedD{152};
  static constexpr BlockField reserved3{153, 3};
};

static_assert(endOf(TargetShipRecord::textB) == TargetShipRecord::zeroedA.offset);
static_assert(endOf(TargetShipRecord::zeroedA) == TargetShipRecord::inUse.offset);
static_assert(endOf(TargetShipRecord::numberC) == TargetShipRecord::numberD.offset);
static_assert(endOf(TargetShipRecord::shipNumberA) == TargetShipRecord::shipNumberB.offset);
static_assert(endOf(TargetShipRecord::reserved1) == TargetShipRecord::shipNumberH.offset);
static_assert(endOf(TargetShipRecord::zeroedC) == TargetShipRecord::reserved2.offset);
static_assert(endOf(TargetShipRecord::reserved3) == TargetShipRecord::kLength);

}  // namespace slconvert
