// The command line: every way of giving the options and the two directories,
// and every misuse, read by getopt_long as an operator would type them.
#include "control/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/parsed_command_line.h"
#include "version.h"

namespace slconvert {
namespace {

using Action = CommandLine::Action;
using testing::parsed;

std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& a : arguments) text += "[" + a + "]";
  return text;
}

TEST(CommandLineTest, ReadsTheOptionsAndTheTwoDirectories) {
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    bool dryRun;
    bool quiet;
    std::optional<std::string> report;
    std::string oldDir;
    std::string newDir;
  };
  const std::vector<Case> cases = {
      {{}, Action::kDialog, false, false, {}, "", ""},
      {{"/srv/old", "/srv/new"}, Action::kConvert, false, false, {}, "/srv/old", "/srv/new"},
      // The directories as given, in any case and with any separators.
      {{"Old Game/", "new"}, Action::kConvert, false, false, {}, "Old Game/", "new"},
      {{"", "new"}, Action::kConvert, false, false, {}, "", "new"},
      {{"-n", "old", "new"}, Action::kConvert, true, false, {}, "old", "new"},
      {{"--dry-run", "old", "new"}, Action::kConvert, true, false, {}, "old", "new"},
      {{"-q", "old", "new"}, Action::kConvert, false, true, {}, "old", "new"},
      {{"--quiet", "old", "new"}, Action::kConvert, false, true, {}, "old", "new"},
      {{"-r", "r.tsv", "old", "new"}, Action::kConvert, false, false, "r.tsv", "old", "new"},
      {{"-rr.tsv", "old", "new"}, Action::kConvert, false, false, "r.tsv", "old", "new"},
      {{"--report=r.tsv", "old", "new"}, Action::kConvert, false, false, "r.tsv", "old", "new"},
      {{"--report", "-", "old", "new"}, Action::kConvert, false, false, "-", "old", "new"},
      // Grouped short options, options after and between the directories,
      // shortened long options.
      {{"-nqr", "r.tsv", "old", "new"}, Action::kConvert, true, true, "r.tsv", "old", "new"},
      {{"old", "-n", "new", "--rep=r.tsv"}, Action::kConvert, true, false, "r.tsv", "old", "new"},
      {{"--dry", "--qu", "old", "new"}, Action::kConvert, true, true, {}, "old", "new"},
      // "--" ends the options: a directory may start with '-'.
      {{"-q", "--", "-old", "-n"}, Action::kConvert, false, true, {}, "-old", "-n"},
      {{"old", "-"}, Action::kConvert, false, false, {}, "old", "-"},
      // Help and version, met before anything else is wrong.
      {{"-h"}, Action::kHelp, false, false, {}, "", ""},
      {{"--help", "--bogus", "a", "b", "c"}, Action::kHelp, false, false, {}, "", ""},
      {{"old", "--help"}, Action::kHelp, false, false, {}, "", ""},
      {{"-V"}, Action::kVersion, false, false, {}, "", ""},
      {{"--version", "old"}, Action::kVersion, false, false, {}, "", ""},
  };
  for (const Case& c : cases) {
    const CommandLine line = parsed(c.arguments);
    const std::string name = joined(c.arguments);
    EXPECT_EQ(line.action, c.action) << name << ": " << line.problem;
    EXPECT_EQ(line.dryRun, c.dryRun) << name;
    EXPECT_EQ(line.quiet, c.quiet) << name;
    EXPECT_EQ(line.report, c.report) << name;
    EXPECT_EQ(line.oldDir, c.oldDir) << name;
    EXPECT_EQ(line.newDir, c.newDir) << name;
    EXPECT_EQ(line.problem, "") << name;
  }
}

TEST(CommandLineTest, SaysWhatIsWrongWithAMisusedLine) {
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  const std::vector<Case> cases = {
      {{"old"}, "NEW_DIR missing"},
      {{"-n"}, "no directories given"},
      {{"-q", "--"}, "no directories given"},
      {{"a", "b", "c"}, "more than two directories given"},
      {{"-x", "old", "new"}, "unknown option '-x'"},
      {{"-nx", "old", "new"}, "unknown option '-x'"},
      {{"--bogus", "old", "new"}, "unknown option '--bogus'"},
      {{"--bogus=1", "old", "new"}, "unknown option '--bogus'"},
      {{"old", "new", "-r"}, "option '-r' needs an argument"},
      {{"old", "new", "-qr"}, "option '-r' needs an argument"},
      {{"old", "new", "--report"}, "option '--report' needs an argument"},
      {{"--dry-run=yes", "old", "new"}, "option '--dry-run' takes no argument"},
      {{"--quiet=1", "old", "new"}, "option '--quiet' takes no argument"},
      {{"--report=", "old", "new"}, "the report needs a FILE"},
      {{"-r", "", "old", "new"}, "the report needs a FILE"},
      // The first misuse counts, even before a help asked for later.
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parsed(c.arguments);
    EXPECT_EQ(line.action, Action::kMisuse) << joined(c.arguments);
    EXPECT_EQ(line.problem, c.problem) << joined(c.arguments);
  }
}

TEST(CommandLineTest, ReadsTheSameArgumentsAlikeAgain) {
  // getopt_long keeps its place between calls unless set back.
  const std::vector<std::string> arguments = {"-n", "old", "new"};
  EXPECT_EQ(parsed(arguments).action, Action::kConvert);
  EXPECT_EQ(parsed({"-x"}).action, Action::kMisuse);
  const CommandLine again = parsed(arguments);
  EXPECT_EQ(again.action, Action::kConvert);
  EXPECT_TRUE(again.dryRun);
  EXPECT_EQ(again.newDir, "new");
}

TEST(CommandLineTest, HelpUsageAndVersionTexts) {
  const std::string help = helpText();
  EXPECT_EQ(help.rfind("Usage: slconvert [OPTIONS] OLD_DIR NEW_DIR\n", 0), 0U) << help;
  for (const char* option :
       {"-n, --dry-run", "-r, --report=FILE", "-q, --quiet", "-h, --help", "-V, --version"}) {
    EXPECT_NE(help.find(option), std::string::npos) << option;
  }
  std::size_t start = 0;
  for (std::size_t end = help.find('\n'); end != std::string::npos;
       start = end + 1, end = help.find('\n', start)) {
    EXPECT_LE(end - start, 80U) << help.substr(start, end - start);
  }
  EXPECT_EQ(usageText(),
            "Usage: slconvert [OPTIONS] OLD_DIR NEW_DIR\n"
            "Try 'slconvert --help' for more information.\n");
  EXPECT_NE(std::string(kProgramVersion), "");
}

TEST(CommandLineTest, VersionTextInTheGnuForm) {
  // The version and the copyright as the build took them from the project
  // and LICENSE; the rest as GNU programs word it.
  EXPECT_EQ(versionText(),
            "slconvert " + std::string(kProgramVersion) + "\n" + "Copyright (C) " +
                std::string(kCopyrightYear) + " " + std::string(kAuthors) + "\n" +
                "License MIT: <https://opensource.org/licenses/MIT>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n");
  EXPECT_EQ(std::string(kCopyrightYear).size(), 4U) << kCopyrightYear;
  EXPECT_NE(std::string(kAuthors), "");
}

}  // namespace
}  // namespace slconvert
