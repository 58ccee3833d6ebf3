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
  static constexpr Int16Field startDay{61, "startDay"};
  static constexpr Int16Field presetValue1{124, "presetValue1"};
  static constexpr UInt8Field presetByte{126, "presetByte"};
  static constexpr Int16Field presetValue2{127, "presetValue2"};
  static constexpr Int16Field presetValue3{129, "presetValue3"};
  static constexpr Int16Field presetValue4{131, "presetValue4"};
  static constexpr Int16Field presetValue5{133, "presetValue5"};
  // Five times the 1.03 base value: 300 to 30000.
  static constexpr Int16Field scaledValue{136, "scaledValue"};
  static constexpr Int16Field value1{138, "value1"};
  static constexpr Real6Field realValue{140, "realValue"};
  static constexpr UInt8Field byte1{146, "byte1"};
  static constexpr UInt8Field byte2{147, "byte2"};
  // A DayNumber from startDay to today.
  static constexpr Int16Field recentDay{148, "recentDay"};
  static constexpr UInt8Field percentValue{150, "percentValue"};
  static constexpr Int16Field value2{151, "value2"};
  static constexpr Int16Field value3{153, "value3"};
  static constexpr Int16Field value4{155, "value4"};
  static constexpr Int16Field value5{157, "value5"};
  static constexpr Int16Field value6{159, "value6"};
  static constexpr UInt8Field byte3{161, "byte3"};
  static constexpr UInt8Field byte4{162, "byte4"};
  // A CountedString of capacity 25 holding 1 to 25 characters.
  static constexpr BlockField messageText = countedStringField(163, 25, "messageText");
  // A player number 2 to 151, or 0 for none.
  static constexpr Int16Field playerRef{189, "playerRef"};
  // A whole amount 0 to 536,870,912.
  static constexpr Real6Field amount{191, "amount"};
  static constexpr Int16Field value7{197, "value7"};
  static constexpr Int16Field tier1{199, "tier1"};
  static constexpr Int16Field tier2{201, "tier2"};
  static constexpr Int16Field tier3{203, "tier3"};
  static constexpr Int16Field tier4{205, "tier4"};
  static constexpr UInt8Field byte5{221, "byte5"};
  static constexpr UInt8Field byte6{239, "byte6"};
  static constexpr Int16Field value8{301, "value8"};
  static constexpr UInt8Field switch1{303, "switch1"};
  static constexpr UInt8Field switch2{304, "switch2"};
  static constexpr UInt8Field switch3{305, "switch3"};
  static constexpr UInt8Field byte7{306, "byte7"};
  static constexpr UInt8Field byte8{307, "byte8"};
  static constexpr Int16Field presetValue6{308, "presetValue6"};
  static constexpr Int16Field value9{310, "value9"};
  static constexpr Int16Field presetValue7{312, "presetValue7"};
  static constexpr Int16Field presetValue8{314, "presetValue8"};
  static constexpr Int16Field presetValue9{316, "presetValue9"};
  static constexpr Int16Field presetValue10{318, "presetValue10"};

  // Bytes the converter leaves as the file had them.
  static constexpr std::array<BlockField, 7> keptRanges{{
      {0, 61, "keptRanges[1]"},
      {63, 61, "keptRanges[2]"},
      {135, 1, "keptRanges[3]"},
      {207, 14, "keptRanges[4]"},
      {222, 17, "keptRanges[5]"},
      {240, 61, "keptRanges[6]"},
      {320, 34, "keptRanges[7]"},
  }};
};

static_assert(endOf(TargetConfigRecord::presetValue10) == TargetConfigRecord::keptRanges[6].offset);
static_assert(endOf(TargetConfigRecord::keptRanges[6]) == TargetConfigRecord::kLength);

}  // namespace slconvert
