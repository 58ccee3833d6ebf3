// The 1.03 planet slot: records 1553 to 1702 of "SLDATA.DAT", 126 bytes.
//
// A slot holds a planet when its sector is above 0; the first slot (record
// 1553) counts as in use whatever its sector. All numbers are signed and
// little-endian.
#pragma once

#include <cstddef>

#include "formats/field.h"
#include "formats/source_data_record.h"

namespace slconvert {

struct SourcePlanetRecord {
  static constexpr std::size_t kLength = SourceDataRecord::kLength;

  static constexpr BlockField text1 = countedStringField(0, 41);
  static constexpr BlockField text2 = countedStringField(42, 41);
  static constexpr Int16Field dayStamp{84};  // a DayNumber
  static constexpr Int16Field quantity1{86};
  static constexpr Int16Field quantity2{88};
  static constexpr Int16Field quantity3{90};
  static constexpr Int16Field quantity4{92};
  static constexpr Int16Field quantity5{94};
  static constexpr Int16Field quantity6{96};
  static constexpr Int16Field percent1{98};
  static constexpr Int16Field percent2{100};
  static constexpr Int16Field percent3{102};
  static constexpr BlockField unread{104, 2};    // never looked at
  static constexpr Int16Field minuteStamp{106};  // paired with dayStamp
  static constexpr Int16Field quantity7{108};
  static constexpr Int16Field kind{110};
  static constexpr Int16Field sector{112};       // 1 to 1000 for a planet
  static constexpr Int16Field dayB{114};         // a DayNumber
  static constexpr Int16Field ownerNumber{116};  // owner reference, -60 to 151
  static constexpr Int16Field quantity8{118};
  static constexpr Real6Field amount{120};
};

static_assert(endOf(SourcePlanetRecord::amount) == SourcePlanetRecord::kLength);

}  // namespace slconvert
