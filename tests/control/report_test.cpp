// The report of repaired values: the columns of a line, how each kind of
// value is written and texts escaped, and which of the values a run reports
// make lines.
#include "control/report.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "support/record_bytes.h"

namespace slconvert {
namespace {

using testing::Block;

Block bytesOf(std::string_view text) {
  return Block(text.begin(), text.end());
}

// A counted string block of the given capacity: the length byte, the
// characters, then filler up to the capacity.
Block textBlockOf(std::uint8_t length, std::string_view characters, std::size_t capacity) {
  Block block(capacity + 1, '~');
  block[0] = length;
  std::copy(characters.begin(), characters.end(), block.begin() + 1);
  return block;
}

TEST(ReportTest, EscapesEveryByteThatIsNoPrintableCharacter) {
  struct Case {
    Block characters;
    std::string escaped;
  };
  const std::vector<Case> cases = {
      {bytesOf("Welcome to the lanes"), "Welcome to the lanes"},
      {bytesOf(" spaces kept "), " spaces kept "},
      {bytesOf("a\\b"), "a\\\\b"},
      {bytesOf("tab\there"), "tab\\there"},
      {bytesOf("line\nend\r"), "line\\nend\\r"},
      {{0x00, 0x1F, 0x7F, 0x80, 0xE9, 0xFF}, "\\x00\\x1F\\x7F\\x80\\xE9\\xFF"},
      {bytesOf("\"quoted\" ~{}"), "\"quoted\" ~{}"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(escapedText(c.characters), c.escaped) << c.escaped;
}

TEST(ReportTest, WritesNumbersAmountsAndTexts) {
  const Block hello = textBlockOf(5, "Hello", 41);
  const Block tooLong = textBlockOf(200, "abcd", 4);  // every character of the block shown
  const Block empty = textBlockOf(0, "xyz", 25);      // the filler is no text
  const Block blank(26, 0);
  const Block escaped = textBlockOf(3, "a\tb", 41);
  struct Case {
    RuleValue value;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {std::int32_t{-120}, "-120"},
      {std::int32_t{0}, "0"},
      {std::int32_t{536870912}, "536870912"},
      {-120.0, "-120"},
      {0.5, "0.5"},
      {-0.125, "-0.125"},
      {1e9, "1000000000"},
      {std::ldexp(1.0, 71), "2361183241434822606848"},
      {ConstBytes(hello), "5:Hello"},
      {ConstBytes(tooLong), "200:abcd"},
      {ConstBytes(empty), "0:"},
      {ConstBytes(blank), "0:"},
      {ConstBytes(escaped), "3:a\\tb"},
  };
  for (const Case& c : cases) EXPECT_EQ(reportValue(c.value), c.shown) << c.shown;
}

TEST(ReportTest, ALineHoldsTheSevenColumnsTabSeparated) {
  const ValueReport balance{{"SLUSER.DAT", 18, {ItemKind::kPlayer, 17}},
                            "bankBalance",
                            -120.0,
                            std::int32_t{0},
                            "below 0..536870912",
                            true};
  EXPECT_EQ(reportLine(balance),
            "SLUSER.DAT\t18\tplayer 17\tbankBalance\t-120\t0\tbelow 0..536870912");
  const Block name = textBlockOf(45, "Port\tname", 41);
  const Block defaultName = textBlockOf(20, "The Merchant Marines", 25);
  const ValueReport text{
      {"SLPORT.DAT", 6, {ItemKind::kPort, 5}}, "text2", ConstBytes(name), ConstBytes(defaultName),
      "length above 0..25 -> default",         true};
  EXPECT_EQ(reportLine(text), "SLPORT.DAT\t6\tport 5\ttext2\t45:Port\\tname" +
                                  std::string(32, '~') +
                                  "\t20:The Merchant Marines\tlength above 0..25 -> default");
  EXPECT_EQ(kReportHeader, "file\trecord\titem\tfield\tread\twritten\trule");
}

TEST(ReportTest, KeepsALineForEveryRepairedValueInTheOrderTold) {
  RepairReport report;
  EXPECT_EQ(report.text(), "file\trecord\titem\tfield\tread\twritten\trule\n");
  const RecordPlace settings{"SLCFIG.DAT", 1, {ItemKind::kSettings, 0}};
  const RecordPlace sector{"SLSECT.DAT", 8, {ItemKind::kSector, 7}};
  const std::vector<ValueReport> told = {
      {settings, "value9", std::int32_t{99}, std::int32_t{60}, "above 0..60", true},
      {settings, "tier1", std::int32_t{300}, std::int32_t{300}, "11..1000", false},
      {sector, "links", std::int32_t{-5}, std::int32_t{0}, "below 1..1000 -> 0", true},
      {sector, "ownerA", std::int32_t{7}, std::int32_t{0}, "unused -> 0", false},
  };
  for (const ValueReport& r : told) report.valueConverted(r);
  EXPECT_EQ(report.text(),
            "file\trecord\titem\tfield\tread\twritten\trule\n"
            "SLCFIG.DAT\t1\tsettings\tvalue9\t99\t60\tabove 0..60\n"
            "SLSECT.DAT\t8\tsector 7\tlinks\t-5\t0\tbelow 1..1000 -> 0\n");
  EXPECT_EQ(report.repairs(), 2);
}

// The repairs counted by file and field, in the order of each field's first
// repair: a field of one name in two files counts twice, apart.
TEST(ReportTest, CountsTheRepairsOfEachFieldOfEachFile) {
  RepairReport report;
  const RecordPlace sector7{"SLSECT.DAT", 8, {ItemKind::kSector, 7}};
  const RecordPlace sector8{"SLSECT.DAT", 9, {ItemKind::kSector, 8}};
  const RecordPlace port5{"SLPORT.DAT", 6, {ItemKind::kPort, 5}};
  const std::vector<ValueReport> told = {
      {sector7, "text1", std::int32_t{0}, std::int32_t{0}, "length 1..41", false},
      {sector7, "links[2]", std::int32_t{-5}, std::int32_t{0}, "below 1..1000 -> 0", true},
      {port5, "text1", std::int32_t{0}, std::int32_t{0}, "length above 1..41 -> blank", true},
      {sector8, "links[2]", std::int32_t{1001}, std::int32_t{0}, "above 1..1000 -> 0", true},
      {sector8, "text1", std::int32_t{0}, std::int32_t{0}, "length above 1..41 -> blank", true},
      {sector8, "links[3]", std::int32_t{5}, std::int32_t{5}, "1..1000", false},
  };
  for (const ValueReport& r : told) report.valueConverted(r);
  const std::vector<FieldRepairs>& byField = report.repairsByField();
  ASSERT_EQ(byField.size(), 3U);
  const std::vector<std::tuple<std::string_view, std::string_view, std::int64_t>> expected = {
      {"SLSECT.DAT", "links[2]", 2}, {"SLPORT.DAT", "text1", 1}, {"SLSECT.DAT", "text1", 1}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(std::tie(byField[i].file, byField[i].field, byField[i].repairs), expected[i]) << i;
  }
}

}  // namespace
}  // namespace slconvert
