// The words of the undo on standard error: the command that undoes a
// conversion, what a restore did to each file, the folders named like
// backups that were left alone, and what became of the 2.05 directory after
// a failed run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/backup_record.h"
#include "game/backup_guard.h"
#include "game/undo.h"

namespace slconvert {

// n and the noun after it, one or many as n asks: "1 byte", "3 records".
std::string counted(std::uint64_t n, std::string_view one, std::string_view many);

// The command that restores newDir, as an operator types it in the
// platform's shell, which the separator of its file system tells: on Linux
// "slconvert --restore NEW_DIR", the directory quoted for a POSIX shell
// where it holds anything but letters, digits and "-_./+,:@%"; on Windows
// (separator '\\') quoted as cmd reads it, in double quotes where it holds
// anything but those. With a backup's name, "slconvert --restore=NAME
// NEW_DIR", which goes back to the state before that backup's conversion.
std::string restoreCommand(const std::string& newDir, char separator, const std::string& name = {});

// The line that tells which files of newDir a restore that stopped midway
// has not put back, and how to finish it: "slconvert: NEW_DIR: not yet
// restored: A, B; to finish, run: slconvert --restore NEW_DIR". No line end.
std::string unfinishedRestoreLine(const std::string& newDir, const std::vector<std::string>& names,
                                  char separator, const std::string& name = {});

// The room bytes take, as a person reads it: "354 bytes", "1 byte", "454
// KiB", "3.0 GiB" (units of 1024, one decimal below 10 of a unit, rounded
// to the nearest).
std::string roomOf(std::uint64_t bytes);

// What a restore would do, for a dry run, each line with its line end:
// "Would restore NEW_DIR as it was before the conversion of WHEN, from
// FOLDER:", then a line per file.
std::string wouldRestoreLines(const std::string& newDir, const BackupRecord& record,
                              const std::string& folderPath);

// The table --list writes on standard output, each line with its line end:
// the header "backup\tmade\tstate\tkept\tcreated\tbytes", then a line per
// folder named like a backup, newest first (by sequence number; those with
// no record read after them, by name): its name, the time of its conversion
// ("YYYY-MM-DD HH:MM:SS", from its record or else its name), its state
// (finished, unfinished, incomplete, damaged, foreign), the files kept and
// created and the bytes kept ("-" where no record was read).
std::string backupTable(const Survey& survey);

// The lines of a backup's files, each "  NAME  WHAT" with the names in one
// column, WHAT being what said tells of the entry at that index of entries.
std::string backupFileLines(
    const std::vector<BackupEntry>& entries,
    const std::function<std::string(std::size_t, const BackupEntry&)>& said);

// What a restore did, each line with its line end: "Restored NEW_DIR as it
// was before the conversion of WHEN:", a line per file, then the backup
// folder removed.
std::string restoredLines(const std::string& newDir, const BackupRecord& record,
                          const std::vector<RestoredFile>& files, const std::string& folderPath);

// The lines that name the folders left alone, each with its line end:
// "slconvert: PATH: damaged (WHAT); left as it is: look into it, and remove
// it by hand once it is not needed", or "...: not a backup of this
// program's (WHAT); left as it is". Paths are directory + the folder's name.
std::string leftAloneLines(const std::string& directory, const std::vector<LeftAlone>& folders);

// What became of newDir after a failure of a run that puts it back, each
// line with its line end: nothing when the run had not changed it. before
// says which state it went back to ("before this run", or before the run of
// a backup taken over).
std::string rollbackLines(const std::string& newDir, const Rollback& rollback,
                          const std::string& before, const std::string& folderPath, char separator);

// What a run of the dialog leaves of the 2.05 directory, for the operator
// once the screen is given back, each line with its line end: the folders
// named like backups left alone, then the backup of the directory and the
// command that puts it back: "slconvert: NEW: converted; its backup is
// FOLDER (undo with: slconvert --restore NEW)" for a pass that ended well,
// "slconvert: NEW: not wholly converted: what was written stays, and its
// backup FOLDER holds what was there before (put it back with: ...)"
// otherwise. Nothing for a run that made no backup.
std::string dialogBackupLines(const RunBackup& backup, char separator);

}  // namespace slconvert
