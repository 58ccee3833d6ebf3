// The configuration record of the 2.05 game: record 1 of "SLCFIG.DAT".
//
// 354 bytes, the record length of "SLCFIG.DAT". The converter writes the
// fields below over the record read from the file and leaves the kept ranges
// as the file had them, so the 2.05 game's own configuration survives where
// the 1.03 game has no counterpart. Numbers are signed 16-bit values, one-byte
// fields hold 0 to 255, a switch byte is 1 for on and 0 for off.
#pragma once

#include <array>
#include <cstddef>

#include "formats/field.h"

namespace slconvert {

struct TargetConfigRecord {
  static constexpr std::size_t kLength = 354;

  // The DayNumber the game started on, not later than today.
  static constexpr Int16Field startDay{61};
  static constexpr Int16Field presetValue1{124};
  static constexpr UInt8Field presetByte{126};
  static constexpr Int16Field presetValue2{127};
  static constexpr Int16Field presetValue3{129};
  static constexpr Int16Field presetValue4{131};
  static constexpr Int16Field presetValue5{133};
  // Five times the 1.03 base value: 300 to 30000.
  static constexpr Int16Field scaledValue{136};
  static constexpr Int16Field value1{138};
  static constexpr Real6Field realValue{140};
  static constexpr UInt8Field byte1{146};
  static constexpr UInt8Field byte2{147};
  // A DayNumber from startDay to today.
  static constexpr Int16Field recentDay{148};
  static constexpr UInt8Field percentValue{150};
  static constexpr Int16Field value2{151};
  static constexpr Int16Field value3{153};
  static constexpr Int16Field value4{155};
  static constexpr Int16Field value5{157};
  static constexpr Int16Field value6{159};
  static constexpr UInt8Field byte3{161};
  static constexpr UInt8Field byte4{162};
  // A CountedString of capacity 25 holding 1 to 25 characters.
  static constexpr BlockField messageText = countedStringField(163, 25);
  // A player number 2 to 151, or 0 for none.
  static constexpr Int16Field playerRef{189};
  // A whole amount 0 to 536,870,912.
  static constexpr Real6Field amount{191};
  static constexpr Int16Field value7{197};
  static constexpr Int16Field tier1{199};
  static constexpr Int16Field tier2{201};
  static constexpr Int16Field tier3{203};
  static constexpr Int16Field tier4{205};
  static constexpr UInt8Field byte5{221};
  static constexpr UInt8Field byte6{239};
  static constexpr Int16Field value8{301};
  static constexpr UInt8Field switch1{303};
  static constexpr UInt8Field switch2{304};
  static constexpr UInt8Field switch3{305};
  static constexpr UInt8Field byte7{306};
  static constexpr UInt8Field byte8{307};
  static constexpr Int16Field presetValue6{308};
  static constexpr Int16Field value9{310};
  static constexpr Int16Field presetValue7{312};
  static constexpr Int16Field presetValue8{314};
  static constexpr Int16Field presetValue9{316};
  static constexpr Int16Field presetValue10{318};

  // Bytes the converter leaves as the file had them.
  static constexpr std::array<BlockField, 7> keptRanges{
      {{0, 61}, {63, 61}, {135, 1}, {207, 14}, {222, 17}, {240, 61}, {320, 34}}};
};

static_assert(endOf(TargetConfigRecord::presetValue10) == TargetConfigRecord::keptRanges[6].offset);
static_assert(endOf(TargetConfigRecord::keptRanges[6]) == TargetConfigRecord::kLength);

}  // namespace slconvert
