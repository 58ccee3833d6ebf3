// The fields the manual lists for the report against the fields the rules
// of the phases can report: the same names, file by file, so that neither
// can change without the other.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <utility>

#include "convert/phases.h"
#include "support/phase_fixture.h"

namespace slconvert {
namespace {

// A field of a 2.05 file: "SLSECT.DAT" and "links[1]".
using FileField = std::pair<std::string, std::string>;

// Every field some rule of the phases could repair, whatever the 1.03 game
// holds: every rule is applied to every record, so one run over any game
// meets them all.
std::set<FileField> repairableFields() {
  struct Collector final : ValueObserver {
    void valueConverted(const ValueReport& report) override {
      if (report.repairable) fields.emplace(report.place.file, report.field);
    }
    std::set<FileField> fields;
  } collector;
  testing::FreshRun run;
  run.state.valueObserver = &collector;
  run.openFiles();
  for (const Phase phase : conversionPhases()) phase(run.state);
  return collector.fields;
}

// The fields the manual page lists: in the subsections after ".SS Fields"
// of its REPORT section, each ".SS FILE" names a file, and each ".B" line
// after a ".TP" names fields of it, separated by ", ".
std::set<FileField> documentedFields(std::istream& page) {
  std::set<FileField> fields;
  bool inFields = false;
  bool afterTag = false;
  std::string file;
  for (std::string line; std::getline(page, line);) {
    if (line.rfind(".SH", 0) == 0) inFields = false;
    if (line == ".SS Fields") {
      inFields = true;
      continue;
    }
    if (!inFields) continue;
    if (line.rfind(".SS ", 0) == 0) file = line.substr(4);
    if (afterTag && line.rfind(".B ", 0) == 0) {
      std::istringstream names(line.substr(3));
      for (std::string name; std::getline(names >> std::ws, name, ',');) {
        EXPECT_FALSE(file.empty()) << "a field before the first file: " << name;
        fields.emplace(file, name);
      }
    }
    afterTag = line == ".TP";
  }
  return fields;
}

std::string listed(const std::set<FileField>& fields) {
  std::string text;
  for (const auto& [file, field] : fields) text += "  " + file + " " + field + "\n";
  return text;
}

TEST(ReportFieldsTest, TheManualListsEveryFieldTheRulesCanReport) {
  std::ifstream page(SLCONVERT_MANUAL_PAGE);
  ASSERT_TRUE(page) << "cannot read " << SLCONVERT_MANUAL_PAGE;
  const std::set<FileField> documented = documentedFields(page);
  const std::set<FileField> repairable = repairableFields();
  ASSERT_GT(repairable.size(), 100U);

  std::set<FileField> undocumented;
  for (const FileField& f : repairable) {
    if (documented.count(f) == 0) undocumented.insert(f);
  }
  std::set<FileField> unknown;
  for (const FileField& f : documented) {
    if (repairable.count(f) == 0) unknown.insert(f);
  }
  EXPECT_TRUE(undocumented.empty()) << "fields the manual does not list:\n" << listed(undocumented);
  EXPECT_TRUE(unknown.empty()) << "fields the manual lists that no rule can report:\n"
                               << listed(unknown);
}

// The flags take every value: none of them is ever reported.
TEST(ReportFieldsTest, FlagsAreNoFieldsTheRulesCanReport) {
  const std::set<FileField> repairable = repairableFields();
  for (const FileField& flag :
       {FileField{"SLCFIG.DAT", "switch1"}, FileField{"SLSHIP.DAT", "shipFlagA"}}) {
    EXPECT_EQ(repairable.count(flag), 0U) << flag.first << " " << flag.second;
  }
  EXPECT_EQ(repairable.count({"SLSECT.DAT", "links[6]"}), 1U);
}

}  // namespace
}  // namespace slconvert
