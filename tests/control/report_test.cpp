// The report of repaired values: the columns of a line, how each kind of
// value is written and texts escaped, which of the values a run reports make
// lines, and the 1.03 record each line names against the 1.03 files.
#include "control/report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "convert/phases.h"
#include "game/file_table.h"
#include "support/patterned_game.h"
#include "support/phase_fixture.h"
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

TEST(ReportTest, ALineHoldsTheEightColumnsTabSeparated) {
  const ValueReport balance{{"SLUSER.DAT", 18, {ItemKind::kPlayer, 17}},
                            {"GALABANK.DAT", 17},
                            "bankBalance",
                            -120.0,
                            std::int32_t{0},
                            "below 0..536870912",
                            true};
  EXPECT_EQ(reportLine(balance),
            "SLUSER.DAT\t18\tplayer 17\tbankBalance\t-120\t0\tbelow "
            "0..536870912\tGALABANK.DAT 17");
  const Block name = textBlockOf(45, "Port\tname", 41);
  const Block defaultName = textBlockOf(20, "The Merchant Marines", 25);
  const ValueReport text{{"SLPORT.DAT", 6, {ItemKind::kPort, 5}},
                         {"SLDATA.DAT", 1157},
                         "text2",
                         ConstBytes(name),
                         ConstBytes(defaultName),
                         "length above 0..25 -> default",
                         true};
  EXPECT_EQ(reportLine(text),
            "SLPORT.DAT\t6\tport 5\ttext2\t45:Port\\tname" + std::string(32, '~') +
                "\t20:The Merchant Marines\tlength above 0..25 -> default\tSLDATA.DAT 1157");
  EXPECT_EQ(kReportHeader, "file\trecord\titem\tfield\tread\twritten\trule\tfrom");
}

TEST(ReportTest, KeepsALineForEveryRepairedValueInTheOrderTold) {
  RepairReport report;
  EXPECT_EQ(report.text(), "file\trecord\titem\tfield\tread\twritten\trule\tfrom\n");
  const RecordPlace settings{"SLCFIG.DAT", 1, {ItemKind::kSettings, 0}};
  const RecordPlace sector{"SLSECT.DAT", 8, {ItemKind::kSector, 7}};
  const SourceRecord settingsA{"SLDATA.DAT", 1};
  const SourceRecord sector7{"SLDATA.DAT", 159};
  const std::vector<ValueReport> told = {
      {settings, settingsA, "value9", std::int32_t{99}, std::int32_t{60}, "above 0..60", true},
      {settings, settingsA, "tier1", std::int32_t{300}, std::int32_t{300}, "11..1000", false},
      {sector, sector7, "links", std::int32_t{-5}, std::int32_t{0}, "below 1..1000 -> 0", true},
      {sector, sector7, "ownerA", std::int32_t{7}, std::int32_t{0}, "unused -> 0", false},
  };
  for (const ValueReport& r : told) report.valueConverted(r);
  EXPECT_EQ(report.text(),
            "file\trecord\titem\tfield\tread\twritten\trule\tfrom\n"
            "SLCFIG.DAT\t1\tsettings\tvalue9\t99\t60\tabove 0..60\tSLDATA.DAT 1\n"
            "SLSECT.DAT\t8\tsector 7\tlinks\t-5\t0\tbelow 1..1000 -> 0\tSLDATA.DAT 159\n");
  EXPECT_EQ(report.repairs(), 2);
}

// The repairs counted by file and field, in the order of each field's first
// repair: a field of one name in two files counts twice, apart.
TEST(ReportTest, CountsTheRepairsOfEachFieldOfEachFile) {
  RepairReport report;
  const RecordPlace sector7{"SLSECT.DAT", 8, {ItemKind::kSector, 7}};
  const RecordPlace sector8{"SLSECT.DAT", 9, {ItemKind::kSector, 8}};
  const RecordPlace port5{"SLPORT.DAT", 6, {ItemKind::kPort, 5}};
  const SourceRecord from7{"SLDATA.DAT", 159};
  const SourceRecord from8{"SLDATA.DAT", 160};
  const SourceRecord fromPort5{"SLDATA.DAT", 1157};
  const std::vector<ValueReport> told = {
      {sector7, from7, "text1", std::int32_t{0}, std::int32_t{0}, "length 1..41", false},
      {sector7, from7, "links[2]", std::int32_t{-5}, std::int32_t{0}, "below 1..1000 -> 0", true},
      {port5, fromPort5, "text1", std::int32_t{0}, std::int32_t{0}, "length above 1..41 -> blank",
       true},
      {sector8, from8, "links[2]", std::int32_t{1001}, std::int32_t{0}, "above 1..1000 -> 0", true},
      {sector8, from8, "text1", std::int32_t{0}, std::int32_t{0}, "length above 1..41 -> blank",
       true},
      {sector8, from8, "links[3]", std::int32_t{5}, std::int32_t{5}, "1..1000", false},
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

// A line of the report by its columns; key is the 2.05 file, record and
// field, which name one value of a run.
struct ReportedValue {
  std::string read;
  std::string fromFile;
  std::int32_t fromRecord;
};
using ValueKey = std::tuple<std::string, std::int32_t, std::string>;

// The lines of the report of a whole conversion of the damaged game, every
// 1.03 file of patterned bytes, after change has had its say over the files.
template <typename Change>
std::map<ValueKey, ReportedValue> reportOfDamagedGame(const Change& change) {
  testing::FreshRun run;
  testing::putPatternedGame(run.fs, 1);
  change(run);
  RepairReport report;
  run.state.valueObserver = &report;
  run.openFiles();
  for (const Phase phase : conversionPhases()) phase(run.state);

  std::map<ValueKey, ReportedValue> lines;
  std::istringstream text(report.text());
  std::string line;
  std::getline(text, line);  // the header
  while (std::getline(text, line)) {
    std::vector<std::string> columns;
    std::istringstream split(line);
    for (std::string column; std::getline(split, column, '\t');) columns.push_back(column);
    EXPECT_EQ(columns.size(), 8U) << line;
    if (columns.size() != 8) continue;
    const std::size_t space = columns[7].find(' ');
    EXPECT_NE(space, std::string::npos) << line;
    const ValueKey key{columns[0], std::stoi(columns[1]), columns[3]};
    const ReportedValue value{columns[4], columns[7].substr(0, space),
                              std::stoi(columns[7].substr(space + 1))};
    EXPECT_TRUE(lines.emplace(key, value).second) << "twice: " << line;
  }
  return lines;
}

// The record length of a 1.03 file of the file set, by the name a report
// gives it.
int sourceRecordLength(const std::string& name) {
  const auto* const file = std::find_if(kFileSet.begin(), kFileSet.end(), [&](const GameFile& f) {
    return f.directory == GameDirectory::kSource && f.name == name;
  });
  EXPECT_NE(file, kFileSet.end()) << name << " is no 1.03 file of the file set";
  return file == kFileSet.end() ? 1 : file->recordLength;
}

// Each line names the 1.03 record its value was read from: with the lowest
// bit of every byte of that one record flipped, which changes every value it
// holds but leaves most damaged values out of their ranges (a sign, a length
// byte far out, an exponent byte above the cap), the lines that name it show
// another value read, and no line that names another record does. One
// record is changed at a time: both settings records, and for each 2.05 file
// and each 1.03 file it is fed from, the first such record the report names.
TEST(ReportTest, EachLineNamesThe103RecordItsValueWasReadFrom) {
  const std::map<ValueKey, ReportedValue> whole = reportOfDamagedGame([](testing::FreshRun&) {});
  ASSERT_GT(whole.size(), 1000U) << "a damaged game has many values to repair";
  std::map<std::pair<std::string, std::string>, std::pair<std::string, std::int32_t>> firstOfEach;
  for (const auto& [key, value] : whole) {
    firstOfEach.try_emplace({std::get<0>(key), value.fromFile}, value.fromFile, value.fromRecord);
  }
  // The settings of both records, players from their slots and bank records,
  // ships from the slots and ship records, sectors, ports and planets.
  const std::set<std::pair<std::string, std::string>> fedFrom = {
      {"SLCFIG.DAT", "SLDATA.DAT"}, {"SLUSER.DAT", "SLDATA.DAT"},   {"SLUSER.DAT", "GALABANK.DAT"},
      {"SLSHIP.DAT", "SLDATA.DAT"}, {"SLSHIP.DAT", "SHIPFILE.DAT"}, {"SLSECT.DAT", "SLDATA.DAT"},
      {"SLPORT.DAT", "SLDATA.DAT"}, {"SLPLAN.DAT", "SLDATA.DAT"}};
  std::set<std::pair<std::string, std::string>> found;
  for (const auto& [files, record] : firstOfEach) found.insert(files);
  EXPECT_EQ(found, fedFrom);
  // Both settings records, whichever the first line of the settings names.
  std::set<std::pair<std::string, std::int32_t>> changed = {{"SLDATA.DAT", 1}, {"SLDATA.DAT", 2}};
  for (const auto& [files, record] : firstOfEach) changed.insert(record);

  for (const auto& [file, record] : changed) {
    const std::string path = "OLD/" + file;
    const int length = sourceRecordLength(file);
    const std::map<ValueKey, ReportedValue> after =
        reportOfDamagedGame([&, record = record](testing::FreshRun& run) {
          Block bytes = run.recordOf(path, length, record);
          ASSERT_EQ(bytes.size(), static_cast<std::size_t>(length)) << path << " " << record;
          for (std::uint8_t& b : bytes) b ^= 1U;
          run.putRecord(path, length, record, bytes);
        });
    int named = 0;
    for (const auto& [key, before] : whole) {
      const auto match = after.find(key);
      if (match == after.end()) continue;  // in range now, or of a slot no longer in use
      const ReportedValue& now = match->second;
      const bool names = before.fromFile == file && before.fromRecord == record;
      EXPECT_EQ(std::tie(now.fromFile, now.fromRecord),
                std::tie(before.fromFile, before.fromRecord));
      EXPECT_EQ(now.read != before.read, names)
          << file << " " << record << " changed; " << std::get<0>(key) << " " << std::get<1>(key)
          << " " << std::get<2>(key) << " read " << before.read << ", then " << now.read
          << ", from " << before.fromFile << " " << before.fromRecord;
      if (names) ++named;
    }
    EXPECT_GT(named, 0) << "no line of " << file << " " << record << " left to compare";
  }
}

}  // namespace
}  // namespace slconvert
