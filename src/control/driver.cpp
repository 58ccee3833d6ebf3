#include "control/driver.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "control/dialog.h"
#include "control/error_trap.h"
#include "control/progress_screen.h"
#include "game/file_table.h"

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

// The lock is held until the last phase has closed every file; a failure
// gives it up as it leaves, before the error trap restarts the dialog or
// ends the run.
void convertGame(RunState& state, const Clock& clock, std::span<const Phase> phases) {
  const std::unique_ptr<DirectoryLock> lock =
      openFileSet(state.files, state.sourceDir, state.targetDir);
  state.today = computeDayNumber(clock);
  for (const Phase phase : phases) phase(state);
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

}  // namespace

int runConverter(Console& console, RunState& state, const Clock& clock,
                 std::span<const Phase> phases) {
  const ObservedOnScreen observed(console, state);
  std::string lastFailure;
  for (;;) {
    std::optional<RunError> failure;
    try {
      runOnce(console, state, clock, phases, lastFailure);
      return 0;
    } catch (...) {
      failure = runErrorOf(std::current_exception());
    }
    if (handleRunError(console, state.files, *failure) == TrapOutcome::kEndProgram) {
      return failure->code();
    }
    lastFailure = failureLine(*failure);
  }
}

}  // namespace slconvert
