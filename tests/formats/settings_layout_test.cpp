// The three settings layouts against their record tables: every field's
// offset and width, and every byte of each record accounted for exactly once.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "formats/source_settings_record_a.h"
#include "formats/source_settings_record_b.h"
#include "formats/target_config_record.h"

namespace slconvert {
namespace {

// A field as the layout header has it, next to the table's numbers.
struct FieldRow {
  std::string name;
  std::size_t offset;
  std::size_t width;
  std::size_t tableOffset;
  std::size_t tableWidth;
};

template <typename F>
FieldRow row(std::string name, F field, std::size_t tableOffset, std::size_t tableWidth) {
  return {std::move(name), field.offset, field.width, tableOffset, tableWidth};
}

template <std::size_t N>
void addRanges(std::vector<FieldRow>& rows, const std::string& name,
               const std::array<BlockField, N>& ranges,
               const std::vector<std::pair<std::size_t, std::size_t>>& table) {
  ASSERT_EQ(ranges.size(), table.size()) << name;
  for (std::size_t i = 0; i < N; ++i) {
    rows.push_back(row(name + " " + std::to_string(i), ranges[i], table[i].first, table[i].second));
  }
}

// Each field sits where the table puts it, and the fields with the unread or
// kept ranges cover every byte of the record exactly once.
void expectLayout(const std::vector<FieldRow>& rows, std::size_t length) {
  std::vector<int> uses(length, 0);
  for (const FieldRow& r : rows) {
    EXPECT_EQ(r.offset, r.tableOffset) << r.name;
    EXPECT_EQ(r.width, r.tableWidth) << r.name;
    ASSERT_LE(r.offset + r.width, length) << r.name;
    for (std::size_t i = r.offset; i < r.offset + r.width; ++i) ++uses[i];
  }
  for (std::size_t i = 0; i < length; ++i) EXPECT_EQ(uses[i], 1) << "byte " << i;
}

TEST(SettingsLayoutTest, SourceRecordAMatchesItsTable) {
  using A = SourceSettingsRecordA;
  EXPECT_EQ(A::kLength, 126u);
  std::vector<FieldRow> rows = {
      row("playerRef", A::playerRef, 84, 2), row("value7", A::value7, 86, 2),
      row("tier1", A::tier1, 88, 2),         row("tier2", A::tier2, 90, 2),
      row("tier3", A::tier3, 92, 2),         row("tier4", A::tier4, 94, 2),
      row("byte5", A::byte5, 96, 2),         row("byte6", A::byte6, 98, 2),
      row("byte8", A::byte8, 100, 2),        row("value8", A::value8, 102, 2),
      row("switch1", A::switch1, 104, 2),    row("value9", A::value9, 108, 2),
      row("switch3", A::switch3, 110, 2),    row("byte7", A::byte7, 112, 2),
      row("amount", A::amount, 120, 6),
  };
  addRanges(rows, "unread", A::unreadRanges, {{0, 84}, {106, 2}, {114, 6}});
  expectLayout(rows, 126);
}

TEST(SettingsLayoutTest, SourceRecordBMatchesItsTable) {
  using B = SourceSettingsRecordB;
  EXPECT_EQ(B::kLength, 126u);
  std::vector<FieldRow> rows = {
      row("messageText", B::messageText, 42, 42),
      row("startDay", B::startDay, 84, 2),
      row("baseValue", B::baseValue, 88, 2),
      row("byte4", B::byte4, 92, 2),
      row("switch2", B::switch2, 94, 2),
      row("value1", B::value1, 96, 2),
      row("realValue", B::realValue, 98, 2),
      row("byte1", B::byte1, 100, 2),
      row("byte2", B::byte2, 102, 2),
      row("recentDay", B::recentDay, 104, 2),
      row("percentValue", B::percentValue, 106, 2),
      row("value6", B::value6, 108, 2),
      row("byte3", B::byte3, 110, 2),
      row("value5", B::value5, 112, 2),
      row("value2", B::value2, 114, 2),
      row("value3", B::value3, 116, 2),
      row("value4", B::value4, 118, 2),
  };
  addRanges(rows, "unread", B::unreadRanges, {{0, 42}, {86, 2}, {90, 2}, {120, 6}});
  expectLayout(rows, 126);
}

TEST(SettingsLayoutTest, TargetConfigRecordMatchesItsTable) {
  using T = TargetConfigRecord;
  EXPECT_EQ(T::kLength, 354u);
  std::vector<FieldRow> rows = {
      row("startDay", T::startDay, 61, 2),
      row("presetValue1", T::presetValue1, 124, 2),
      row("presetByte", T::presetByte, 126, 1),
      row("presetValue2", T::presetValue2, 127, 2),
      row("presetValue3", T::presetValue3, 129, 2),
      row("presetValue4", T::presetValue4, 131, 2),
      row("presetValue5", T::presetValue5, 133, 2),
      row("scaledValue", T::scaledValue, 136, 2),
      row("value1", T::value1, 138, 2),
      row("realValue", T::realValue, 140, 6),
      row("byte1", T::byte1, 146, 1),
      row("byte2", T::byte2, 147, 1),
      row("recentDay", T::recentDay, 148, 2),
      row("percentValue", T::percentValue, 150, 1),
      row("value2", T::value2, 151, 2),
      row("value3", T::value3, 153, 2),
      row("value4", T::value4, 155, 2),
      row("value5", T::value5, 157, 2),
      row("value6", T::value6, 159, 2),
      row("byte3", T::byte3, 161, 1),
      row("byte4", T::byte4, 162, 1),
      row("messageText", T::messageText, 163, 26),
      row("playerRef", T::playerRef, 189, 2),
      row("amount", T::amount, 191, 6),
      row("value7", T::value7, 197, 2),
      row("tier1", T::tier1, 199, 2),
      row("tier2", T::tier2, 201, 2),
      row("tier3", T::tier3, 203, 2),
      row("tier4", T::tier4, 205, 2),
      row("byte5", T::byte5, 221, 1),
      row("byte6", T::byte6, 239, 1),
      row("value8", T::value8, 301, 2),
      row("switch1", T::switch1, 303, 1),
      row("switch2", T::switch2, 304, 1),
      row("switch3", T::switch3, 305, 1),
      row("byte7", T::byte7, 306, 1),
      row("byte8", T::byte8, 307, 1),
      row("presetValue6", T::presetValue6, 308, 2),
      row("value9", T::value9, 310, 2),
      row("presetValue7", T::presetValue7, 312, 2),
      row("presetValue8", T::presetValue8, 314, 2),
      row("presetValue9", T::presetValue9, 316, 2),
      row("presetValue10", T::presetValue10, 318, 2),
  };
  addRanges(rows, "kept", T::keptRanges,
            {{0, 61}, {63, 61}, {135, 1}, {207, 14}, {222, 17}, {240, 61}, {320, 34}});
  expectLayout(rows, 354);
}

}  // namespace
}  // namespace slconvert
