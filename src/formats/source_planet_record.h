// The 1.03 planet slot: records 1553 to 1702 of "SLDATA.DAT", 126 bytes.
//
// A slot holds a planet when its sector is above 0; the first slot (record
// 1553) counts as in use whatever its sector. All numbers are signed and
// little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/field.h"
#include "formats/source_data_record.h"

namespace slconvert {

struct SourcePlanetRecord {
  static constexpr std::size_t kLength = SourceDataRecord::kLength;

  // "SLDATA.DAT" record of planet slot k (1 to 150).
  static constexpr std::int32_t recordNumber(int slot) { return 1552 + slot; }

  static constexpr BlockField text1 = countedStringField(0, 41, "text1");
  static constexpr BlockField text2 = countedStringField(42, 41, "text2");
  static constexpr Int16Field dayStamp{84, "dayStamp"};  // a DayNumber
  static constexpr Int16Field quantity1{86, "quantity1"};
  static constexpr Int16Field quantity2{88, "quantity2"};
  static constexpr Int16Field quantity3{90, "quantity3"};
  static constexpr Int16Field quantity4{92, "quantity4"};
  static constexpr Int16Field quantity5{94, "quantity5"};
  static constexpr Int16Field quantity6{96, "quantity6"};
  static constexpr Int16Field percent1{98, "percent1"};
  static constexpr Int16Field percent2{100, "percent2"};
  static constexpr Int16Field percent3{102, "percent3"};
  static constexpr BlockField unread{104, 2, "unread"};         // never looked at
  static constexpr Int16Field minuteStamp{106, "minuteStamp"};  // paired with dayStamp
  static constexpr Int16Field quantity7{108, "quantity7"};
  static constexpr Int16Field kind{110, "kind"};
  static constexpr Int16Field sector{112, "sector"};            // 1 to 1000 for a planet
  static constexpr Int16Field dayB{114, "dayB"};                // a DayNumber
  static constexpr Int16Field ownerNumber{116, "ownerNumber"};  // owner reference, -60 to 151
  static constexpr Int16Field quantity8{118, "quantity8"};
  static constexpr Real6Field amount{120, "amount"};
};

static_assert(endOf(SourcePlanetRecord::amount) == SourcePlanetRecord::kLength);

}  // namespace slconvert
