// The 2.05 planet record: records 2 to 151 of "SLPLAN.DAT", 172 bytes.
//
// The six amounts and quantity7 are 32 bits wide, the three levels and kind
// one byte, and amount a double; inUse tells a planet from a free slot, whose
// record is all zero bytes. All numbers are signed and little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/field.h"

namespace slconvert {

struct TargetPlanetRecord {
  static constexpr std::size_t kLength = 172;

  // "SLPLAN.DAT" record of planet slot k (1 to 150).
  static constexpr std::int32_t recordNumber(int slot) { return slot + 1; }

  static constexpr std::size_t kTextCapacity = 41;

  // Length 1 to 41, or all 42 bytes zero for no text.
  static constexpr BlockField text1 = countedStringField(0, kTextCapacity, "text1");
  static constexpr BlockField text2 = countedStringField(42, kTextCapacity, "text2");
  static constexpr Int16Field dayStamp{84, "dayStamp"};
  static constexpr Int16Field minuteStamp{86, "minuteStamp"};
  static constexpr Int32Field quantity1{88, "quantity1"};
  static constexpr Int32Field quantity2{92, "quantity2"};
  static constexpr Int32Field quantity3{96, "quantity3"};
  static constexpr Int32Field quantity4{100, "quantity4"};
  static constexpr Int32Field quantity5{104, "quantity5"};
  static constexpr Int32Field quantity6{108, "quantity6"};
  static constexpr UInt8Field percent1{112, "percent1"};
  static constexpr UInt8Field percent2{113, "percent2"};
  static constexpr UInt8Field percent3{114, "percent3"};
  static constexpr UInt8Field extraByte1{115, "extraByte1"};  // always 0
  static constexpr Int32Field quantity7{116, "quantity7"};
  static constexpr UInt8Field kind{120, "kind"};
  static constexpr Int16Field sector{121, "sector"};
  static constexpr UInt8Field inUse{123, "inUse"};  // 1 for a planet, 0 for a free slot
  static constexpr Int16Field dayB{124, "dayB"};
  static constexpr Int16Field ownerNumber{126, "ownerNumber"};
  static constexpr Int16Field quantity8{128, "quantity8"};
  static constexpr Float64Field amount{130, "amount"};
  static constexpr Int16Field extraWord{138, "extraWord"};    // always 0
  static constexpr UInt8Field extraByte2{140, "extraByte2"};  // always 0
  static constexpr BlockField zeroFill{141, 31, "zeroFill"};  // never written, so always zero
};

static_assert(endOf(TargetPlanetRecord::zeroFill) == TargetPlanetRecord::kLength);

}  // namespace slconvert
