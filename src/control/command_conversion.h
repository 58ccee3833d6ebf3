// A conversion of two directories given on the command line, with no
// question, wait or screen.
//
// It takes the directories as given, runs the driver's one pass over the
// file system (for a dry run, a DryRunFileSystem on top of it, so that
// neither directory is touched), shows its progress and a summary on
// standard error, and writes the report of repaired values where the
// command line says (a dry run to standard output unless --report names a
// file). Every failure, path errors included, ends the run: one line
// "slconvert: <what failed>: <reason> (error N)" on standard error, and N is
// the exit status.
#pragma once

#include <string>

#include "control/command_line.h"
#include "control/command_output.h"
#include "encoding/day_number.h"
#include "files/file_system.h"

namespace slconvert {

// Converts line.oldDir into line.newDir as the options of line say and
// returns the exit status: 0 when converted, otherwise the code of the
// failure, after its diagnostics line. Reads today's date from clock. Throws
// only what keeps the run from being set up or summed up (no memory left).
int convertFromCommandLine(const CommandLine& line, FileSystem& fileSystem, const Clock& clock,
                           const CommandOutput& output);

}  // namespace slconvert
