// A run of the converter from the command line: help, version, misuse, or a
// conversion of two directories with no question, wait or screen.
//
// A conversion takes the directories as given, runs the driver's one pass
// over the file system (for a dry run, a DryRunFileSystem on top of it, so
// that neither directory is touched), shows its progress and a summary on
// standard error, and writes the report of repaired values where the
// command line says (a dry run to standard output unless --report names a
// file). Every failure, path errors included, ends the run: one line
// "slconvert: <what failed>: <reason> (error N)" on standard error, and N is
// the exit status.
#pragma once

#include <cstdio>
#include <string>

#include "control/command_line.h"
#include "encoding/day_number.h"
#include "files/file_system.h"

namespace slconvert {

// The streams a run from the command line writes to.
struct CommandOutput {
  std::FILE* standardOutput;  // help, version, and the report when it goes there
  std::FILE* standardError;   // misuse, progress, the summary and failures
  bool errorIsTerminal;       // progress drawn in place rather than line by line
};

// The directory prefix of a directory as given: the current directory for an
// empty one, otherwise the directory with separator (the file system's)
// appended unless it ends in one.
std::string separatorEnded(const std::string& directory, char separator);

// Does what the command line asks for (anything but the dialog) and returns
// the exit status: 0 after the help, the version or a conversion; 2 after a
// misuse, which touches no file; the failure's code after a failure. Reads
// today's date from clock. Never throws.
int runCommandLine(const CommandLine& commandLine, FileSystem& fileSystem, const Clock& clock,
                   const CommandOutput& output);

}  // namespace slconvert
