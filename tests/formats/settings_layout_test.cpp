// The three settings layouts against their record tables: every field's
// offset and width, and every byte of each record accounted for exactly once.
#include <gtest/gtest.h>

#include <vector>

#include "formats/source_settings_record_a.h"
#include "formats/source_settings_record_b.h"
#include "formats/target_config_record.h"
#include "support/layout_check.h"

namespace slconvert {
namespace {

using testing::appendPins;
using testing::expectLayout;
using testing::FieldPin;
using testing::pin;
using testing::PinOrder;

// Fields and unread ranges together must cover the record: fourteen two-byte fields and the
// six-byte amount make 34 bytes, the unread ranges 84 + 2 + 6 = 92, and 34 + 92 = 126. A field
// newly read from an unread range has to be cut out of that range as well.
TEST(SettingsLayoutTest, SourceRecordAMatchesItsTable) {
  using A = SourceSettingsRecordA;
  std::vector<FieldPin> pins = {
      pin("playerRef", A::playerRef, 84, 2), pin("value7", A::value7, 86, 2),
      pin("tier1", A::tier1, 88, 2),         pin("tier2", A::tier2, 90, 2),
      pin("tier3", A::tier3, 92, 2),         pin("tier4", A::tier4, 94, 2),
      pin("byte5", A::byte5, 96, 2),         pin("byte6", A::byte6, 98, 2),
      pin("byte8", A::byte8, 100, 2),        pin("value8", A::value8, 102, 2),
      pin("switch1", A::switch1, 104, 2),    pin("value9", A::value9, 108, 2),
      pin("switch3", A::switch3, 110, 2),    pin("byte7", A::byte7, 112, 2),
      pin("amount", A::amount, 120, 6),
  };
  // The ranges fill the holes between the fields: bytes 0 to 83 before playerRef, 106 and 107
  // between switch1 and value9, and 114 to 119 between byte7 and amount.
  appendPins(pins, "unreadRanges", A::unreadRanges, {{0, 84}, {106, 2}, {114, 6}});
  // The appended ranges start again at offset 0 after the last field, so the list is not in offset
  // order and the check is told to accept that.
  expectLayout(pins, A::kLength, 126, PinOrder::kAnyOrder);
}

// realValue has two bytes here but six in the target record, and messageText shrinks from 42 bytes
// to 26, so neither can be copied byte for byte.
TEST(SettingsLayoutTest, SourceRecordBMatchesItsTable) {
  using B = SourceSettingsRecordB;
  std::vector<FieldPin> pins = {
      pin("messageText", B::messageText, 42, 42),
      pin("startDay", B::startDay, 84, 2),
      pin("baseValue", B::baseValue, 88, 2),
      pin("byte4", B::byte4, 92, 2),
      pin("switch2", B::switch2, 94, 2),
      pin("value1", B::value1, 96, 2),
      pin("realValue", B::realValue, 98, 2),
      pin("byte1", B::byte1, 100, 2),
      pin("byte2", B::byte2, 102, 2),
      pin("recentDay", B::recentDay, 104, 2),
      pin("percentValue", B::percentValue, 106, 2),
      pin("value6", B::value6, 108, 2),
      pin("byte3", B::byte3, 110, 2),
      pin("value5", B::value5, 112, 2),
      pin("value2", B::value2, 114, 2),
      pin("value3", B::value3, 116, 2),
      pin("value4", B::value4, 118, 2),
  };
  // These 42 + 2 + 2 + 6 = 52 bytes and the 74 bytes of the fields add up to 126.
  appendPins(pins, "unreadRanges", B::unreadRanges, {{0, 42}, {86, 2}, {90, 2}, {120, 6}});
  expectLayout(pins, B::kLength, 126, PinOrder::kAnyOrder);
}

// Fields make up 105 bytes of this record and keptRanges the other 249, 354 in all. A field added
// inside a kept range must split or shorten that range, or its bytes are counted twice.
TEST(SettingsLayoutTest, TargetConfigRecordMatchesItsTable) {
  using T = TargetConfigRecord;
  std::vector<FieldPin> pins = {
      pin("startDay", T::startDay, 61, 2),
      pin("presetValue1", T::presetValue1, 124, 2),
      pin("presetByte", T::presetByte, 126, 1),
      pin("presetValue2", T::presetValue2, 127, 2),
      pin("presetValue3", T::presetValue3, 129, 2),
      pin("presetValue4", T::presetValue4, 131, 2),
      pin("presetValue5", T::presetValue5, 133, 2),
      pin("scaledValue", T::scaledValue, 136, 2),
      pin("value1", T::value1, 138, 2),
      pin("realValue", T::realValue, 140, 6),
      pin("byte1", T::byte1, 146, 1),
      pin("byte2", T::byte2, 147, 1),
      pin("recentDay", T::recentDay, 148, 2),
      pin("percentValue", T::percentValue, 150, 1),
      pin("value2", T::value2, 151, 2),
      pin("value3", T::value3, 153, 2),
      pin("value4", T::value4, 155, 2),
      pin("value5", T::value5, 157, 2),
      pin("value6", T::value6, 159, 2),
      pin("byte3", T::byte3, 161, 1),
      pin("byte4", T::byte4, 162, 1),
      pin("messageText", T::messageText, 163, 26),
      pin("playerRef", T::playerRef, 189, 2),
      pin("amount", T::amount, 191, 6),
      pin("value7", T::value7, 197, 2),
      pin("tier1", T::tier1, 199, 2),
      pin("tier2", T::tier2, 201, 2),
      pin("tier3", T::tier3, 203, 2),
      pin("tier4", T::tier4, 205, 2),
      pin("byte5", T::byte5, 221, 1),
      pin("byte6", T::byte6, 239, 1),
      pin("value8", T::value8, 301, 2),
      pin("switch1", T::switch1, 303, 1),
      pin("switch2", T::switch2, 304, 1),
      pin("switch3", T::switch3, 305, 1),
      pin("byte7", T::byte7, 306, 1),
      pin("byte8", T::byte8, 307, 1),
      pin("presetValue6", T::presetValue6, 308, 2),
      pin("value9", T::value9, 310, 2),
      pin("presetValue7", T::presetValue7, 312, 2),
      pin("presetValue8", T::presetValue8, 314, 2),
      pin("presetValue9", T::presetValue9, 316, 2),
      pin("presetValue10", T::presetValue10, 318, 2),
  };
  // The single kept byte 135, for example, lies between presetValue5, which ends at 133 + 2, and
  // scaledValue at 136. The conversion fuzzer walks the same keptRanges to prove that these bytes
  // survive a conversion, so a wrong range would also weaken that check.
  appendPins(pins, "keptRanges", T::keptRanges,
             {{0, 61}, {63, 61}, {135, 1}, {207, 14}, {222, 17}, {240, 61}, {320, 34}});
  expectLayout(pins, T::kLength, 354, PinOrder::kAnyOrder);
}

}  // namespace
}  // namespace slconvert
