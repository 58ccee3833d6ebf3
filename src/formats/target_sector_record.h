// The 2.05 sector record of "SLSECT.DAT".
//
// Sector s (1 to 1000) is record s + 1 of the 128-byte records; record 1 and
// any record after 1001 belong to the 2.05 game alone. Fields are packed with
// no gaps, so countA (int32 at 99), ownerA (103) and ownerB (113) start at odd
// offsets.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "formats/field.h"

namespace slconvert {

struct TargetSectorRecord {
  static constexpr std::size_t kLength = 128;
  static constexpr std::size_t kTextCapacity = 41;
  static constexpr std::size_t kLinkCount = 6;

  // "SLSECT.DAT" record of sector s.
  static constexpr std::int32_t recordNumber(int sector) { return sector + 1; }

  // Length 1 to 41, or all 42 bytes zero for no text.
  static constexpr BlockField text1 = countedStringField(0, kTextCapacity, "text1");
  static constexpr BlockField text2 = countedStringField(42, kTextCapacity, "text2");
  // Sector numbers 1 to 1000, 0 for an empty entry; at least one is non-zero.
  static constexpr std::array<Int16Field, kLinkCount> links = {{
      {84, "links[1]"},
      {86, "links[2]"},
      {88, "links[3]"},
      {90, "links[4]"},
      {92, "links[5]"},
      {94, "links[6]"},
  }};
  static constexpr Int16Field portNumber{96, "portNumber"};  // 0, 1 to 400, or -2
  static constexpr UInt8Field flag1{98, "flag1"};            // always 0
  static constexpr Int32Field countA{99, "countA"};          // 0 to 30000
  static constexpr Int16Field ownerA{103, "ownerA"};         // -60 to 151
  static constexpr UInt8Field countB{105, "countB"};         // 0 to 99
  static constexpr UInt8Field flag2{106, "flag2"};           // always 0
  static constexpr BlockField reserved1{107, 6, "reserved1"};
  static constexpr Int16Field ownerB{113, "ownerB"};  // -60 to 151
  static constexpr UInt8Field modeA{115, "modeA"};    // 0 to 2
  static constexpr Real6Field valueA{116, "valueA"};  // a whole number 0 to 2^29
  static constexpr BlockField reserved2{122, 6, "reserved2"};
};

static_assert(endOf(TargetSectorRecord::links.back()) == TargetSectorRecord::portNumber.offset);
static_assert(endOf(TargetSectorRecord::countA) == TargetSectorRecord::ownerA.offset);
static_assert(endOf(TargetSectorRecord::reserved1) == TargetSectorRecord::ownerB.offset);
static_assert(endOf(TargetSectorRecord::reserved2) == TargetSectorRecord::kLength);

}  // namespace slconvert
