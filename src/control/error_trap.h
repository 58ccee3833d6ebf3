// The error trap: the one place where a failure of the run is handled.
//
// Path errors (64, 75, 76) close every file and send the run back to the first
// question of the dialog; every other code is shown as "Error #  N  Noted" on
// a cleared screen and ends the program with the code as its exit status.
#pragma once

#include <exception>

#include "convert/run_state.h"

namespace slconvert {

enum class TrapOutcome { kRestartDialog, kEndProgram };

// Handles a failure with its code: closes every open file (a failure to close
// is dropped, there is a failure to report already); for a path error says
// restart, otherwise clears the screen, prints the error line in whatever
// colour is set (as a lasting line, so that it is also seen after the end)
// and says end. Never throws.
TrapOutcome handleRunError(RunState& state, int code) noexcept;

// The code of a failure: a RunError's own code, 7 when memory ran out, 51 for
// any other failure.
int runErrorCodeOf(const std::exception_ptr& failure) noexcept;

}  // namespace slconvert
