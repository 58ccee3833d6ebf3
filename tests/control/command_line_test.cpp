// The command line: every way of giving the options and the two directories,
// and every misuse, read by getopt_long as an operator would type them.
#include "control/command_line.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/parsed_command_line.h"
#include "version.h"

namespace slconvert {
namespace {

using Action = CommandLine::Action;
using testing::parsed;

// Brackets keep the arguments apart in a failure message, an empty one included: {"-r", "", "old"}
// becomes "[-r][][old]", where plain spaces would hide the empty FILE.
std::string joined(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& a : arguments) text += "[" + a + "]";
  return text;
}

// Sets POSIXLY_CORRECT, which makes getopt_long stop at the first directory
// unless told otherwise, for the life of the object, or leaves it unset.
class PosixlyCorrect {
 public:
  // getopt_long looks at whether the variable exists, not at its value, so "1" is arbitrary.
  explicit PosixlyCorrect(bool set) : set_(set) {
    if (set_) put("1");
  }
  ~PosixlyCorrect() {
    if (set_) put(nullptr);
  }
  // A copy's destructor would remove the variable while the first object still counts on it, so
  // copying is ruled out.
  PosixlyCorrect(const PosixlyCorrect&) = delete;
  PosixlyCorrect& operator=(const PosixlyCorrect&) = delete;

 private:
  // A null value removes the variable, any other sets it; the platforms differ in how a removal is
  // asked for.
  static void put(const char* value) {
#ifdef _WIN32
    // In the Windows C runtime an empty value given to _putenv_s removes the variable, so ""
    // stands for the null here.
    _putenv_s("POSIXLY_CORRECT", value != nullptr ? value : "");
#else
    // The last argument of setenv, 1, replaces a value that is already there.
    if (value != nullptr) {
      setenv("POSIXLY_CORRECT", value, 1);
    } else {
      unsetenv("POSIXLY_CORRECT");
    }
#endif
  }
  bool set_;
};

// Each test's lines are read without and with POSIXLY_CORRECT, alike.
class CommandLineTest : public ::testing::TestWithParam<bool> {
 protected:
  // googletest makes a new fixture for every test and has the parameter ready before the
  // constructor runs, so the variable is in place before the test body reads a line and is taken
  // away after it.
  PosixlyCorrect posixlyCorrect_{GetParam()};
};

TEST_P(CommandLineTest, ReadsTheOptionsAndTheTwoDirectories) {
  // A row is a line as typed, without the program's name, and the full result expected of it. A
  // report of {} means that none was asked for, which differs from "-", handed on as given. The
  // directories stay "" where the action takes none; --restore fills newDir alone.
  struct Case {
    std::vector<std::string> arguments;
    Action action;
    bool dryRun;
    bool quiet;
    std::optional<std::string> report;
    std::string oldDir;
    std::string newDir;
  };
  // Some rows pin a boundary. No arguments at all ask for the dialog, while "-n" alone is a misuse
  // (see the misuse test). In "-nqr r.tsv" the last letter of the group takes the next argument as
  // its value. After "--" the "-n" is NEW_DIR, so dryRun stays false. Help and version leave the
  // directories empty, even for "old --help", where one was met first.
  const std::vector<Case> cases = {
      {{}, Action::kDialog, false, false, {}, "", ""},
      {{"/srv/old", "/srv/new"}, Action::kConvert, false, false, {}, "/srv/old", "/srv/new"},
      // The directories as given, in any case and with any separators.
      {{"Old Game/", "new"}, Action::kConvert, false, false, {}, "Old Game/", "new"},
      {{".", "new"}, Action::kConvert, false, false, {}, ".", "new"},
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
      {{"old", "--", "--new"}, Action::kConvert, false, false, {}, "old", "--new"},
      {{"old", "new", "--dry-run", "-q"}, Action::kConvert, true, true, {}, "old", "new"},
      {{"old", "-"}, Action::kConvert, false, false, {}, "old", "-"},
      // Help and version, met before anything else is wrong.
      {{"-h"}, Action::kHelp, false, false, {}, "", ""},
      {{"--help", "--bogus", "a", "b", "c"}, Action::kHelp, false, false, {}, "", ""},
      {{"old", "--help"}, Action::kHelp, false, false, {}, "", ""},
      {{"-V"}, Action::kVersion, false, false, {}, "", ""},
      {{"--version", "old"}, Action::kVersion, false, false, {}, "", ""},
      // The undoing of the last conversion into one directory.
      {{"--restore", "new"}, Action::kRestore, false, false, {}, "", "new"},
      {{"new", "--restore", "-q"}, Action::kRestore, false, true, {}, "", "new"},
      {{"--res", "--", "-new"}, Action::kRestore, false, false, {}, "", "-new"},
  };
  // The checks are EXPECT, not ASSERT, so one failing row does not hide those after it; the joined
  // arguments tell which row it was.
  for (const Case& c : cases) {
    const CommandLine line = parsed(c.arguments);
    const std::string name = joined(c.arguments);
    // The problem is printed too, since it tells why a line that should be accepted was refused.
    EXPECT_EQ(line.action, c.action) << name << ": " << line.problem;
    EXPECT_EQ(line.dryRun, c.dryRun) << name;
    EXPECT_EQ(line.quiet, c.quiet) << name;
    EXPECT_EQ(line.report, c.report) << name;
    EXPECT_EQ(line.oldDir, c.oldDir) << name;
    EXPECT_EQ(line.newDir, c.newDir) << name;
    EXPECT_EQ(line.problem, "") << name;
  }
}

// The actions on the backups of one directory: which backup --restore goes
// back to, how many --prune keeps; a dry run of either.
TEST_P(CommandLineTest, ReadsTheActionsOnTheBackups) {
  struct Case {
    std::vector<std::string> arguments;
    CommandLine::Action action;
    bool dryRun;
    // Empty when --restore came without a name, as it does for the actions that take none.
    std::optional<std::string> restoreTo;
    // Is 0 both for "--prune 0" and for a line without --prune, so it has a meaning only together
    // with the action.
    unsigned long long keep;
  };
  using Action = CommandLine::Action;
  // The two options take their values differently. The name of --restore is optional and counts
  // only when joined by "=", so in "--restore new" the word is the directory. The number of
  // --prune is required, so "--prune 0" takes the next argument, just as "--prune=3" takes its
  // own.
  const std::vector<Case> cases = {
      {{"--restore=slconvert-backup-20261222-101500", "new"},
       Action::kRestore,
       false,
       "slconvert-backup-20261222-101500",
       0},
      {{"-n", "--restore", "new"}, Action::kRestore, true, {}, 0},
      {{"--list", "new"}, Action::kList, false, {}, 0},
      {{"new", "--li"}, Action::kList, false, {}, 0},
      {{"--prune=3", "new"}, Action::kPrune, false, {}, 3},
      {{"--prune", "0", "-n", "new"}, Action::kPrune, true, {}, 0},
      {{"--pr=12", "new"}, Action::kPrune, false, {}, 12},
  };
  for (const Case& c : cases) {
    const CommandLine line = parsed(c.arguments);
    const std::string name = joined(c.arguments);
    EXPECT_EQ(line.action, c.action) << name << ": " << line.problem;
    EXPECT_EQ(line.dryRun, c.dryRun) << name;
    EXPECT_EQ(line.restoreTo, c.restoreTo) << name;
    EXPECT_EQ(line.keep, c.keep) << name;
    // Every row names the same directory, so it is checked here rather than kept as a field.
    EXPECT_EQ(line.newDir, "new") << name;
  }
}

TEST_P(CommandLineTest, SaysWhatIsWrongWithAMisusedLine) {
  // The problem is compared whole, so a change of wording in the parser needs the same change
  // here.
  struct Case {
    std::vector<std::string> arguments;
    std::string problem;
  };
  // The rows also fix which complaint wins. Too many directories come before an empty one ("",
  // "new", "extra"), and OLD_DIR before NEW_DIR when both are empty. "--prune new" takes "new" as
  // its number, so the number is at fault, not a missing directory. "-nx" names just the bad
  // letter, and "--bogus=1" is named without its value. "--re" fits two options, whereas "--rep"
  // and "--res" are accepted in the tests above. "--restore=a" followed by a bare "--restore"
  // counts as two different values.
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
      // An empty directory is a variable left unset, not the current one.
      {{"", "new"}, "OLD_DIR is empty (the current directory is '.')"},
      {{"-n", "old", ""}, "NEW_DIR is empty (the current directory is '.')"},
      {{"--", "", "new"}, "OLD_DIR is empty (the current directory is '.')"},
      {{"", ""}, "OLD_DIR is empty (the current directory is '.')"},
      {{"", "new", "extra"}, "more than two directories given"},
      // The first misuse counts, even before a help asked for later.
      {{"--bogus", "--help"}, "unknown option '--bogus'"},
      {{"--re=r.tsv", "old", "new"}, "option '--re' is ambiguous: '--report', '--restore'"},
      {{"--restore"}, "NEW_DIR missing"},
      {{"--restore", "old", "new"}, "--restore takes one directory, NEW_DIR"},
      {{"--restore", ""}, "NEW_DIR is empty (the current directory is '.')"},
      {{"-r-", "--restore", "new"}, "option '--restore' does not go with '--report'"},
      {{"--restore=slconvert-backup-20261222-101500"}, "NEW_DIR missing"},
      {{"--restore=", "new"}, "option '--restore=' needs a backup's NAME"},
      {{"--list"}, "NEW_DIR missing"},
      {{"--list", "a", "b"}, "--list takes one directory, NEW_DIR"},
      {{"--list", "-n", "new"}, "option '--list' does not go with '--dry-run'"},
      {{"--list=x", "new"}, "option '--list' takes no argument"},
      {{"--list", "--restore", "new"}, "option '--list' does not go with '--restore'"},
      {{"--prune", "new"}, "option '--prune' needs a number, N (0 or more)"},
      {{"--prune=x", "new"}, "option '--prune' needs a number, N (0 or more)"},
      {{"--prune=-1", "new"}, "option '--prune' needs a number, N (0 or more)"},
      {{"--prune=", "new"}, "option '--prune' needs a number, N (0 or more)"},
      {{"--prune=1", "-r", "r.tsv", "new"}, "option '--prune' does not go with '--report'"},
      {{"--prune=5", "--prune=0", "new"}, "option '--prune' given twice, with different values"},
      {{"--restore=a", "--restore", "new"},
       "option '--restore' given twice, with different values"},
  };
  for (const Case& c : cases) {
    const CommandLine line = parsed(c.arguments);
    EXPECT_EQ(line.action, Action::kMisuse) << joined(c.arguments);
    EXPECT_EQ(line.problem, c.problem) << joined(c.arguments);
  }
}

TEST_P(CommandLineTest, ReadsTheSameArgumentsAlikeAgain) {
  // getopt_long keeps its place between calls unless set back.
  const std::vector<std::string> arguments = {"-n", "old", "new"};
  EXPECT_EQ(parsed(arguments).action, Action::kConvert);
  // A different, shorter line that ends in a misuse comes between the two equal ones, so the last
  // reading must not depend on where this one stopped.
  EXPECT_EQ(parsed({"-x"}).action, Action::kMisuse);
  const CommandLine again = parsed(arguments);
  EXPECT_EQ(again.action, Action::kConvert);
  // If reading went on from an old place past "-n", the option would be missed and this would be
  // false.
  EXPECT_TRUE(again.dryRun);
  EXPECT_EQ(again.newDir, "new");
}

// The arguments stay in their order: nothing is moved about in argv.
TEST_P(CommandLineTest, LeavesTheArgumentsInTheirOrder) {
  // The option between the directories is what matters: GNU getopt_long by default moves such
  // options ahead of the other arguments. The strings must outlive argv and stay unchanged in
  // number, since argv points into them.
  std::vector<std::string> copies = {"slconvert", "old", "-n", "new", "--report", "r.tsv"};
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  // Taken before the closing null is added, so it holds the six argument pointers alone.
  const std::vector<char*> before = argv;
  // As for main, argv[argc] is null; the count passed below is 6, without it.
  argv.push_back(nullptr);
  const CommandLine line = parseCommandLine(static_cast<int>(copies.size()), argv.data());
  EXPECT_EQ(line.action, Action::kConvert) << line.problem;
  // Compares the pointers themselves, not the texts, so that any swap shows; the closing null is
  // left out.
  EXPECT_EQ(std::vector<char*>(argv.begin(), argv.end() - 1), before);
}

TEST_P(CommandLineTest, SlashQuestionMarkIsTheHelpOnlyOnWindows) {
  // The habits are passed in as a value, so both columns are checked on whichever platform the
  // test runs.
  struct Case {
    std::vector<std::string> arguments;
    Action windows;
    Action posix;  // "/?" a directory there
  };
  // Where "/?" is a directory, the outcome follows from the count: alone it leaves NEW_DIR
  // missing, a misuse, while "old /?" has two directories and converts. As help it must be the
  // whole argument: "/?x" is a directory under both habits.
  const Case cases[] = {
      {{"/?"}, Action::kHelp, Action::kMisuse},
      {{"old", "/?"}, Action::kHelp, Action::kConvert},
      {{"/?", "--bogus"}, Action::kHelp, Action::kMisuse},
      {{"-q", "--restore", "/?"}, Action::kHelp, Action::kRestore},
      // A misuse before it counts, as before --help; after "--" it is a
      // directory everywhere.
      {{"--bogus", "/?"}, Action::kMisuse, Action::kMisuse},
      {{"--", "/?", "new"}, Action::kConvert, Action::kConvert},
      {{"/?x", "new"}, Action::kConvert, Action::kConvert},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parsed(c.arguments, kWindowsCommandHabits).action, c.windows) << joined(c.arguments);
    EXPECT_EQ(parsed(c.arguments, kPosixCommandHabits).action, c.posix) << joined(c.arguments);
  }
  // The action alone does not show that "/?" was kept as typed, so the directories are looked at
  // as well.
  const CommandLine directory = parsed({"/?", "new"}, kPosixCommandHabits);
  EXPECT_EQ(directory.oldDir, "/?");
  EXPECT_EQ(directory.newDir, "new");
}

// Bool() gives false and true, so every TEST_P above runs twice.
INSTANTIATE_TEST_SUITE_P(PosixlyCorrect, CommandLineTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Ends the test names in "/Unset" and "/Set" instead of "/0" and "/1".
                           return info.param ? std::string("Set") : std::string("Unset");
                         });

TEST(CommandLineTextTest, HelpUsageAndVersionTexts) {
  // The help names the manual page on Linux, the .zip's README.txt on
  // Windows, whose package holds no manual page.
  const std::pair<CommandHabits, std::string> platforms[] = {
      {kPosixCommandHabits, "(see slconvert(1)).\n"},
      {kWindowsCommandHabits, "(see README.txt).\n"},
  };
  for (const auto& [habits, reference] : platforms) {
    const std::string help = helpText(habits);
    // rfind with position 0 can match at the start only, so this tests a prefix without searching
    // the whole text.
    EXPECT_EQ(help.rfind("Usage: slconvert [OPTIONS] OLD_DIR NEW_DIR\n", 0), 0U) << help;
    // The four leading spaces are part of what is looked for: they stand where the other options
    // have their short form.
    for (const char* option :
         {"-n, --dry-run", "-r, --report=FILE", "-q, --quiet", "    --restore[=NAME]", "    --list",
          "    --prune=N", "-h, --help", "-V, --version"}) {
      EXPECT_NE(help.find(option), std::string::npos) << option;
    }
    // The reference ends in a newline, which the loop below relies on: it measures a line when it
    // finds the newline that closes it.
    EXPECT_TRUE(help.ends_with(reference)) << help;
    // Goes through the text line by line, the newline not counted: for "ab\ncd\n" it measures 2 -
    // 0 and 5 - 3, then finds no further newline and stops.
    std::size_t start = 0;
    for (std::size_t end = help.find('\n'); end != std::string::npos;
         start = end + 1, end = help.find('\n', start)) {
      EXPECT_LE(end - start, 80U) << help.substr(start, end - start);
    }
  }
  EXPECT_EQ(usageText(),
            "Usage: slconvert [OPTIONS] OLD_DIR NEW_DIR\n"
            "   or: slconvert [-n] [-q] --restore[=NAME] NEW_DIR\n"
            "   or: slconvert --list NEW_DIR\n"
            "   or: slconvert [-n] [-q] --prune=N NEW_DIR\n"
            "Try 'slconvert --help' for more information.\n");
  EXPECT_NE(std::string(kProgramVersion), "");
}

// A plain TEST, run once and without the fixture. The parameterised tests are registered as
// "PosixlyCorrect/CommandLineTest", so a filter of "CommandLineTest.*" picks this one alone.
TEST(CommandLineTest, VersionTextInTheGnuForm) {
  // The version and the copyright as the build took them from the project
  // and LICENSE; the rest as GNU programs word it.
  EXPECT_EQ(versionText(),
            "slconvert " + std::string(kProgramVersion) + "\n" + "Copyright (C) " +
                std::string(kCopyrightYear) + " " + std::string(kAuthors) + "\n" +
                "License MIT: <https://opensource.org/licenses/MIT>.\n"
                "This is free software: you are free to change and redistribute it.\n"
                "There is NO WARRANTY, to the extent permitted by law.\n");
  // The comparison above uses the same constants on both sides and would hold even if they were
  // empty, so the year and the authors are checked by themselves.
  EXPECT_EQ(std::string(kCopyrightYear).size(), 4U) << kCopyrightYear;
  EXPECT_NE(std::string(kAuthors), "");
}

}  // namespace
}  // namespace slconvert
