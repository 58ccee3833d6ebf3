// The driver and the error trap on the virtual screen over a file system in
// memory: the order of a run, quitting, restarts after path errors and the
// end of a run by any other failure.
#include "control/driver.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "control/error_trap.h"
#include "convert/progress.h"
#include "game/file_table.h"
#include "game/target_plan.h"
#include "support/fixed_clock.h"
#include "support/memory_file_system.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"
#include "support/transcript.h"
#include "support/virtual_console.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::bytesAt;
using testing::MemoryFileSystem;

// Forwards to a virtual screen and keeps a copy of the screen at every wait
// for a key and every line read, so the completion and brand screens and
// each screen of the dialog can be looked at after the run.
class RecordingConsole final : public Console {
 public:
  void clearScreen() override { screen.clearScreen(); }
  void moveCursor(int row, int column) override { screen.moveCursor(row, column); }
  void setColour(int foreground, int background) override {
    screen.setColour(foreground, background);
  }
  void print(std::string_view text) override { screen.print(text); }
  void printLastingLine(std::string_view text) override { screen.printLastingLine(text); }
  std::string readLine() override {
    atLines.push_back(screen);
    return screen.readLine();
  }
  char32_t readKey() override { return screen.readKey(); }
  bool waitForKey() override {
    atWaits.push_back(screen);
    if (files != nullptr) lockedAtWaits.push_back(files->isLocked("new/"));
    return screen.waitForKey();
  }
  void printDiagnosticsLine(std::string_view line, Diagnostics about) override {
    screen.printDiagnosticsLine(line, about);
  }

  VirtualConsole screen;
  std::vector<VirtualConsole> atWaits;
  // When set, whether "new/" is locked at each wait for a key.
  const MemoryFileSystem* files = nullptr;
  std::vector<bool> lockedAtWaits;
  std::vector<VirtualConsole> atLines;
};

using DiagnosticsLines = std::vector<VirtualConsole::DiagnosticsLine>;

// The line a run of the dialog leaves once the screen is given back: the
// backup of "new/", made at the fixed clock's time, and how to put it back.
VirtualConsole::DiagnosticsLine leftBehind(bool converted) {
  const std::string folder = "new/slconvert-backup-20261222-101500";
  return {converted ? "slconvert: new: converted; its backup is " + folder +
                          " (undo with: slconvert --restore new)"
                    : "slconvert: new: not wholly converted: what was written stays, and its "
                      "backup " +
                          folder +
                          " holds what was there before (put it back with: slconvert "
                          "--restore new)",
          Diagnostics::kRunLeaves};
}

// What a terminal shows of a cell: a blank that nothing was put on shows
// only its background, whatever foreground was set when it was blanked.
VirtualConsole::Cell shown(VirtualConsole::Cell cell) {
  if (!cell.printed) cell.foreground = colour::kLightGrey;
  return cell;
}

const std::array<std::string, 6> kSourceFiles = {"SLDATA.DAT",   "SHIPFILE.DAT", "GALABANK.DAT",
                                                 "FERRENGI.DAT", "TRAVELS.DAT",  "AVOIDS.DAT"};
const std::array<std::string, 6> kTargetFiles = {"FERRENGI.DAT", "SLUSER.DAT", "SLSHIP.DAT",
                                                 "SLSECT.DAT",   "SLPORT.DAT", "SLPLAN.DAT"};

// What the fake phases saw, and how the failing one is to fail.
struct PhaseLog {
  int runs = 0;
  std::vector<DayNumber> todays;
  bool allFilesOpen = true;
  int failWith = 0;                         // the code the failing phase throws, 0 for none
  int failuresLeft = 0;                     // how many of its passes fail
  std::vector<std::uint8_t> bufferSeen;     // first byte of the sector buffer at each pass
  const MemoryFileSystem* files = nullptr;  // when set, the phases note the lock of "new/"
  std::vector<bool> lockedInPhases;
  Console* console = nullptr;  // the run's console, for a phase that sets a colour
};

// A run whose fake phases keep their log in the run itself. Every run these
// tests hand to the driver is one of these, so a fake phase may take the
// RunState it is given for the LoggedRun it is.
struct LoggedRun : RunState {
  using RunState::RunState;
  PhaseLog log;
};

PhaseLog& logOf(RunState& state) {
  return static_cast<LoggedRun&>(state).log;
}

void recordingPhase(RunState& state) {
  PhaseLog& log = logOf(state);
  ++log.runs;
  log.todays.push_back(state.today);
  for (int slot = 1; slot <= 12; ++slot) log.allFilesOpen &= state.files.isOpen(slot);
  if (log.files != nullptr) log.lockedInPhases.push_back(log.files->isLocked("new/"));
}

// Writes "SLSECT.DAT" record 2 and fails while failures are left; on a pass
// without failure writes record 3 instead. Notes what the sector buffer holds
// as it starts, which is what the pass before left there. Sets light red
// on the console first, for the colour a failure's line is shown in.
void writingPhase(RunState& state) {
  PhaseLog& log = logOf(state);
  auto& buffer = state.buffers.targetSector;
  log.bufferSeen.push_back(buffer[0]);
  log.console->setColour(colour::kLightRed, colour::kBlack);
  if (log.failuresLeft > 0) {
    --log.failuresLeft;
    buffer.fill(0x11);
    state.files.write(slot::kSlSect, 2, buffer);
    throw RunError(log.failWith, "SLSECT.DAT", "injected fault");
  }
  buffer.fill(0x22);
  state.files.write(slot::kSlSect, 3, buffer);
}

// Reports its progress as a phase of two steps that opens the display,
// then one of three steps.
void reportingPhase(RunState& state) {
  PhaseProgress first(state.progressObserver, {.heading = "First Phase",
                                               .headingColour = colour::kGreen,
                                               .steps = 2,
                                               .stepsPerDot = 1,
                                               .opensTheDisplay = true});
  first.stepDone();
  first.stepDone();
  first.end();
  PhaseProgress second(state.progressObserver, {.heading = "Second Phase",
                                                .headingColour = colour::kRed,
                                                .steps = 3,
                                                .stepsPerDot = 3,
                                                .closingLine = "Wait..."});
  for (int i = 0; i < 3; ++i) second.stepBegins();
  second.end();
}

void outOfMemoryPhase(RunState&) {
  throw std::bad_alloc();
}
void logicFaultPhase(RunState&) {
  throw std::logic_error("fault");
}
void strangeFailurePhase(RunState&) {
  throw 42;
}

// A whole converter over a file system in memory with "old/" and "new/", a
// recording console with scripted input and a fixed clock.
struct ScriptedRun {
  ScriptedRun() {
    fs.addDirectory("old/");
    fs.addDirectory("new/");
    fs.putFile("old/SLDATA.DAT", {});
  }

  // Answers both questions of the dialog, each confirmed with "y".
  void answer(const std::string& source, const std::string& target) {
    console.screen.typeLine(source);
    console.screen.pressKey(U'y');
    console.screen.typeLine(target);
    console.screen.pressKey(U'y');
  }
  void pressKeys(int n) {
    for (int i = 0; i < n; ++i) console.screen.pressKey(U' ');
  }

  int run(const std::vector<Phase>& phases) {
    state.log.console = &console;
    return runConverter(console, state, clock, phases);
  }

  // No file of either game in the directories but the one in place from
  // the start, "old/SLDATA.DAT", and that one never opened.
  bool noFileAnywhere() const {
    for (const char* dir : {"", "old/", "new/", "empty/"}) {
      for (const auto& names : {kSourceFiles, kTargetFiles}) {
        for (const std::string& name : names) {
          const std::string path = std::string(dir) + name;
          if (fs.exists(path) && path != "old/SLDATA.DAT") return false;
        }
      }
      if (fs.exists(std::string(dir) + "SLCFIG.DAT")) return false;
    }
    return fs.openCount("old/SLDATA.DAT") == 0;
  }

  int countInTranscript(const std::string& text) const {
    return testing::countIn(console.screen.transcript(), text);
  }

  MemoryFileSystem fs;
  RecordingConsole console;
  testing::FixedClock clock;
  LoggedRun state{fs};
};

class DriverTest : public ::testing::Test, public ScriptedRun {};

TEST_F(DriverTest, FullRunEndsWithTheCompletionAndBrandScreens) {
  answer("old", "new");
  pressKeys(2);
  state.log.files = &fs;
  console.files = &fs;
  EXPECT_EQ(run({recordingPhase, recordingPhase}), 0);
  // The 2.05 directory is locked while the phases run, and no longer while
  // the completion and brand screens wait.
  EXPECT_EQ(state.log.lockedInPhases, (std::vector<bool>{true, true}));
  EXPECT_EQ(console.lockedAtWaits, (std::vector<bool>{false, false}));
  EXPECT_EQ(state.log.runs, 2);
  EXPECT_TRUE(state.log.allFilesOpen);
  EXPECT_EQ(state.log.todays, (std::vector<DayNumber>{14235, 14235}));
  EXPECT_EQ(clock.reads, 1);
  // The 1.03 files only read, the missing ones not created.
  for (const std::string& name : kSourceFiles) {
    EXPECT_EQ(fs.exists("old/" + name), name == "SLDATA.DAT") << name;
  }
  for (const std::string& name : kTargetFiles) EXPECT_TRUE(fs.exists("new/" + name)) << name;
  EXPECT_EQ(fs.openFiles(), 0);

  ASSERT_EQ(console.atWaits.size(), 2u);
  const VirtualConsole& done = console.atWaits[0];
  EXPECT_EQ(done.rowText(22), "Done! Your 1.03 game is now moved to a 2.05 game. Enjoy!");
  EXPECT_EQ(done.cell(22, 1).foreground, colour::kYellow);
  EXPECT_EQ(done.cursorRow(), 23);
  const VirtualConsole& brand = console.atWaits[1];
  EXPECT_EQ(brand.rowText(12), std::string(27, ' ') + "Brought to you by Nebulix");
  EXPECT_EQ(brand.cell(12, 28).foreground, colour::kYellow);
  EXPECT_EQ(brand.foreground(), colour::kLightGrey);
  for (int row = 1; row <= 25; ++row) {
    if (row != 12) {
      EXPECT_EQ(brand.rowText(row), "") << row;
    }
  }
  // The screen is left cleared in light grey on black.
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(console.screen.rowText(row), "") << row;
  EXPECT_EQ(console.screen.foreground(), colour::kLightGrey);
  EXPECT_EQ(console.screen.background(), colour::kBlack);
  EXPECT_EQ(console.screen.pendingInput(), 0u);
}

TEST_F(DriverTest, ThePhasesProgressIsDrawnOnTheConsole) {
  answer("old", "new");
  pressKeys(2);
  EXPECT_EQ(run({reportingPhase}), 0);
  ASSERT_EQ(console.atWaits.size(), 2u);
  const VirtualConsole& done = console.atWaits[0];
  const std::vector<std::string> rows = {"",  "", "First Phase", "..", "", "Second Phase",
                                         ".", "", "Wait..."};
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(done.rowText(static_cast<int>(i) + 1), rows[i]) << "row " << i + 1;
  }
  EXPECT_EQ(done.cell(3, 1).foreground, colour::kGreen);
  EXPECT_EQ(done.cell(4, 1).foreground, colour::kWhite);
  EXPECT_EQ(done.cell(6, 1).foreground, colour::kRed);
  // The dialog's first screen was cleared away by the first phase.
  EXPECT_EQ(countInTranscript("\fFirst Phase"), 1);
  // The screen is the run's observer only while the dialog runs.
  EXPECT_EQ(state.progressObserver, nullptr);
}

TEST_F(DriverTest, QuitShowsOnlyTheBrandScreenAndTouchesNoFile) {
  console.screen.typeLine("old");
  console.screen.pressKey(U'y');
  console.screen.typeLine("q");
  pressKeys(1);
  EXPECT_EQ(run({recordingPhase}), 0);
  EXPECT_EQ(state.log.runs, 0);
  EXPECT_EQ(clock.reads, 0);
  ASSERT_EQ(console.atWaits.size(), 1u);
  EXPECT_EQ(console.atWaits[0].rowText(12), std::string(27, ' ') + "Brought to you by Nebulix");
  EXPECT_EQ(countInTranscript("Done!"), 0);
  EXPECT_TRUE(noFileAnywhere());
  EXPECT_EQ(console.screen.pendingInput(), 0u);
}

TEST_F(DriverTest, MissingSourceDirectoryRestartsWithNothingCreated) {
  answer("nowhere", "new");
  answer("old", "new");
  pressKeys(2);
  EXPECT_EQ(run({recordingPhase}), 0);
  EXPECT_EQ(countInTranscript("1.03/1.03d"), 2);
  EXPECT_EQ(state.log.runs, 1);
  for (const std::string& name : kTargetFiles) EXPECT_EQ(fs.openCount("new/" + name), 1) << name;
  // A restart leaves nothing for the user's screen after the end.
  EXPECT_TRUE(console.screen.lastingLines().empty());
}

TEST_F(DriverTest, SourceDirectoryWithoutAGameRestartsWithNothingCreated) {
  fs.addDirectory("empty/");
  answer("empty", "new");
  console.screen.typeLine("old");
  console.screen.pressKey(U'y');
  console.screen.typeLine("q");
  pressKeys(1);
  EXPECT_EQ(run({recordingPhase}), 0);
  EXPECT_EQ(countInTranscript("1.03/1.03d"), 2);
  EXPECT_EQ(state.log.runs, 0);
  EXPECT_TRUE(noFileAnywhere());
  EXPECT_FALSE(fs.isLocked("new/"));
}

TEST_F(DriverTest, SecondConverterEndsWith70AndWritesNothing) {
  // Another converter holds the lock of "new/" all through this run.
  const std::unique_ptr<DirectoryLock> other = fs.lockDirectory("new/");
  answer("old", "new");
  pressKeys(1);  // never read: the end waits for no key
  EXPECT_EQ(run({recordingPhase, writingPhase}), 70);
  EXPECT_EQ(console.screen.rowText(1), "Error #  70  Noted");
  EXPECT_EQ(state.log.runs, 0);
  EXPECT_EQ(fs.readOpenCount("old/SLDATA.DAT"), 1);
  for (const std::string& name : kTargetFiles) EXPECT_FALSE(fs.exists("new/" + name)) << name;
  EXPECT_EQ(fs.openFiles(), 0);
  EXPECT_TRUE(fs.isLocked("new/"));  // still the other converter's
}

TEST_F(DriverTest, MissingTargetDirectoryRestartsAfterTheSourceFiles) {
  answer("old", "missing");
  answer("old", "new");
  pressKeys(2);
  EXPECT_EQ(run({recordingPhase}), 0);
  // "SLDATA.DAT" was opened on both passes (the others are missing, and
  // stay so); the second pass could open it again, so the restart had
  // closed it.
  EXPECT_EQ(fs.readOpenCount("old/SLDATA.DAT"), 2);
  for (const std::string& name : kSourceFiles) {
    EXPECT_EQ(fs.exists("old/" + name), name == "SLDATA.DAT") << name;
  }
  for (const std::string& name : kTargetFiles) EXPECT_FALSE(fs.exists("missing/" + name)) << name;
  EXPECT_EQ(countInTranscript("1.03/1.03d"), 2);
  EXPECT_EQ(countInTranscript("to 2.05 Starlane"), 2);
  EXPECT_EQ(state.log.runs, 1);
  EXPECT_EQ(fs.openFiles(), 0);
}

TEST_F(DriverTest, RestartKeepsTheLastAnswersUntilAskedAgain) {
  answer("old", "missing");
  EXPECT_EQ(run({recordingPhase}), 62);  // the restarted dialog finds no more input
  EXPECT_EQ(state.sourceDir, "old/");
  EXPECT_EQ(state.targetDir, "missing/");
  EXPECT_EQ(fs.openFiles(), 0);
}

TEST_F(DriverTest, PathErrorMidPhaseRedoesEverythingAndKeepsBuffersAndRecords) {
  for (const int code : {64, 75, 76}) {
    ScriptedRun converter;
    converter.state.log.failWith = code;
    converter.state.log.failuresLeft = 2;
    converter.state.log.files = &converter.fs;
    for (int pass = 0; pass < 3; ++pass) converter.answer("old", "new");
    converter.pressKeys(2);
    EXPECT_EQ(converter.run({recordingPhase, writingPhase, recordingPhase}), 0) << code;
    // Three passes from the dialog on, each opening and dating afresh.
    EXPECT_EQ(converter.countInTranscript("1.03/1.03d"), 3) << code;
    EXPECT_EQ(converter.clock.reads, 3) << code;
    EXPECT_EQ(converter.state.log.runs, 4) << code;  // 1 + 1 + 2
    // Each pass took the lock again: the failing passes had given it up.
    EXPECT_EQ(converter.state.log.lockedInPhases, std::vector<bool>(4, true)) << code;
    EXPECT_FALSE(converter.fs.isLocked("new/")) << code;
    EXPECT_EQ(converter.fs.openCount("new/SLSECT.DAT"), 3) << code;
    // The buffer kept what each earlier pass left in it.
    EXPECT_EQ(converter.state.log.bufferSeen, (std::vector<std::uint8_t>{0x00, 0x11, 0x11}))
        << code;
    // The record written before the failure stayed written.
    const Block& sectors = converter.fs.file("new/SLSECT.DAT");
    ASSERT_EQ(sectors.size(), 3u * 128) << code;
    EXPECT_EQ(bytesAt(sectors, 128, 128), Block(128, 0x11)) << code;
    EXPECT_EQ(bytesAt(sectors, 256, 128), Block(128, 0x22)) << code;
    EXPECT_EQ(converter.fs.openFiles(), 0) << code;
    EXPECT_EQ(converter.console.screen.pendingInput(), 0u) << code;
  }
}

TEST_F(DriverTest, OtherFailuresEndTheRunWithTheErrorLine) {
  for (const int code : {55, 61, 63, 67, 70}) {
    ScriptedRun converter;
    converter.state.log.failWith = code;
    converter.state.log.failuresLeft = 1;
    converter.answer("old", "new");
    converter.pressKeys(1);  // never read: the end waits for no key
    EXPECT_EQ(converter.run({writingPhase, recordingPhase}), code) << code;
    const VirtualConsole& screen = converter.console.screen;
    const std::string line = "Error #  " + std::to_string(code) + "  Noted";
    EXPECT_EQ(screen.rowText(1), line) << code;
    // The error line is also what the user still sees after the end, and
    // standard error is told what failed.
    EXPECT_EQ(screen.lastingLines(), std::vector<std::string>{line}) << code;
    EXPECT_EQ(screen.diagnosticsLines(),
              (DiagnosticsLines{
                  {"slconvert: SLSECT.DAT: injected fault (error " + std::to_string(code) + ")",
                   Diagnostics::kRunEnds},
                  leftBehind(false)}))
        << code;
    EXPECT_EQ(screen.cursorRow(), 2) << code;
    EXPECT_EQ(screen.cursorColumn(), 1) << code;
    for (int row = 2; row <= 25; ++row) EXPECT_EQ(screen.rowText(row), "") << code;
    // In the colour set when the failure happened.
    EXPECT_EQ(screen.cell(1, 1).foreground, colour::kLightRed) << code;
    EXPECT_EQ(screen.pendingInput(), 1u) << code;
    EXPECT_TRUE(converter.console.atWaits.empty()) << code;
    EXPECT_EQ(converter.state.log.runs, 0) << code;
    EXPECT_EQ(converter.fs.openFiles(), 0) << code;
    EXPECT_FALSE(converter.fs.isLocked("new/")) << code;
    EXPECT_EQ(converter.fs.file("new/SLSECT.DAT").size(), 2u * 128) << code;
  }
}

TEST_F(DriverTest, FailuresThatAreNoRunErrorHaveCodesOfTheirOwn) {
  struct Case {
    Phase phase;
    int code;
  };
  for (const Case& c :
       {Case{outOfMemoryPhase, 7}, Case{logicFaultPhase, 51}, Case{strangeFailurePhase, 51}}) {
    ScriptedRun converter;
    converter.answer("old", "new");
    EXPECT_EQ(converter.run({c.phase}), c.code);
    EXPECT_EQ(converter.console.screen.rowText(1),
              "Error #  " + std::to_string(c.code) + "  Noted");
    EXPECT_EQ(converter.fs.openFiles(), 0);
  }
}

TEST_F(DriverTest, DiskFullFromTheFileSystemEndsTheRun) {
  fs.setFaultRule([](MemoryFileSystem::Operation op, const std::string& path) {
    return op == MemoryFileSystem::Operation::kWrite && path == "new/SLSECT.DAT" ? 61 : 0;
  });
  answer("old", "new");
  EXPECT_EQ(run({recordingPhase, writingPhase}), 61);
  EXPECT_EQ(console.screen.rowText(1), "Error #  61  Noted");
  EXPECT_EQ(state.log.runs, 1);
  EXPECT_EQ(fs.openFiles(), 0);
}

TEST_F(DriverTest, FailureToCloseAtTheEndGoesToTheTrap) {
  fs.setFaultRule([](MemoryFileSystem::Operation op, const std::string& path) {
    return op == MemoryFileSystem::Operation::kFlush && path == "new/SLSECT.DAT" ? 61 : 0;
  });
  answer("old", "new");
  pressKeys(2);
  EXPECT_EQ(run({writingPhase}), 61);
  // Every file is closed, what was written stored, before the conversion
  // counts as done: no completion screen.
  EXPECT_TRUE(console.atWaits.empty());
  EXPECT_EQ(console.screen.rowText(1), "Error #  61  Noted");
  EXPECT_EQ(fs.openFiles(), 0);
}

TEST_F(DriverTest, FailingCloseAtARestartIsDropped) {
  // The write fails with 75 and so does making the file durable when the trap
  // closes it: the run restarts all the same.
  int writes = 0;
  fs.setFaultRule([&writes](MemoryFileSystem::Operation op, const std::string& path) {
    if (path != "new/SLSECT.DAT") return 0;
    if (op == MemoryFileSystem::Operation::kWrite && writes++ == 0) return 75;
    return op == MemoryFileSystem::Operation::kFlush && writes == 1 ? 75 : 0;
  });
  answer("old", "new");
  answer("old", "new");
  pressKeys(2);
  EXPECT_EQ(run({writingPhase}), 0);
  EXPECT_EQ(countInTranscript("1.03/1.03d"), 2);
  EXPECT_EQ(fs.openFiles(), 0);
}

TEST_F(DriverTest, EndOfInputInTheDialogIsAConsoleFailure) {
  for (int inputs = 0; inputs < 4; ++inputs) {
    ScriptedRun converter;
    VirtualConsole& screen = converter.console.screen;
    if (inputs > 0) screen.typeLine("old");
    if (inputs > 1) screen.pressKey(U'y');
    if (inputs > 2) screen.typeLine("new");
    EXPECT_EQ(converter.run({recordingPhase}), 62) << inputs;
    EXPECT_EQ(screen.rowText(1), "Error #  62  Noted") << inputs;
    EXPECT_EQ(screen.diagnosticsLines(),
              (DiagnosticsLines{
                  {"slconvert: console input: end of input (error 62)", Diagnostics::kRunEnds}}))
        << inputs;
    EXPECT_EQ(converter.state.log.runs, 0) << inputs;
    EXPECT_EQ(converter.fs.openFiles(), 0) << inputs;
  }
}

TEST_F(DriverTest, EndOfInputAtTheClosingScreensEndsNormally) {
  // The input ends at the completion screen, at the brand screen, or at the
  // brand screen after quitting: each wait ends as a key would.
  struct Case {
    const char* name;
    bool quit;
    int keys;
    std::size_t waits;
  };
  for (const Case& c :
       {Case{"at the completion screen", false, 0, 2}, Case{"at the brand screen", false, 1, 2},
        Case{"at the brand screen after Q", true, 0, 1}}) {
    ScriptedRun converter;
    if (c.quit) {
      converter.console.screen.typeLine("old");
      converter.console.screen.pressKey(U'y');
      converter.console.screen.typeLine("q");
    } else {
      converter.answer("old", "new");
    }
    converter.pressKeys(c.keys);
    EXPECT_EQ(converter.run({recordingPhase}), 0) << c.name;
    EXPECT_EQ(converter.state.log.runs, c.quit ? 0 : 1) << c.name;
    ASSERT_EQ(converter.console.atWaits.size(), c.waits) << c.name;
    EXPECT_EQ(converter.console.atWaits.back().rowText(12),
              std::string(27, ' ') + "Brought to you by Nebulix")
        << c.name;
    const VirtualConsole& screen = converter.console.screen;
    // Left cleared, as after a key; nothing failed.
    for (int row = 1; row <= 25; ++row) EXPECT_EQ(screen.rowText(row), "") << c.name;
    EXPECT_TRUE(screen.lastingLines().empty()) << c.name;
    // Only the line that names the backup of a run that converted.
    EXPECT_EQ(screen.diagnosticsLines(),
              c.quit ? DiagnosticsLines{} : DiagnosticsLines{leftBehind(true)})
        << c.name;
    EXPECT_EQ(converter.fs.openFiles(), 0) << c.name;
  }
}

TEST_F(DriverTest, RestartedFirstScreenSaysWhatCouldNotBeUsedOnce) {
  for (const int code : {64, 75, 76}) {
    ScriptedRun converter;
    converter.state.log.failWith = code;
    converter.state.log.failuresLeft = 1;
    converter.answer("old", "new");
    // The restarted first screen, declined once, then both answers again.
    converter.console.screen.typeLine("old");
    converter.console.screen.pressKey(U'n');
    converter.answer("old", "new");
    converter.pressKeys(2);
    EXPECT_EQ(converter.run({writingPhase}), 0) << code;
    const std::vector<VirtualConsole>& atLines = converter.console.atLines;
    ASSERT_EQ(atLines.size(), 5u) << code;
    const VirtualConsole& first = atLines[0];
    const VirtualConsole& restarted = atLines[2];
    EXPECT_EQ(first.rowText(1), "") << code;
    EXPECT_EQ(restarted.rowText(1), "Cannot use SLSECT.DAT: injected fault") << code;
    for (const int column : {1, 37}) {
      EXPECT_EQ(restarted.cell(1, column).foreground, colour::kLightRed) << code;
      EXPECT_EQ(restarted.cell(1, column).background, colour::kBlack) << code;
    }
    // Below row 1 the screen is the one a first pass shows, cell for cell.
    for (int row = 2; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(shown(restarted.cell(row, column)), shown(first.cell(row, column)))
            << code << " row " << row << " column " << column;
      }
    }
    EXPECT_EQ(restarted.cursorRow(), first.cursorRow()) << code;
    EXPECT_EQ(restarted.cursorColumn(), first.cursorColumn()) << code;
    // Drawn again without a new failure (after the declined confirmation),
    // and on the second screen, the line is gone.
    EXPECT_EQ(atLines[3].rowText(1), "") << code;
    EXPECT_EQ(atLines[3].rowText(3), "Enter path (directory) to 1.03/1.03d Starlane game") << code;
    EXPECT_EQ(atLines[4].rowText(1), "") << code;
    // A log of the run says why the dialog started again; the user's screen
    // keeps nothing of it after the end.
    const VirtualConsole& screen = converter.console.screen;
    EXPECT_EQ(screen.diagnosticsLines(),
              (DiagnosticsLines{{"slconvert: cannot use SLSECT.DAT: injected fault (error " +
                                     std::to_string(code) + ")",
                                 Diagnostics::kDialogRestarts},
                                leftBehind(true)}))
        << code;
    EXPECT_TRUE(screen.lastingLines().empty()) << code;
  }
}

TEST_F(DriverTest, EachRestartShowsItsOwnFailure) {
  answer("nowhere", "new");
  answer("old", "missing");
  answer("old", "new");
  pressKeys(2);
  EXPECT_EQ(run({recordingPhase}), 0);
  const std::vector<VirtualConsole>& atLines = console.atLines;
  ASSERT_EQ(atLines.size(), 6u);
  EXPECT_EQ(atLines[2].rowText(1), "Cannot use nowhere/SLDATA.DAT: no such directory");
  EXPECT_EQ(atLines[4].rowText(1), "Cannot use missing/: no such directory");
  EXPECT_EQ(console.screen.diagnosticsLines().size(), 3u);
  EXPECT_EQ(console.screen.diagnosticsLines().back(), leftBehind(true));
}

// Notes each call a pass makes of its guard, with how the 2.05 directory
// stood then: its files, whether it was locked, how many files were open.
class RecordingGuard final : public ChangeGuard {
 public:
  explicit RecordingGuard(const MemoryFileSystem& fs) : fs_(fs) {}

  void beforeFirstChange(const TargetPlan& plan) override {
    note("before");
    plans.push_back(plan);
    if (failWith != 0) throw RunError(failWith, "backup", "injected fault");
  }
  void conversionDone() override { note("done"); }
  void commit() override {
    note("commit");
    if (commitFailsWith != 0) throw RunError(commitFailsWith, "backup", "injected fault");
  }
  void conversionFailed(const RunError& failure) noexcept override {
    note("failed " + std::to_string(failure.code()));
  }

  struct Call {
    std::string what;
    std::map<std::string, std::vector<std::uint8_t>> files;
    bool locked;
    int openFiles;
  };
  std::vector<Call> calls;
  std::vector<TargetPlan> plans;
  int failWith = 0;         // beforeFirstChange fails with this code, 0 for not
  int commitFailsWith = 0;  // commit fails with this code, 0 for not

  // Notes a call of the pass, the guard's or another, as it finds the files.
  void note(std::string what) {
    calls.push_back({std::move(what), fs_.files(), fs_.isLocked("new/"), fs_.openFiles()});
  }

 private:
  const MemoryFileSystem& fs_;
};

std::vector<std::string> namesOf(const std::vector<RecordingGuard::Call>& calls) {
  std::vector<std::string> names;
  for (const RecordingGuard::Call& call : calls) names.push_back(call.what);
  return names;
}

// The guard of the 2.05 directory is told before the first change, after
// the last, and of the commit after the caller's step before it (the
// report), each time with the lock held; a refusal tells it nothing, and a
// failure of any step after the first change tells it the pass failed.
TEST(ConvertGameTest, TellsTheGuardBeforeTheFirstChangeAndAfterTheLast) {
  struct Case {
    std::string what;
    std::vector<Phase> phases;
    std::function<void(MemoryFileSystem&, RecordingGuard&)> setUp;
    int code;
    std::vector<std::string> calls;
    int reportFailsWith = 0;
  };
  const auto nothing = [](MemoryFileSystem&, RecordingGuard&) {};
  const std::vector<Case> cases = {
      {"converted",
       {recordingPhase, writingPhase},
       nothing,
       0,
       {"before", "done", "report", "commit"}},
      {"the report cannot be written",
       {writingPhase},
       nothing,
       61,
       {"before", "done", "report", "failed 61"},
       61},
      {"the commit fails",
       {writingPhase},
       [](MemoryFileSystem&, RecordingGuard& guard) { guard.commitFailsWith = 75; },
       75,
       {"before", "done", "report", "commit", "failed 75"}},
      {"a phase fails",
       {writingPhase},
       [](MemoryFileSystem& fs, RecordingGuard&) {
         fs.setFaultRule([](MemoryFileSystem::Operation op, const std::string& path) {
           return op == MemoryFileSystem::Operation::kWrite && path == "new/SLSECT.DAT" ? 61 : 0;
         });
       },
       61,
       {"before", "failed 61"}},
      {"storing what was written fails",
       {writingPhase},
       [](MemoryFileSystem& fs, RecordingGuard&) {
         fs.setFaultRule([](MemoryFileSystem::Operation op, const std::string& path) {
           return op == MemoryFileSystem::Operation::kFlush && path == "new/SLSECT.DAT" ? 61 : 0;
         });
       },
       61,
       {"before", "failed 61"}},
      {"a refusal",
       {writingPhase},
       [](MemoryFileSystem& fs, RecordingGuard&) {
         fs.linkFile("new/SLUSER.DAT", "old/SLDATA.DAT");
       },
       75,
       {}},
      {"the guard cannot keep what it must",
       {writingPhase},
       [](MemoryFileSystem&, RecordingGuard& guard) { guard.failWith = 61; },
       61,
       {"before"}},
  };
  for (const Case& c : cases) {
    ScriptedRun converter;
    converter.state.log.console = &converter.console;
    RecordingGuard guard(converter.fs);
    c.setUp(converter.fs, guard);
    converter.state.changeGuard = &guard;
    converter.state.sourceDir = "old/";
    converter.state.targetDir = "new/";
    const auto before = converter.fs.files();
    const PassSteps steps{{}, [&] {
                            guard.note("report");
                            if (c.reportFailsWith != 0) {
                              throw RunError(c.reportFailsWith, "report", "injected fault");
                            }
                          }};
    EXPECT_EQ(
        testing::codeOf([&] { convertGame(converter.state, converter.clock, c.phases, steps); }),
        c.code)
        << c.what;
    EXPECT_EQ(namesOf(guard.calls), c.calls) << c.what;
    for (const RecordingGuard::Call& call : guard.calls) {
      EXPECT_TRUE(call.locked) << c.what << ": " << call.what;
      if (call.what == "before") {
        // Nothing changed yet, no 2.05 file open; the 1.03 game open.
        EXPECT_EQ(call.files, before) << c.what;
        EXPECT_EQ(call.openFiles, 1) << c.what;
      } else {
        EXPECT_EQ(call.openFiles, 0) << c.what << ": " << call.what;
      }
    }
    if (!guard.plans.empty()) {
      EXPECT_EQ(guard.plans.front().targetDir, "new/") << c.what;
      EXPECT_EQ(guard.plans.front().files.size(), 9u) << c.what;
    }
    if (c.calls == std::vector<std::string>{"before"} || c.calls.empty()) {
      EXPECT_EQ(converter.fs.files(), before) << c.what << ": changed without the guard";
    }
    EXPECT_FALSE(converter.fs.isLocked("new/")) << c.what;
  }
}

TEST(ConvertGameTest, TheLastCheckComesAfterThePassesOwnAndBeforeTheGuard) {
  ScriptedRun converter;
  RecordingGuard guard(converter.fs);
  converter.state.changeGuard = &guard;
  converter.state.sourceDir = "old/";
  converter.state.targetDir = "new/";
  std::vector<std::string> order;
  const auto before = converter.fs.files();
  const auto refusing = [&](const FoundGames& games) {
    order.push_back("check");
    EXPECT_TRUE(guard.calls.empty());
    // It is given the files the pass found.
    EXPECT_EQ(games.holdingFile(converter.fs.lookUp("old/", "SLDATA.DAT").identity),
              GameDirectory::kSource);
    throw RunError(75, "report", "refused");
  };
  EXPECT_EQ(testing::codeOf([&] {
              convertGame(converter.state, converter.clock, {}, PassSteps{refusing, {}});
            }),
            75);
  EXPECT_EQ(order, std::vector<std::string>{"check"});
  EXPECT_TRUE(guard.calls.empty());
  EXPECT_EQ(converter.fs.files(), before);
}

// In the dialog each pass tells the guard afresh: a pass that fails on a path
// error, then the one after the restart.
TEST_F(DriverTest, EachPassTellsTheGuard) {
  RecordingGuard guard(fs);
  state.changeGuard = &guard;
  state.log.failWith = 75;
  state.log.failuresLeft = 1;
  answer("old", "new");
  answer("old", "new");
  pressKeys(2);
  EXPECT_EQ(run({writingPhase}), 0);
  EXPECT_EQ(namesOf(guard.calls),
            (std::vector<std::string>{"before", "failed 75", "before", "done", "commit"}));
}

TEST(ErrorTrap, EveryFailureBecomesARunError) {
  struct Case {
    std::exception_ptr failure;
    int code;
    const char* diagnostics;
  };
  const Case cases[] = {
      {std::make_exception_ptr(RunError(76, "old/", "no such directory")), 76,
       "slconvert: old/: no such directory (error 76)"},
      {std::make_exception_ptr(RunError(61, "new/SLSECT.DAT", "No space left on device")), 61,
       "slconvert: new/SLSECT.DAT: No space left on device (error 61)"},
      {std::make_exception_ptr(std::bad_alloc()), 7, "slconvert: out of memory (error 7)"},
      {std::make_exception_ptr(std::runtime_error("x")), 51,
       "slconvert: internal failure: x (error 51)"},
      {std::make_exception_ptr(42), 51, "slconvert: internal failure (error 51)"},
  };
  for (const Case& c : cases) {
    const RunError error = runErrorOf(c.failure);
    EXPECT_EQ(error.code(), c.code) << c.diagnostics;
    EXPECT_EQ(diagnosticsLine(error), c.diagnostics);
  }
}

}  // namespace
}  // namespace slconvert
