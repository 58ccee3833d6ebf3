// slconvert: moves a game from version 1.03 to version 2.05.
//
// Without arguments it asks for the two directories in the dialog; its only
// other inputs are the system date and, to know what the terminal can show,
// TERM. The exit status is 0 after the closing screen, the failure's code
// after "Error #  N  Noted" (with what failed on standard error), and 128 +
// the signal's number when a signal ends the run (130 for Ctrl-C). With
// options and the two directories it converts without a question
// (command_run.h).
#include <cstdio>
#include <exception>
#include <string>

#include "base/clock.h"
#include "base/run_error.h"
#include "console/standard_error.h"
#include "control/command_line.h"
#include "control/command_run.h"
#include "control/driver.h"
#include "control/error_trap.h"
#include "convert/phases.h"
#include "convert/run_state.h"
#include "platform.h"

int main(int argc, char* argv[]) {
  using namespace slconvert;
  const CommandLine commandLine = parseCommandLine(argc, argv);
  if (commandLine.action != CommandLine::Action::kDialog) {
    PlatformFileSystem fileSystem;
    const SystemClock clock;
    return runCommandLine(commandLine, fileSystem, clock,
                          {stdout, stderr, standardErrorIsTerminal()});
  }
  try {
    // Declared first, so that it is destroyed last: the terminal is given
    // back after every file is closed.
    PlatformConsole console;
    PlatformFileSystem fileSystem;
    const SystemClock clock;
    RunState state(console, fileSystem);
    return runConverter(state, clock, conversionPhases());
  } catch (...) {
    // Only setting up the terminal fails outside the driver's trap; there is
    // no console to show the lines on, so both go to standard error.
    const RunError failure = runErrorOf(std::current_exception());
    const std::string lines = errorLine(failure.code()) + "\n" + diagnosticsLine(failure) + "\n";
    static_cast<void>(std::fputs(lines.c_str(), stderr));
    return failure.code();
  }
}
