// A run of the converter from the command line: help, version, misuse, a
// conversion of two directories with no question, wait or screen
// (command_conversion.h), or the undoing of one (restore_command.h).
#pragma once

#include "control/command_line.h"
#include "control/command_output.h"
#include "encoding/day_number.h"
#include "files/file_system.h"

namespace slconvert {

// Does what the command line asks for (anything but the dialog) and returns
// the exit status: 0 after the help, the version, a conversion or a restore;
// 2 after a misuse, which touches no file; the failure's code after a
// failure. Reads the date and time from clock. Never throws.
int runCommandLine(const CommandLine& commandLine, FileSystem& fileSystem, const Clock& clock,
                   const CommandOutput& output);

}  // namespace slconvert
