// A run from the command line over a file system in memory: the same files
// as the dialog writes, a dry run that leaves every file as it was, the
// report where it was asked for, progress and summary on standard error,
// and every failure ending the run with its code and its diagnostics line.
#include "control/command_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "control/command_conversion.h"
#include "control/command_line.h"
#include "control/driver.h"
#include "control/summary.h"
#include "convert/phases.h"
#include "convert/run_state.h"
#include "support/captured_stream.h"
#include "support/fixed_clock.h"
#include "support/forwarding_file_system.h"
#include "support/memory_file_system.h"
#include "support/parsed_command_line.h"
#include "support/patterned_game.h"
#include "support/record_bytes.h"
#include "support/virtual_console.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::CapturedStream;
using testing::linesOf;
using testing::MemoryFileSystem;
using testing::patterned;
using testing::restOf;

using Files = std::map<std::string, std::vector<std::uint8_t>>;

// A 1.03 game whose every record holds bytes of its own, so that many values
// need repair, and a 2.05 game of earlier bytes, in "OLD/" and "NEW/";
// "SLCORP.DAT" of the 1.03 game is missing.
void putGame(MemoryFileSystem& fs) {
  testing::putPatternedGame(fs, 1);
  fs.putFile("OLD/ALIENS.DAT", patterned(3000, 8));
  fs.putFile("NEW/SLSECT.DAT", patterned(128 * 1010, 9));
}

// A run of runCommandLine with its own game, clock and captured streams.
struct CommandRun {
  CommandRun() { putGame(fs); }

  // Runs over fs, or over the file system given that sees it; standard
  // error is a terminal of the width columns gives, if any.
  int run(const std::vector<std::string>& arguments, bool terminal = false,
          FileSystem* through = nullptr) {
    return runCommandLine(testing::parsed(arguments), through != nullptr ? *through : fs, clock,
                          {out.get(), err.get(), terminal, columns});
  }

  std::function<int()> columns;
  MemoryFileSystem fs;
  testing::FixedClock clock;
  CapturedStream out;
  CapturedStream err;
};

// The files the dialog writes for the same game and date.
Files filesOfTheDialog() {
  MemoryFileSystem fs;
  putGame(fs);
  VirtualConsole console;
  // The dialog's answers as typed: "OLD/" and "NEW/".
  console.typeLine("OLD");
  console.pressKey(U'y');
  console.typeLine("NEW");
  console.pressKey(U'y');
  console.pressKey(U' ');
  console.pressKey(U' ');
  RunState state(fs);
  const testing::FixedClock clock;
  EXPECT_EQ(runConverter(console, state, clock, conversionPhases()), 0) << console.transcript();
  return fs.files();
}

const std::vector<std::string> kFinishedPhases = {
    "Setting Configurations  32/32",    "Moving Player and Ship Records  150/150",
    "Moving Sector Records  1000/1000", "Moving Port Records  400/400",
    "Moving Planet Records  150/150",   "Moving Miscellaneous Records  40/40",
};

TEST(CommandRunTest, WritesTheFilesTheDialogWritesAndSaysWhatItDid) {
  CommandRun cli;
  ASSERT_EQ(cli.run({"OLD", "NEW/"}), 0) << cli.err.text();
  EXPECT_EQ(cli.fs.files(), filesOfTheDialog());
  EXPECT_EQ(cli.out.text(), "") << "no report unless asked for";

  // Without a terminal, one line per phase as it ends, then the summary.
  std::vector<std::string> expected = kFinishedPhases;
  for (const std::string& line :
       {std::string("Converted OLD into NEW/."),
        std::string("Files written: SLCFIG.DAT (1 record), SLUSER.DAT (150 records), "
                    "SLSHIP.DAT (150 records), SLSECT.DAT (1000 records), SLPORT.DAT (400 "
                    "records), SLPLAN.DAT (150 records), FERRENGI.DAT (40 records)"),
        std::string("Files copied: ALIENS.DAT (3000 bytes), SLCORP.DAT (0 bytes)"),
        std::string("Records written: 1891")}) {
    expected.push_back(line);
  }
  const std::vector<std::string> lines = linesOf(cli.err.text());
  ASSERT_GT(lines.size(), expected.size() + 1) << cli.err.text();
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 10), expected);
  const std::string repaired = lines[10];

  // The count of repaired values is the report's.
  CommandRun reported;
  ASSERT_EQ(reported.run({"--report=-", "-q", "OLD", "NEW"}), 0) << reported.err.text();
  const std::size_t reportLines = linesOf(reported.out.text()).size() - 1;
  EXPECT_GT(reportLines, 100U);
  EXPECT_EQ(repaired, "Values repaired: " + std::to_string(reportLines));
  EXPECT_EQ(reported.err.text(), "") << "quiet";
  EXPECT_EQ(reported.fs.files(), cli.fs.files());
}

// The repairs the summary counts by field are the report's lines counted by
// their file and field columns: the ten fields with the most, in that order,
// then the rest on one line.
TEST(CommandRunTest, TheSummaryCountsTheReportsLinesByField) {
  CommandRun cli;
  ASSERT_EQ(cli.run({"--report=-", "OLD", "NEW"}), 0) << cli.err.text();
  std::map<std::string, std::int64_t> inReport;  // "FILE  field" -> lines
  std::int64_t total = 0;
  for (const std::string& line : linesOf(cli.out.text())) {
    if (line.rfind("file\t", 0) == 0) continue;  // the header
    const std::size_t file = line.find('\t');
    const std::size_t record = line.find('\t', file + 1);
    const std::size_t item = line.find('\t', record + 1);
    const std::size_t field = line.find('\t', item + 1);
    ++inReport[line.substr(0, file) + "  " + line.substr(item + 1, field - item - 1)];
    ++total;
  }
  ASSERT_GT(inReport.size(), kSummaryFieldLines + 1) << "too few fields repaired for a rest line";

  std::vector<std::string> lines = linesOf(cli.err.text());
  const auto values =
      std::find(lines.begin(), lines.end(), "Values repaired: " + std::to_string(total));
  ASSERT_NE(values, lines.end()) << cli.err.text();
  // The backup's lines follow the repairs.
  const auto backup = std::find_if(
      values, lines.end(), [](const std::string& line) { return line.rfind("Backup: ", 0) == 0; });
  const std::vector<std::string> fieldLines(values + 1, backup);
  ASSERT_EQ(fieldLines.size(), kSummaryFieldLines + 1) << cli.err.text();
  std::int64_t before = total;
  std::int64_t named = 0;
  for (std::size_t i = 0; i < kSummaryFieldLines; ++i) {
    // "  FILE  field   count", the count aligned right.
    const std::string& line = fieldLines[i];
    const std::size_t countAt = line.find_last_of(' ') + 1;
    const std::string label = line.substr(2, line.find_last_not_of(' ', countAt - 1) - 1);
    const std::int64_t count = std::stoll(line.substr(countAt));
    ASSERT_EQ(inReport.count(label), 1U) << line;
    EXPECT_EQ(count, inReport.at(label)) << line;
    EXPECT_LE(count, before) << line;
    before = count;
    named += count;
    inReport.erase(label);
  }
  // Every field not named has at most as many as the last one named.
  for (const auto& [label, count] : inReport) EXPECT_LE(count, before) << label;
  const std::string rest = fieldLines.back();
  EXPECT_EQ(rest.rfind("  " + std::to_string(inReport.size()) + " other fields ", 0), 0U) << rest;
  EXPECT_EQ(std::stoll(rest.substr(rest.find_last_of(' ') + 1)), total - named) << rest;
}

// The game in memory seen through paths that part at '\\', as on Windows:
// every directory prefix must end in '\\', which the game in memory knows
// as '/'.
class BackslashFileSystem final : public testing::ForwardingFileSystem {
 public:
  explicit BackslashFileSystem(MemoryFileSystem& files) : ForwardingFileSystem(files) {}
  char directorySeparator() const override { return '\\'; }

 private:
  std::string forwarded(std::string_view directory) const override {
    std::string path(directory);
    if (path.empty()) return path;
    EXPECT_EQ(path.back(), '\\') << path;
    EXPECT_EQ(path.find('/'), std::string::npos) << path;
    for (char& c : path) {
      if (c == '\\') c = '/';
    }
    return path;
  }
};

TEST(CommandRunTest, TheFileSystemsSeparatorEndsTheDirectories) {
  for (const bool dryRun : {false, true}) {
    CommandRun cli;
    const Files before = cli.fs.files();
    BackslashFileSystem backslashes(cli.fs);
    std::vector<std::string> arguments = {"OLD", "NEW\\"};
    if (dryRun) arguments.emplace_back("-n");
    ASSERT_EQ(cli.run(arguments, false, &backslashes), 0) << cli.err.text();
    EXPECT_EQ(cli.fs.files(), dryRun ? before : filesOfTheDialog()) << dryRun;
  }
  // A report named like a game file in those paths is refused before it
  // empties the file.
  CommandRun cli;
  const Files before = cli.fs.files();
  BackslashFileSystem backslashes(cli.fs);
  const std::string report = "OLD\\SLDATA.DAT";
  EXPECT_EQ(cli.run({"--report=" + report, "OLD", "NEW"}, false, &backslashes), 75);
  EXPECT_EQ(cli.err.text(), "slconvert: OLD\\SLDATA.DAT: is a file of the 1.03 game (error 75)\n");
  EXPECT_EQ(cli.fs.files(), before);
}

// The game in memory with two drives, O: whose current directory is OLD and
// N: whose current directory is NEW.
class DrivesFileSystem final : public testing::ForwardingFileSystem {
 public:
  explicit DrivesFileSystem(MemoryFileSystem& files) : ForwardingFileSystem(files) {}
  std::string resolveBareDrive(std::string_view directory) const override {
    if (directory == "O:") return "OLD";
    if (directory == "N:") return "NEW";
    return std::string(directory);
  }
};

TEST(CommandRunTest, ADriveAloneIsTheDirectoryTheFileSystemResolvesItTo) {
  // For both directories of a conversion and the one of a restore: the run,
  // its summary and its backup name the directory, not the drive.
  CommandRun cli;
  const Files before = cli.fs.files();
  DrivesFileSystem drives(cli.fs);
  ASSERT_EQ(cli.run({"O:", "N:"}, false, &drives), 0) << cli.err.text();
  EXPECT_EQ(cli.fs.files(), filesOfTheDialog());
  const std::string said = cli.err.text();
  EXPECT_NE(said.find("Converted OLD into NEW."), std::string::npos) << said;
  EXPECT_EQ(said.find("N:"), std::string::npos) << said;
  ASSERT_EQ(cli.run({"-q", "--restore", "N:"}, false, &drives), 0) << cli.err.text();
  EXPECT_EQ(cli.fs.files(), before);
}

TEST(CommandRunTest, DryRunLeavesEveryFileAsItWasAndPrintsTheReport) {
  CommandRun dry;
  const Files before = dry.fs.files();
  ASSERT_EQ(dry.run({"--dry-run", "OLD", "NEW"}), 0) << dry.err.text();
  EXPECT_EQ(dry.fs.files(), before) << "a file was created or written";
  for (const auto& [path, bytes] : before) {
    EXPECT_EQ(dry.fs.openCount(path), 0) << path << " opened with write access";
  }
  EXPECT_GT(dry.fs.readOpenCount("NEW/SLCFIG.DAT"), 0) << "the kept bytes are read";

  // The report is that of the real run, on standard output.
  CommandRun real;
  ASSERT_EQ(real.run({"-r", "-", "OLD", "NEW"}), 0) << real.err.text();
  EXPECT_EQ(dry.out.text(), real.out.text());
  const std::vector<std::string> lines = linesOf(dry.err.text());
  ASSERT_GE(lines.size(), 7U);
  EXPECT_EQ(lines[6], "Dry run: converted OLD into NEW in memory; neither directory was changed.");
  // The same values repaired: the lines before the backup's are the same.
  const auto beforeBackup = [](const std::vector<std::string>& summary) {
    const auto backup = std::find_if(summary.begin(), summary.end(), [](const std::string& line) {
      return line.rfind("Backup: ", 0) == 0;
    });
    return std::vector<std::string>(summary.begin() + 7, backup);
  };
  EXPECT_EQ(beforeBackup(linesOf(real.err.text())), beforeBackup(lines));
}

// A text file's bytes as the lines standard output's text mode reads: the
// file's lines end as the file system's text lines do, CR LF on Windows.
std::string textOf(const Block& bytes) {
  std::string text(bytes.begin(), bytes.end());
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
    text.erase(at, 1);
    ++at;
  }
  return text;
}

TEST(CommandRunTest, ReportGoesWhereTheCommandLineSays) {
  const std::string file = "REPORTS/repairs.tsv";
  struct Case {
    std::vector<std::string> options;
    bool toStandardOutput;
    bool toFile;
    std::string_view lineEnd = "\n";  // the file system's
  };
  const std::vector<Case> cases = {
      {{}, false, false},
      {{"-n"}, true, false},
      {{"-r", "-"}, true, false},
      {{"-n", "-r", "-"}, true, false},
      {{"--report=" + file}, false, true},
      {{"-n", "--report=" + file}, false, true},
      // A file system whose text lines end in CR LF, as on Windows.
      {{"--report=" + file}, false, true, "\r\n"},
  };
  std::optional<std::string> report;
  for (const Case& c : cases) {
    CommandRun cli;
    cli.fs.setTextLineEnd(c.lineEnd);
    cli.fs.addDirectory("REPORTS/");
    // A file there already is emptied first.
    cli.fs.putFile(file, Block(500000, 'x'));
    std::vector<std::string> arguments = c.options;
    arguments.insert(arguments.end(), {"OLD", "NEW"});
    ASSERT_EQ(cli.run(arguments), 0) << cli.err.text();
    const Block& inFile = cli.fs.file(file);
    const std::string written = c.toStandardOutput ? cli.out.text() : textOf(inFile);
    if (c.toStandardOutput || c.toFile) {
      EXPECT_EQ(written.rfind("file\trecord\titem\tfield\tread\twritten\trule\tfrom\n", 0), 0U)
          << written.substr(0, 100);
      if (!report) report = written;
      EXPECT_EQ(written, *report) << "the same report every way";
    }
    EXPECT_EQ(cli.out.text().empty(), !c.toStandardOutput);
    EXPECT_EQ(inFile == Block(500000, 'x'), !c.toFile);
    if (c.toFile) {
      const auto carriageReturns = std::count(inFile.begin(), inFile.end(), '\r');
      EXPECT_EQ(carriageReturns,
                c.lineEnd == "\r\n" ? std::count(inFile.begin(), inFile.end(), '\n') : 0);
    }
  }
}

// The report file is none of the files of either game, existing or not yet
// made, however it is named or linked; each refusal comes before anything is
// created, written or emptied, and the dry run refuses alike.
TEST(CommandRunTest, TheReportIsNoFileOfEitherGame) {
  struct Case {
    std::string report;
    std::function<void(MemoryFileSystem&)> setUp;
    std::string reason;  // empty: the report is written
  };
  const std::string ofTheOld = "is a file of the 1.03 game";
  const std::string ofTheNew = "is a file of the 2.05 game";
  const auto nothing = [](MemoryFileSystem&) {};
  const std::vector<Case> cases = {
      {"OLD/SLDATA.DAT", nothing, ofTheOld},
      {"NEW/SLCFIG.DAT", nothing, ofTheNew},
      // Missing files of both games: a run would create or read them later.
      {"OLD/SLCORP.DAT", nothing, ofTheOld},
      {"NEW/SLUSER.DAT", nothing, ofTheNew},
      {"NEW/sluser.dat", nothing, ofTheNew},
      // Links and other names of game files.
      {"REPORT.TSV", [](MemoryFileSystem& fs) { fs.linkSymbolic("REPORT.TSV", "OLD/SLDATA.DAT"); },
       ofTheOld},
      {"HARD.TSV", [](MemoryFileSystem& fs) { fs.linkFile("HARD.TSV", "OLD/ALIENS.DAT"); },
       ofTheOld},
      {"LINK.TSV", [](MemoryFileSystem& fs) { fs.linkSymbolic("LINK.TSV", "NEW/SLPORT.DAT"); },
       ofTheNew},
      // Where a 2.05 link to a missing file leads.
      {"ELSE/PLANETS.DAT",
       [](MemoryFileSystem& fs) {
         fs.addDirectory("ELSE/");
         fs.linkSymbolic("NEW/SLPLAN.DAT", "ELSE/PLANETS.DAT");
       },
       ofTheNew},
      // Names of neither game, in either directory.
      {"NEW/REPAIRS.TSV", nothing, ""},
      {"OLD/REPAIRS.TSV", nothing, ""},
  };
  for (const Case& c : cases) {
    std::optional<std::string> verdict;
    for (const bool dryRun : {false, true}) {
      const std::string what = c.report + (dryRun ? " (dry run)" : "");
      CommandRun cli;
      c.setUp(cli.fs);
      const Files before = cli.fs.files();
      std::vector<std::string> arguments = {"-q", "--report=" + c.report, "OLD", "NEW"};
      if (dryRun) arguments.insert(arguments.begin(), "-n");
      const int status = cli.run(arguments);
      if (c.reason.empty()) {
        EXPECT_EQ(status, 0) << what << ": " << cli.err.text();
        const Block& report = cli.fs.file(c.report);
        EXPECT_EQ(std::string(report.begin(), report.end()).rfind("file\trecord\t", 0), 0U) << what;
        continue;
      }
      EXPECT_EQ(status, 75) << what;
      const std::string said = "slconvert: " + c.report + ": " + c.reason + " (error 75)\n";
      EXPECT_EQ(cli.err.text(), said) << what;
      EXPECT_EQ(cli.fs.files(), before) << what << ": a file was created or changed";
      if (verdict) {
        EXPECT_EQ(cli.err.text(), *verdict) << what << ": not the real run's verdict";
      }
      verdict = cli.err.text();
    }
  }
}

// The report's own failure is the run's, with its code (a full disk is 61),
// and comes before the commit: the 2.05 directory is put back, and no
// backup says the run ended well.
TEST(CommandRunTest, AReportThatCannotBeWrittenFailsTheRunWithItsCode) {
  for (const int code : {61, 75}) {
    CommandRun cli;
    cli.fs.addDirectory("REPORTS/");
    const Files before = cli.fs.files();
    cli.fs.setFaultRule([code](MemoryFileSystem::Operation op, const std::string& path) {
      const bool report = path == "REPORTS/full.tsv";
      return report && (op == MemoryFileSystem::Operation::kWrite ||
                        (code == 75 && op == MemoryFileSystem::Operation::kFlush))
                 ? code
                 : 0;
    });
    EXPECT_EQ(cli.run({"-q", "--report=REPORTS/full.tsv", "OLD", "NEW"}), code);
    EXPECT_EQ(cli.err.text(), "slconvert: REPORTS/full.tsv: injected fault (error " +
                                  std::to_string(code) +
                                  ")\nslconvert: NEW: restored as it was before this run\n");
    cli.fs.setFaultRule({});
    Files after = cli.fs.files();
    after.erase("REPORTS/full.tsv");
    EXPECT_EQ(after, before) << code;
    for (const std::string& name : cli.fs.listDirectory("NEW/")) {
      EXPECT_EQ(name.rfind("slconvert-backup-", 0), std::string::npos) << "a backup left: " << name;
    }
  }
}

// Each line is redrawn as its count moves on by a twentieth of the phase:
// the whole progress of the conversion is under 5,000 bytes.
TEST(CommandRunTest, ProgressOnATerminalIsUpdatedInPlace) {
  CommandRun cli;
  ASSERT_EQ(cli.run({"OLD", "NEW"}, true), 0) << cli.err.text();
  const std::string shown = cli.err.text();
  for (const char* update : {"\rSetting Configurations  0/32\rSetting Configurations  2/32",
                             "\rMoving Sector Records  600/1000\rMoving Sector Records  650/1000",
                             "\rMoving Miscellaneous Records  40/40\n"}) {
    EXPECT_NE(shown.find(update), std::string::npos) << update;
  }
  EXPECT_LT(shown.find("Converted OLD into NEW."), 5000U);
  // What a terminal shows at the end: each phase's last state on its own
  // line, then the summary.
  std::vector<std::string> screen;
  for (const std::string& line : linesOf(shown)) {
    screen.push_back(line.substr(line.rfind('\r') == std::string::npos ? 0 : line.rfind('\r') + 1));
  }
  ASSERT_GE(screen.size(), kFinishedPhases.size());
  EXPECT_EQ(std::vector<std::string>(screen.begin(), screen.begin() + 6), kFinishedPhases);
  EXPECT_EQ(screen[6], "Converted OLD into NEW.");
}

// On a terminal of 30 columns no progress line reaches its last column, so
// none wraps onto the next row.
TEST(CommandRunTest, ProgressOnANarrowTerminalFitsItsWidth) {
  CommandRun cli;
  int asked = 0;
  cli.columns = [&asked] {
    ++asked;
    return 30;
  };
  ASSERT_EQ(cli.run({"OLD", "NEW"}, true), 0) << cli.err.text();
  const std::string shown = cli.err.text();
  const std::string progress = shown.substr(0, shown.find("Converted OLD into NEW."));
  const std::vector<std::string> lines = linesOf(progress);
  ASSERT_EQ(lines.size(), kFinishedPhases.size()) << progress;
  for (std::size_t p = 0; p < lines.size(); ++p) {
    std::size_t drawn = 0;
    for (std::size_t at = lines[p].find('\r'); at != std::string::npos; ++drawn) {
      const std::size_t next = lines[p].find('\r', at + 1);
      const std::string drawing =
          lines[p].substr(at + 1, next == std::string::npos ? next : next - at - 1);
      EXPECT_LE(drawing.size(), 29U) << drawing;
      at = next;
    }
    EXPECT_GT(drawn, 1U) << lines[p];
  }
  EXPECT_EQ(lines[1].substr(lines[1].rfind('\r') + 1), "Moving Player and...  150/150");
  EXPECT_GT(asked, 0);
}

TEST(CommandRunTest, QuietPrintsNothingButTheReportAsked) {
  CommandRun cli;
  ASSERT_EQ(cli.run({"-q", "-n", "OLD", "NEW"}, true), 0);
  EXPECT_EQ(cli.err.text(), "");
  EXPECT_NE(cli.out.text(), "");
}

TEST(CommandRunTest, EveryFailureEndsTheRunWithItsCodeAndItsReason) {
  // kUntouched: every file of both games is left as it was.
  enum class Game { kMayBeWritten, kUntouched };
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::function<void(MemoryFileSystem&)> setUp;
    int status;
    // The line on standard error after the progress lines.
    std::string diagnostics;
    Game game;
    // The lines after it: what became of the 2.05 directory.
    std::vector<std::string> after = {};
  };
  const auto nothing = [](MemoryFileSystem&) {};
  const std::vector<Case> cases = {
      {"a missing 1.03 directory",
       {"MISSING", "NEW"},
       nothing,
       76,
       "slconvert: MISSING/SLDATA.DAT: no such directory (error 76)",
       Game::kUntouched},
      {"no 1.03 game",
       {"NEW", "OLD"},
       nothing,
       76,
       "slconvert: NEW/SLDATA.DAT: no 1.03 game in this directory (error 76)",
       Game::kUntouched},
      {"the same directory twice",
       {"-n", "OLD", "OLD"},
       nothing,
       75,
       "slconvert: OLD/FERRENGI.DAT: is a file of the 1.03 game (error 75)",
       Game::kUntouched},
      {"a full disk in the sector phase",
       {"OLD", "NEW"},
       [](MemoryFileSystem& fs) {
         fs.setFaultRule([](MemoryFileSystem::Operation op, const std::string& path) {
           return op == MemoryFileSystem::Operation::kWrite && path == "NEW/SLSECT.DAT" ? 61 : 0;
         });
       },
       61,
       "slconvert: NEW/SLSECT.DAT: injected fault (error 61)",
       Game::kMayBeWritten,
       // Every write to the sector file fails, but the restore writes none:
       // the pass failed at its first, and the files it had not reached are
       // as kept.
       {"slconvert: NEW: restored as it was before this run"}},
      {"a report over the 1.03 game's SLDATA.DAT",
       {"--report=OLD/SLDATA.DAT", "OLD", "NEW"},
       nothing,
       75,
       "slconvert: OLD/SLDATA.DAT: is a file of the 1.03 game (error 75)",
       Game::kUntouched},
      {"a report over the 2.05 game's SLCFIG.DAT, in a dry run",
       {"-n", "--report=NEW/SLCFIG.DAT", "OLD", "NEW"},
       nothing,
       75,
       "slconvert: NEW/SLCFIG.DAT: is a file of the 2.05 game (error 75)",
       Game::kUntouched},
      {"a report in a missing directory",
       {"--report=/nonexistent-directory/repairs.tsv", "OLD", "NEW"},
       nothing,
       76,
       "slconvert: /nonexistent-directory/repairs.tsv: no such directory (error 76)",
       Game::kUntouched},
  };
  for (const Case& c : cases) {
    CommandRun cli;
    c.setUp(cli.fs);
    const Files before = cli.fs.files();
    EXPECT_EQ(cli.run(c.arguments), c.status) << c.name;
    const std::vector<std::string> lines = linesOf(cli.err.text());
    ASSERT_GT(lines.size(), c.after.size()) << c.name;
    const std::size_t failure = lines.size() - c.after.size() - 1;
    EXPECT_EQ(lines[failure], c.diagnostics) << c.name;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(failure) + 1,
                                       lines.end()),
              c.after)
        << c.name;
    if (c.game == Game::kUntouched) {
      EXPECT_EQ(cli.fs.files(), before) << c.name << ": the game was touched";
    }
    // A path error starts nothing again: the first lines are progress, none
    // is asked for.
    for (std::size_t i = 0; i < failure; ++i) {
      EXPECT_NE(lines[i].find("  "), std::string::npos) << c.name << ": " << lines[i];
    }
  }
}

TEST(CommandRunTest, AFailureInTheMiddleOfAPhaseEndsTheLineDrawnInPlace) {
  CommandRun cli;
  // The ships are read first as the first player slot begins.
  cli.fs.setFaultRule([](MemoryFileSystem::Operation op, const std::string& path) {
    return op == MemoryFileSystem::Operation::kRead && path == "OLD/SHIPFILE.DAT" ? 61 : 0;
  });
  EXPECT_EQ(cli.run({"OLD", "NEW"}, true), 61);
  const std::string shown = cli.err.text();
  EXPECT_NE(shown.find("\rMoving Player and Ship Records  0/150\nslconvert: OLD/SHIPFILE.DAT: "
                       "injected fault (error 61)\n"),
            std::string::npos)
      << shown.substr(shown.size() > 200 ? shown.size() - 200 : 0);
}

TEST(CommandRunTest, HelpVersionAndMisuseTouchNoFile) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    std::string out;
    std::string err;
  };
  const std::vector<Case> cases = {
      {{"--help"}, 0, helpText(), ""},
      {{"-V"}, 0, versionText(), ""},
      {{"OLD"}, 2, "", "slconvert: NEW_DIR missing\n" + usageText()},
      {{"--bogus", "OLD", "NEW"}, 2, "", "slconvert: unknown option '--bogus'\n" + usageText()},
      {{"OLD", "NEW", "EXTRA"},
       2,
       "",
       "slconvert: more than two directories given\n" + usageText()},
      // Not the current directory: an empty argument is a variable left unset.
      {{"OLD", ""},
       2,
       "",
       "slconvert: NEW_DIR is empty (the current directory is '.')\n" + usageText()},
  };
  for (const Case& c : cases) {
    CommandRun cli;
    const Files before = cli.fs.files();
    EXPECT_EQ(cli.run(c.arguments), c.status) << c.arguments.front();
    EXPECT_EQ(cli.out.text(), c.out) << c.arguments.front();
    EXPECT_EQ(cli.err.text(), c.err) << c.arguments.front();
    EXPECT_EQ(cli.fs.files(), before);
    EXPECT_EQ(cli.fs.openCount("OLD/SLDATA.DAT") + cli.fs.readOpenCount("OLD/SLDATA.DAT"), 0);
  }
}

TEST(CommandRunTest, DirectoryPrefixesAreTheDirectoriesAsGiven) {
  struct Case {
    std::string given;
    char separator;
    std::string prefix;
  };
  const Case cases[] = {
      {"", '/', ""},
      {"old", '/', "old/"},
      {"old/", '/', "old/"},
      {"/", '/', "/"},
      {"Old Game", '/', "Old Game/"},
      {"/srv/old", '/', "/srv/old/"},
      {"", '\\', ""},
      {"C:\\srv\\old", '\\', "C:\\srv\\old\\"},
      {"C:\\srv\\old\\", '\\', "C:\\srv\\old\\"},
      {"C:", '\\', "C:\\"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(separatorEnded(c.given, c.separator), c.prefix) << c.given << " " << c.separator;
  }
}

}  // namespace
}  // namespace slconvert
