// The error trap: the one place where a failure of the run is handled.
//
// Path errors (64, 75, 76) close every file and send the run back to the first
// question of the dialog; every other code is shown as "Error #  N  Noted" on
// a cleared screen and ends the program with the code as its exit status.
// Either way the console is given the diagnostics line of what failed.
#pragma once

#include <exception>

#include "base/run_error.h"
#include "console/console.h"
#include "files/file_set.h"

namespace slconvert {

enum class TrapOutcome { kRestartDialog, kEndProgram };

// Handles a failure of a run of the dialog: closes every open file of files
// (closeEveryFile) and hands the console the diagnostics line. For a path
// error says restart; otherwise clears the screen, prints the error line in
// whatever colour is set (as a lasting line, so that it is also seen after
// the end) and says end. Never throws.
TrapOutcome handleRunError(Console& console, FileSet& files, const RunError& failure) noexcept;

// Closes every open file after a failure, freeing every slot; a failure to
// close is dropped, there is a failure to report already.
void closeEveryFile(FileSet& files) noexcept;

// A failure as a RunError: a RunError as it is; running out of memory as 7,
// any other failure as 51, each saying what it was as far as known.
RunError runErrorOf(const std::exception_ptr& failure) noexcept;

}  // namespace slconvert
