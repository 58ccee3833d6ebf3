// The 1.03 sector record: one of the 1000 sectors inside "SLDATA.DAT".
//
// Sector s (1 to 1000) is record 152 + s of the 126-byte records of
// "SLDATA.DAT", between the player slots and the ports. Texts are counted
// strings of capacity 41; numbers are little-endian int16.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/field.h"
#include "formats/source_data_record.h"

namespace slconvert {

struct SourceSectorRecord {
  static constexpr std::size_t kLength = SourceDataRecord::kLength;
  static constexpr std::size_t kTextCapacity = 41;
  static constexpr std::size_t kLinkCount = 6;

  // "SLDATA.DAT" record of sector s.
  static constexpr std::int32_t recordNumber(int sector) { return 152 + sector; }

  static constexpr BlockField text1 = countedStringField(0, kTextCapacity, "text1");
  static constexpr BlockField text2 = countedStringField(42, kTextCapacity, "text2");
  // Six sector numbers, entry 1 first; 1 to 1000 name a sector, anything else
  // is an empty entry.
  static constexpr std::array<Int16Field, kLinkCount> links = {{
      {84, "links[1]"},
      {86, "links[2]"},
      {88, "links[3]"},
      {90, "links[4]"},
      {92, "links[5]"},
      {94, "links[6]"},
  }};
  // 0 none, 1 to 400 a port, -2 a special marker.
  static constexpr Int16Field portNumber{96, "portNumber"};
  static constexpr BlockField unread1{98, 6, "unread1"};
  static constexpr Int16Field countA{104, "countA"};
  static constexpr Int16Field ownerB{106, "ownerB"};  // owner belonging to count B
  static constexpr Int16Field countB{108, "countB"};
  static constexpr Int16Field ownerA{110, "ownerA"};  // owner belonging to count A
  static constexpr BlockField unread2{112, 6, "unread2"};
  static constexpr Int16Field modeA{118, "modeA"};
  static constexpr Real6Field valueA{120, "valueA"};
};

static_assert(endOf(SourceSectorRecord::text1) == SourceSectorRecord::text2.offset);
static_assert(endOf(SourceSectorRecord::links.back()) == SourceSectorRecord::portNumber.offset);
static_assert(endOf(SourceSectorRecord::valueA) == SourceSectorRecord::kLength);

}  // namespace slconvert
