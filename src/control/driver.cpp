#include "control/driver.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "console/signals.h"
#include "control/dialog.h"
#include "control/error_trap.h"
#include "control/progress_screen.h"
#include "control/undo_words.h"
#include "game/backup_guard.h"
#include "game/game_checks.h"

namespace slconvert {

namespace {

// The waits of the completion and the brand screen: the work is done (or
// was declined), so an input that has ended ends the wait as a key would.
void waitAfterTheWork(Console& console) {
  static_cast<void>(console.waitForKey());
}

void showCompletionScreen(Console& console) {
  console.moveCursor(22, 1);
  console.setColour(colour::kYellow, colour::kBlack);
  console.printLine("Done! Your 1.03 game is now moved to a 2.05 game. Enjoy!");
  waitAfterTheWork(console);
}

// Leaves the screen cleared in light grey on black.
void showBrandScreen(Console& console) {
  console.clearScreen();
  console.setColour(colour::kYellow, colour::kBlack);
  console.moveCursor(12, 28);
  console.printLine("Brought to you by Nebulix");
  console.setColour(colour::kLightGrey, colour::kBlack);
  waitAfterTheWork(console);
  console.clearScreen();
}

}  // namespace

// The order of a pass, the one place it is written:
//   1. lock: the 1.03 files opened for reading only (nothing of the 1.03
//      directory is ever created or written), then the 2.05 directory's lock
//      taken, held until the pass has ended;
//   2. checks: everything that can refuse the run (game/game_checks.h: the
//      games' files, their names and links, the files in use or that may not
//      be written, the 2.05 directory that lies in a backup), with the
//      survey of its backups, then the caller's last check (the report
//      file). Nothing in the 2.05 directory has been created, written or
//      truncated yet;
//   3. plan: what the pass writes, as the checks found it (TargetPlan);
//   4. backup durable: the guard's beforeFirstChange keeps what the pass
//      will change, and the record of it is on disk before anything changes;
//   5. changes: the 2.05 files opened (the missing ones created), the
//      phases, every file closed, then the guard's own changes
//      (conversionDone);
//   6. report: the caller's step before the commit, whose failure fails the
//      pass (the report written and flushed);
//   7. commit: the guard marks the change done (the backup finished), the
//      last step that can fail.
// A failure after step 4 closes every file and tells the guard
// conversionFailed, which may put the directory back; the lock is given up
// as the pass leaves, before the error trap restarts the dialog or ends the
// run.
void convertGame(RunState& state, const Clock& clock, std::span<const Phase> phases,
                 const PassSteps& steps) {
  const OpenedGames opened = openGames(state.files, state.sourceDir, state.targetDir);
  if (steps.lastCheck) steps.lastCheck(opened.checked.games);
  if (state.changeGuard != nullptr) state.changeGuard->beforeFirstChange(opened.checked.plan);
  try {
    openTargetFiles(state.files, state.sourceDir, state.targetDir);
    state.today = computeDayNumber(clock);
    for (const Phase phase : phases) phase(state);
    // Everything written is stored before the pass counts as done.
    state.files.closeAll();
    if (state.changeGuard != nullptr) state.changeGuard->conversionDone();
    if (steps.beforeCommit) steps.beforeCommit();
    if (state.changeGuard != nullptr) state.changeGuard->commit();
  } catch (...) {
    if (state.changeGuard != nullptr) {
      const RunError failure = runErrorOf(std::current_exception());
      // What the guard puts back must not be held open by the pass.
      closeEveryFile(state.files);
      state.changeGuard->conversionFailed(failure);
    }
    throw;
  }
}

namespace {

// One pass from the first question to the end of the program; failure is
// what the path error before it could not use, for the first screen.
void runOnce(Console& console, RunState& state, const Clock& clock, std::span<const Phase> phases,
             const std::string& failure) {
  if (askDirectories(console, state, failure) == DialogResult::kProceed) {
    convertGame(state, clock, phases);
    showCompletionScreen(console);
  }
  showBrandScreen(console);
  state.files.closeAll();
}

// The progress screen is the run's progress observer while the dialog runs,
// and no longer once it has returned.
class ObservedOnScreen {
 public:
  ObservedOnScreen(Console& console, RunState& state) : screen_(console), state_(state) {
    state_.progressObserver = &screen_;
  }
  ~ObservedOnScreen() { state_.progressObserver = nullptr; }
  ObservedOnScreen(const ObservedOnScreen&) = delete;
  ObservedOnScreen& operator=(const ObservedOnScreen&) = delete;

 private:
  ProgressScreen screen_;
  RunState& state_;
};

// The run's backup guards the 2.05 directory while the dialog runs, unless
// the caller has a guard of its own: one backup for every pass into the same
// directory, the state before the run's first write there, kept on disk
// when a pass fails (what was written stays written). From the first change
// on, an end signal that ends the dialog at once says what it leaves and
// how to put it back.
class GuardedByBackup final : public ChangeGuard {
 public:
  GuardedByBackup(RunState& state, const Clock& clock)
      : backup_(state.files.fileSystem(), clock.now(), AfterFailure::kKeep, BackupMaking::kMake),
        state_(state) {
    if (state_.changeGuard == nullptr) {
      state_.changeGuard = this;
      installed_ = true;
    }
  }
  ~GuardedByBackup() override {
    if (!installed_) return;
    state_.changeGuard = nullptr;
    setEndNote({});
  }
  GuardedByBackup(const GuardedByBackup&) = delete;
  GuardedByBackup& operator=(const GuardedByBackup&) = delete;

  void beforeFirstChange(const TargetPlan& plan) override {
    backup_.beforeFirstChange(plan);
    noteTheBackup();
  }
  void conversionDone() override { backup_.conversionDone(); }
  void commit() override {
    backup_.commit();
    noteTheBackup();
  }
  void conversionFailed(const RunError& failure) noexcept override {
    backup_.conversionFailed(failure);
  }

  // What the run leaves of the 2.05 directory, once the screen is given
  // back; nothing for a run with a guard of its caller's.
  void tellWhatTheRunLeaves(Console& console) const {
    if (!installed_ || !backup_.backup()) return;
    std::string lines = dialogBackupLines(*backup_.backup(), state_.separator);
    for (std::size_t end = lines.find('\n'); end != std::string::npos; end = lines.find('\n')) {
      console.printDiagnosticsLine(lines.substr(0, end), Diagnostics::kRunLeaves);
      lines.erase(0, end + 1);
    }
  }

 private:
  void noteTheBackup() {
    try {
      setEndNote(backup_.backup() ? dialogBackupLines(*backup_.backup(), state_.separator) : "");
    } catch (const std::bad_alloc&) {
      // No memory for the note: an end signal then says nothing more.
    }
  }

  BackupGuard backup_;
  RunState& state_;
  bool installed_ = false;
};

}  // namespace

int runConverter(Console& console, RunState& state, const Clock& clock,
                 std::span<const Phase> phases) {
  const ObservedOnScreen observed(console, state);
  GuardedByBackup guarded(state, clock);
  std::string lastFailure;
  for (;;) {
    std::optional<RunError> failure;
    try {
      runOnce(console, state, clock, phases, lastFailure);
      guarded.tellWhatTheRunLeaves(console);
      return 0;
    } catch (...) {
      failure = runErrorOf(std::current_exception());
    }
    if (handleRunError(console, state.files, *failure) == TrapOutcome::kEndProgram) {
      guarded.tellWhatTheRunLeaves(console);
      return failure->code();
    }
    lastFailure = failureLine(*failure);
  }
}

}  // namespace slconvert
