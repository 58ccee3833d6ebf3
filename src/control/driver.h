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

#include <span>

#include "console/console.h"
#include "convert/phases.h"
#include "convert/run_state.h"
#include "encoding/day_number.h"

namespace slconvert {

// Runs the conversion through the dialog on the console and returns the
// program's exit status: 0 after the brand screen (also when the user quits
// at the second question, and when the input ends at the completion or the
// brand screen), otherwise the code of the failure that ended the run. While
// it runs, the phases' progress observer is the console's progress screen.
int runConverter(Console& console, RunState& state, const Clock& clock,
                 std::span<const Phase> phases);

// One pass of the conversion, the same whether the directories come from the
// dialog or the command line: opens the file set of state.sourceDir and
// state.targetDir, computes today's DayNumber and runs the phases, holding
// the 2.05 directory's lock until the last phase has closed every file.
// Every failure throws, for the caller's trap.
void convertGame(RunState& state, const Clock& clock, std::span<const Phase> phases);

}  // namespace slconvert
