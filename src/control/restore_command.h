// Undoing the last conversion into a 2.05 directory from the command line
// (slconvert --restore NEW_DIR): the directory put back as its newest backup
// holds it, and that backup removed.
#pragma once

#include "control/command_line.h"
#include "control/command_output.h"
#include "files/file_system.h"

namespace slconvert {

// Restores line.newDir and returns the exit status: 0 when restored,
// otherwise the code of the failure, after its diagnostics line. In this
// order, holding the converter's lock of the directory (70 while a converter
// runs there), over the survey of its backups (game/undo.h):
// - a restore stopped while removing its backup (a folder given up after it
//   was put back) is finished: the folder removed, and nothing else
//   restored;
// - otherwise the newest standing backup is checked as a whole
//   (Restore::check), the incomplete folders (conversions stopped before any
//   change) removed, and the directory put back from it, then the backup
//   removed.
// Nothing is changed when there is no backup (76 "no backup in this
// directory"), or when the check refuses (a copy gone, a file held open by
// another program, a file or the directory that may not be written). The
// damaged and foreign folders are named and left alone. What was restored
// goes to standard error unless line.quiet. A stop asked for (Ctrl-C) is
// heeded until the first file is put back. Throws only what keeps the run
// from being set up (no memory left).
int restoreFromCommandLine(const CommandLine& line, FileSystem& fileSystem,
                           const CommandOutput& output);

}  // namespace slconvert
