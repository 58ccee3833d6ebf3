// The conversion driver: runs a whole conversion in its fixed order.
//
// The dialog asks for both directories, the file set of both games is
// opened, today's DayNumber is computed, the phases run one after the other
// with their progress drawn on the console (ProgressScreen), and the
// completion and brand screens each wait for a key (an input that ends there
// ends the wait). Every failure on the way goes to the error
// trap: a path error starts again from the first question of the dialog
// (the record buffers and the last answers kept), whose first screen says
// what could not be used; any other ends the run with its code.
#pragma once

#include <functional>
#include <span>

#include "console/console.h"
#include "convert/phases.h"
#include "convert/run_state.h"
#include "encoding/day_number.h"
#include "game/game_checks.h"

namespace slconvert {

// Runs the conversion through the dialog on the console and returns the
// program's exit status: 0 after the brand screen (also when the user quits
// at the second question, and when the input ends at the completion or the
// brand screen), otherwise the code of the failure that ended the run. While
// it runs, the phases' progress observer is the console's progress screen,
// and the guard of the changes to the 2.05 directory, unless the caller set
// one, the run's backup (game/backup_guard.h), named after the clock's time
// at the start: made before a pass's first change, the same for every pass
// into one directory, kept when a pass fails, marked finished when one ends
// well.
int runConverter(Console& console, RunState& state, const Clock& clock,
                 std::span<const Phase> phases);

// What a pass calls besides the games' own steps, for a file the caller
// writes besides the games' own (the command line's report): a check with
// the files of both games once the pass's own checks have passed, before
// anything in the 2.05 directory changes, which refuses by throwing; and the
// writing of that file once every change is made, before the pass commits,
// whose failure is the pass's failure.
struct PassSteps {
  std::function<void(const FoundGames&)> lastCheck;
  std::function<void()> beforeCommit;
};

// One pass of the conversion, the same whether the directories come from the
// dialog or the command line, in the order its comment in driver.cpp gives:
// the 1.03 game opened for reading and every check of the 2.05 side
// (openGames), steps.lastCheck, state.changeGuard's beforeFirstChange with
// the plan; then the 2.05 files opened (the first change), today's
// DayNumber, the phases, every file closed, the guard's conversionDone,
// steps.beforeCommit and the guard's commit. A failure after
// beforeFirstChange closes every file and tells the guard conversionFailed
// before it goes on. Every failure throws, for the caller's trap.
void convertGame(RunState& state, const Clock& clock, std::span<const Phase> phases,
                 const PassSteps& steps = {});

}  // namespace slconvert
