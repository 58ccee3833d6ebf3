// Undoing the last conversion into a 2.05 directory from the command line
// (slconvert --restore NEW_DIR): the directory put back as its newest backup
// holds it, and that backup removed.
#pragma once

#include <string>
#include <vector>

#include "control/command_line.h"
#include "control/command_output.h"
#include "files/file_system.h"

namespace slconvert {

// Restores line.newDir and returns the exit status: 0 when restored,
// otherwise the code of the failure, after its diagnostics line. In this
// order, holding the converter's lock of the directory (70 while a converter
// runs there):
// - a restore stopped while removing its backup (a record saying restored, or
//   an empty backup folder) is finished: the folder removed, and nothing
//   else restored;
// - otherwise the folders of backups whose making stopped are removed, and
//   the newest backup is put back (files/backup_folder.h), then removed.
// Nothing is changed when there is no backup (76 "no backup in this
// directory"), when a backup's record cannot be read or names a file that is
// no 2.05 game file (75), when a copy cannot be read whole (75), or when a
// file to restore is held open by another program (70). What was restored
// goes to standard error unless line.quiet. Throws only what keeps the run
// from being set up (no memory left).
int restoreFromCommandLine(const CommandLine& line, FileSystem& fileSystem,
                           const CommandOutput& output);

// The line that tells which files of newDir a restore that stopped midway
// has not put back, and how to finish it: "slconvert: NEW_DIR: not yet
// restored: A, B; to finish, run: slconvert --restore NEW_DIR". No line end.
std::string unfinishedRestoreLine(const std::string& newDir, const std::vector<std::string>& names);

// The command that restores newDir, as an operator types it:
// "slconvert --restore NEW_DIR", the directory quoted for a shell where it
// holds anything but letters, digits and "-_./+,:@%".
std::string restoreCommand(const std::string& newDir);

}  // namespace slconvert
