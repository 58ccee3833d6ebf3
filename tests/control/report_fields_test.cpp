// The fields the manual lists for the report against the fields the rules
// of the phases can report: the same names, file by file, so that neither
// can change without the other; each with a description of what it is in the
// game, the 1.03 file it is read from as the rules read it, and its rule.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "convert/phases.h"
#include "support/phase_fixture.h"

namespace slconvert {
namespace {

// A field of a 2.05 file: "SLSECT.DAT" and "links[1]".
using FileField = std::pair<std::string, std::string>;

// The 1.03 files and records the values of a field are read from.
struct Sources {
  std::set<std::string> files;
  std::set<std::int32_t> records;
};

// Every field some rule of the phases could repair, whatever the 1.03 game
// holds, with the 1.03 records its values are read from: every rule is
// applied to every record, so one run over any game meets them all.
std::map<FileField, Sources> repairableFields() {
  struct Collector final : ValueObserver {
    void valueConverted(const ValueReport& report) override {
      if (!report.repairable) return;
      Sources& sources = fields[{std::string(report.place.file), std::string(report.field)}];
      sources.files.emplace(report.from.file);
      sources.records.insert(report.from.record);
    }
    std::map<FileField, Sources> fields;
  } collector;
  testing::FreshRun run;
  run.state.valueObserver = &collector;
  run.openFiles();
  for (const Phase phase : conversionPhases()) phase(run.state);
  return collector.fields;
}

// An entry of the manual's field list: the fields it names, and its three
// parts, each of the lines up to the next line break: what the fields are in
// the game, where they are read from and written, and their rule.
struct Entry {
  std::string file;
  std::vector<std::string> fields;
  std::vector<std::string> parts;
};

// The entries the manual page lists: in the subsections after ".SS Fields"
// of its REPORT section, each ".SS FILE" names a file, and each ".B" line
// after a ".TP" names fields of it, separated by ", "; the lines after it, up
// to the next paragraph, are its parts, split at ".br".
std::vector<Entry> documentedEntries(std::istream& page) {
  std::vector<Entry> entries;
  bool inFields = false;
  bool afterTag = false;
  bool inEntry = false;
  std::string file;
  for (std::string line; std::getline(page, line);) {
    const bool paragraph = line.starts_with(".SH") || line.starts_with(".SS") ||
                           line.starts_with(".TP") || line.starts_with(".PP");
    if (paragraph) inEntry = false;
    if (line.starts_with(".SH")) inFields = false;
    if (line == ".SS Fields") {
      inFields = true;
      continue;
    }
    if (!inFields) continue;
    if (line.starts_with(".SS ")) file = line.substr(4);
    if (afterTag && line.starts_with(".B ")) {
      EXPECT_FALSE(file.empty()) << "an entry before the first file: " << line;
      Entry entry{file, {}, {""}};
      std::istringstream names(line.substr(3));
      for (std::string name; std::getline(names >> std::ws, name, ',');) {
        entry.fields.push_back(name);
      }
      entries.push_back(entry);
      inEntry = true;
    } else if (inEntry && line == ".br") {
      entries.back().parts.emplace_back();
    } else if (inEntry) {
      std::string& part = entries.back().parts.back();
      part += (part.empty() ? "" : " ") + line;
    }
    afterTag = line == ".TP";
  }
  return entries;
}

std::vector<Entry> manualEntries() {
  std::ifstream page(SLCONVERT_MANUAL_PAGE);
  EXPECT_TRUE(page) << "cannot read " << SLCONVERT_MANUAL_PAGE;
  return documentedEntries(page);
}

std::string listed(const std::set<FileField>& fields) {
  std::string text;
  for (const auto& [file, field] : fields) text += "  " + file + " " + field + "\n";
  return text;
}

// The words of a part, roff's font escapes aside.
int wordsOf(const std::string& part) {
  const std::string plain = std::regex_replace(part, std::regex(R"(\\f[BIRP])"), "");
  std::istringstream words(plain);
  int count = 0;
  for (std::string word; words >> word;) count += std::isalpha(static_cast<unsigned char>(word[0]));
  return count;
}

TEST(ReportFieldsTest, TheManualListsEveryFieldTheRulesCanReport) {
  std::set<FileField> documented;
  for (const Entry& entry : manualEntries()) {
    for (const std::string& field : entry.fields) documented.emplace(entry.file, field);
  }
  const std::map<FileField, Sources> repairable = repairableFields();
  ASSERT_GT(repairable.size(), 100U);

  std::set<FileField> undocumented;
  for (const auto& [field, sources] : repairable) {
    if (documented.count(field) == 0) undocumented.insert(field);
  }
  std::set<FileField> unknown;
  for (const FileField& f : documented) {
    if (repairable.count(f) == 0) unknown.insert(f);
  }
  EXPECT_TRUE(undocumented.empty()) << "fields the manual does not list:\n" << listed(undocumented);
  EXPECT_TRUE(unknown.empty()) << "fields the manual lists that no rule can report:\n"
                               << listed(unknown);
}

// Each entry says what its fields are in the game, then where they are read
// from, "From FILE record ..." with the 1.03 file every rule of the fields
// reads them from (and the record, where the entry names one by its number),
// then "Rule: ...".
TEST(ReportFieldsTest, EachFieldIsDescribedWithTheRecordItIsReadFromAndItsRule) {
  const std::vector<Entry> entries = manualEntries();
  ASSERT_GT(entries.size(), 80U);
  const std::map<FileField, Sources> repairable = repairableFields();
  const std::regex from(R"(From \\fI([A-Z]+\.DAT)\\fP record (\d+,)?.*)");
  for (const Entry& entry : entries) {
    const std::string name = entry.file + " " + entry.fields.front();
    ASSERT_EQ(entry.parts.size(), 3U) << name << ": not a description, a place and a rule";
    EXPECT_GE(wordsOf(entry.parts[0]), 4) << name << ": no description of what it is in the game";
    EXPECT_TRUE(entry.parts[2].starts_with("Rule: ") && entry.parts[2].size() > 6)
        << name << ": no rule: " << entry.parts[2];
    std::smatch place;
    ASSERT_TRUE(std::regex_match(entry.parts[1], place, from)) << name << ": " << entry.parts[1];
    for (const std::string& field : entry.fields) {
      const auto found = repairable.find({entry.file, field});
      if (found == repairable.end()) continue;  // told by the test above
      const Sources& sources = found->second;
      EXPECT_EQ(sources.files, std::set<std::string>{place[1].str()})
          << entry.file << " " << field << ": read from another 1.03 file than the manual says";
      if (place[2].matched) {
        const std::int32_t record = std::stoi(place[2].str());
        EXPECT_EQ(sources.records, std::set<std::int32_t>{record})
            << entry.file << " " << field << ": read from another record than the manual says";
      }
    }
  }
}

// The flags take every value: none of them is ever reported.
TEST(ReportFieldsTest, FlagsAreNoFieldsTheRulesCanReport) {
  const std::map<FileField, Sources> repairable = repairableFields();
  for (const FileField& flag :
       {FileField{"SLCFIG.DAT", "switch1"}, FileField{"SLSHIP.DAT", "shipFlagA"}}) {
    EXPECT_EQ(repairable.count(flag), 0U) << flag.first << " " << flag.second;
  }
  EXPECT_EQ(repairable.count({"SLSECT.DAT", "links[6]"}), 1U);
}

}  // namespace
}  // namespace slconvert
