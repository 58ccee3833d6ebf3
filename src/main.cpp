// slconvert: moves a game from version 1.03 to version 2.05.
//
// Without arguments it asks for the two directories in the dialog; its only
// other inputs are the system date and, to know what the terminal can show,
// TERM and NO_COLOR. The exit status is 0 after the closing screen, the
// failure's code after "Error #  N  Noted" (with what failed on standard
// error), and 128 + the signal's number when a signal ends the run (130 for
// Ctrl-C). With options and the two directories it converts without a
// question (command_run.h); a signal then stops the run as a failure with
// that status, after the report lines found so far are written.
#include <cstdio>
#include <exception>
#include <string>

#include "base/clock.h"
#include "base/run_error.h"
#include "console/signals.h"
#include "console/standard_error.h"
#include "console/standard_streams.h"
#include "control/command_line.h"
#include "control/command_run.h"
#include "control/driver.h"
#include "control/error_trap.h"
#include "convert/phases.h"
#include "convert/run_state.h"
#include "platform.h"

namespace {

using namespace slconvert;

// A failure outside the driver's trap (the standard streams or the console
// cannot be set up), which nothing has told: its diagnostics line on
// standard error, there being no screen for the error line, and its code as
// the exit status.
int failedBeforeTheTrap(const std::exception_ptr& failure) {
  const RunError error = runErrorOf(failure);
  static_cast<void>(std::fputs((diagnosticsLine(error) + "\n").c_str(), stderr));
  return error.code();
}

int runDialog() {
  try {
    // Declared first, so that it is destroyed last: the terminal is given
    // back after every file is closed.
    PlatformConsole console;
    PlatformFileSystem fileSystem;
    const SystemClock clock;
    RunState state(fileSystem);
    return runConverter(console, state, clock, conversionPhases());
  } catch (...) {
    return failedBeforeTheTrap(std::current_exception());
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  MissingStreams missing;
  try {
    missing = openMissingStandardStreams();
  } catch (...) {
    return failedBeforeTheTrap(std::current_exception());
  }
  const CommandLine commandLine = parseCommandLine(argc, argv);
  const bool dialog = commandLine.action == CommandLine::Action::kDialog;
  installSignalDispositions(dialog ? EndSignals::kEndAtOnce : EndSignals::kStopTheRun);
  if (dialog) return runDialog();
  PlatformFileSystem fileSystem;
  const SystemClock clock;
  return runCommandLine(
      commandLine, fileSystem, clock,
      {stdout, stderr, standardErrorIsTerminal(), standardErrorColumns, missing.output});
}
