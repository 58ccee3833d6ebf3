// The 2.05 planet record: records 2 to 151 of "SLPLAN.DAT", 172 bytes.
//
// The six amounts and quantity7 are 32 bits wide, the three levels and kind
// one byte, and amount a double; inUse tells a planet from a free slot, whose
// record is all zero bytes. All numbers are signed and little-endian.
#pragma once

#include <cstddef>

#include "formats/field.h"

namespace slconvert {

struct TargetPlanetRecord {
  static constexpr std::size_t kLength = 172;

  static constexpr BlockField text1 = countedStringField(0, 41);
  static constexpr BlockField text2 = countedStringField(42, 41);
  static constexpr Int16Field dayStamp{84};
  static constexpr Int16Field minuteStamp{86};
  static constexpr Int32Field quantity1{88};
  static constexpr Int32Field quantity2{92};
  static constexpr Int32Field quantity3{96};
  static constexpr Int32Field quantity4{100};
  static constexpr Int32Field quantity5{104};
  static constexpr Int32Field quantity6{108};
  static constexpr UInt8Field percent1{112};
  static constexpr UInt8Field percent2{113};
  static constexpr UInt8Field percent3{114};
  static constexpr UInt8Field extraByte1{115};  // always 0
  static constexpr Int32Field quantity7{116};
  static constexpr UInt8Field kind{120};
  static constexpr Int16Field sector{121};
  static constexpr UInt8Field inUse{123};  // 1 for a planet, 0 for a free slot
  static constexpr Int16Field dayB{124};
  static constexpr Int16Field ownerNumber{126};
  static constexpr Int16Field quantity8{128};
  static constexpr Float64Field amount{130};
  static constexpr Int16Field extraWord{138};     // always 0
  static constexpr UInt8Field extraByte2{140};    // always 0
  static constexpr BlockField zeroFill{141, 31};  // never written, so always zero
};

static_assert(endOf(TargetPlanetRecord::zeroFill) == TargetPlanetRecord::kLength);

}  // namespace slconvert
