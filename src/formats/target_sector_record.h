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
  static constexpr BlockField text1 = countedStringField(0, kTextCapacity);
  static constexpr BlockField text2 = countedStringField(42, kTextCapacity);
  // Sector numbers 1 to 1000, 0 for an empty entry; at least one is non-zero.
  static constexpr std::array<Int16Field, kLinkCount> links = {
      {{84}, {86}, {88}, {90}, {92}, {94}}};
  static constexpr Int16Field portNumber{96};  // 0, 1 to 400, or -2
  static constexpr UInt8Field flag1{98};       // always 0
  static constexpr Int32Field countA{99};      // 0 to 30000
  static constexpr Int16Field ownerA{103};     // -60 to 151
  static constexpr UInt8Field countB{105};     // 0 to 99
  static constexpr UInt8Field flag2{106};      // always 0
  static constexpr BlockField reserved1{107, 6};
  static constexpr Int16Field ownerB{113};  // -60 to 151
  static constexpr UInt8Field modeA{115};   // 0 to 2
  static constexpr Real6Field valueA{116};  // a whole number 0 to 2^29
  static constexpr BlockField reserved2{122, 6};
};

static_assert(endOf(TargetSectorRecord::links.back()) == TargetSectorRecord::portNumber.offset);
static_assert(endOf(TargetSectorRecord::countA) == TargetSectorRecord::ownerA.offset);
static_assert(endOf(TargetSectorRecord::reserved1) == TargetSectorRecord::ownerB.offset);
static_assert(endOf(TargetSectorRecord::reserved2) == TargetSectorRecord::kLength);

}  // namespace slconvert
