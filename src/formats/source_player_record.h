// The 1.03 player slot: one of the 150 player records inside "SLDATA.DAT".
//
// Slot n (3 to 152) is record n of the 126-byte records of "SLDATA.DAT",
// between the two settings records and the sectors; its player has the
// number n - 1 in both games. Texts are counted strings of capacity 41;
// numbers are little-endian int16.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/field.h"
#include "formats/source_data_record.h"

namespace slconvert {

struct SourcePlayerRecord {
  static constexpr std::size_t kLength = SourceDataRecord::kLength;
  static constexpr std::size_t kTextCapacity = 41;

  static constexpr BlockField textA = countedStringField(0, kTextCapacity, "textA");
  static constexpr BlockField textB = countedStringField(42, kTextCapacity, "textB");
  static constexpr BlockField unread{84, 2, "unread"};
  static constexpr Int16Field partyRef{86,
                                       "partyRef"};  // -60 to 151, shared with sectors and planets
  static constexpr Int16Field numberA{88, "numberA"};
  static constexpr Int16Field numberB{90, "numberB"};  // belongs to the ship
  // A sector 0 to 1000 in one of three bands: the sector itself, sector + 1000
  // or sector + 2000. Any other value leaves the slot empty.
  static constexpr Int16Field locationCode{92, "locationCode"};
  static constexpr Int16Field numberC{94, "numberC"};   // belongs to the ship
  static constexpr Int16Field numberD{96, "numberD"};   // belongs to the ship
  static constexpr Int16Field numberE{98, "numberE"};   // belongs to the ship
  static constexpr Int16Field numberF{100, "numberF"};  // belongs to the ship
  static constexpr Int16Field numberG{102, "numberG"};  // belongs to the ship
  static constexpr Int16Field numberH{104, "numberH"};
  static constexpr Int16Field numberI{106, "numberI"};
  static constexpr Int16Field numberJ{108, "numberJ"};  // belongs to the ship
  static constexpr Int16Field inUse{110, "inUse"};      // above 0: the slot holds a player
  // Meaningful only with a location code of the third band.
  static constexpr Int16Field locationDetail{112, "locationDetail"};
  static constexpr Int16Field secondSector{114, "secondSector"};
  static constexpr Int16Field numberK{116, "numberK"};
  static constexpr Int16Field numberL{118, "numberL"};
  static constexpr Real6Field amount{120, "amount"};
};

static_assert(endOf(SourcePlayerRecord::textA) == SourcePlayerRecord::textB.offset);
static_assert(endOf(SourcePlayerRecord::textB) == SourcePlayerRecord::unread.offset);
static_assert(endOf(SourcePlayerRecord::unread) == SourcePlayerRecord::partyRef.offset);
static_assert(endOf(SourcePlayerRecord::numberL) == SourcePlayerRecord::amount.offset);
static_assert(endOf(SourcePlayerRecord::amount) == SourcePlayerRecord::kLength);

}  // namespace slconvert
