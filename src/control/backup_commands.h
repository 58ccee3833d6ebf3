// The backups of a 2.05 directory from the command line, besides --restore:
// listed (slconvert --list NEW_DIR) and pruned (slconvert --prune=N NEW_DIR).
#pragma once

#include "control/command_line.h"
#include "control/command_output.h"
#include "files/file_system.h"

namespace slconvert {

// Writes the table of the backups in line.newDir on standard output
// (backupTable) and returns the exit status: 0, also when there is none (the
// header alone), 76 for a directory that does not exist, the failure's code
// otherwise, after its diagnostics line. Takes no lock and changes nothing.
int listFromCommandLine(const CommandLine& line, FileSystem& fileSystem,
                        const CommandOutput& output);

// Removes the finished backups of line.newDir older than the newest
// line.keep of them, each given up as game/undo.h says (its record first,
// durably), holding the converter's lock of the directory (70 while a
// converter runs there), and says on standard error what it removed and the
// room freed (nothing with line.quiet), or with line.dryRun what it would
// remove, removing nothing. A damaged, foreign, unfinished or incomplete
// folder is never removed: each is named. Returns 0, or the failure's code
// after its diagnostics line.
int pruneFromCommandLine(const CommandLine& line, FileSystem& fileSystem,
                         const CommandOutput& output);

}  // namespace slconvert
