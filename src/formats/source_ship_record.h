// The 1.03 ship record of "SHIPFILE.DAT".
//
// Record n (3 to 152) is the ship of the player in slot n of "SLDATA.DAT";
// the ship has no in-use field of its own and is in use exactly when that
// slot holds a player. Numbers are little-endian int16; the flags count as
// set when above 0.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/field.h"

namespace slconvert {

struct SourceShipRecord {
  static constexpr std::size_t kLength = 115;
  static constexpr std::size_t kTextACapacity = 45;
  static constexpr std::size_t kTextBCapacity = 30;

  static constexpr BlockField textA = countedStringField(0, kTextACapacity, "textA");
  static constexpr BlockField textB = countedStringField(46, kTextBCapacity, "textB");
  static constexpr Int16Field shipNumberA{77, "shipNumberA"};
  static constexpr BlockField unread{79, 2, "unread"};
  static constexpr Int16Field shipNumberB{81, "shipNumberB"};
  static constexpr Int16Field shipNumberC{83, "shipNumberC"};
  static constexpr Int16Field shipFlagA{85, "shipFlagA"};
  static constexpr Int16Field shipNumberD{87, "shipNumberD"};
  static constexpr Int16Field shipNumberE{89, "shipNumberE"};
  static constexpr Int16Field shipNumberF{91, "shipNumberF"};
  static constexpr Int16Field shipNumberG{93, "shipNumberG"};
  static constexpr Int16Field shipNumberH{95, "shipNumberH"};
  static constexpr Int16Field shipNumberI{97, "shipNumberI"};
  static constexpr Int16Field shipNumberJ{99, "shipNumberJ"};
  static constexpr Int16Field shipNumberK{101, "shipNumberK"};
  static constexpr Int16Field shipNumberL{103, "shipNumberL"};
  static constexpr Int16Field shipNumberM{105, "shipNumberM"};
  static constexpr Int16Field shipNumberN{107, "shipNumberN"};
  static constexpr Int16Field shipFlagB{109, "shipFlagB"};
  static constexpr Int16Field shipFlagC{111, "shipFlagC"};
  static constexpr Int16Field shipFlagD{113, "shipFlagD"};
};

static_assert(endOf(SourceShipRecord::textA) == SourceShipRecord::textB.offset);
static_assert(endOf(SourceShipRecord::textB) == SourceShipRecord::shipNumberA.offset);
static_assert(endOf(SourceShipRecord::unread) == SourceShipRecord::shipNumberB.offset);
static_assert(endOf(SourceShipRecord::shipFlagD) == SourceShipRecord::kLength);

}  // namespace slconvert
