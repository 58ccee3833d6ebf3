// The summary a conversion from the command line ends with on standard
// error: what it converted, what it wrote, and what it repaired, field by
// field, for the operator to see at a glance what was damaged; then its
// backup, file by file, and how to undo the conversion.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "control/report.h"
#include "files/file_set.h"
#include "game/backup_guard.h"

namespace slconvert {

// The most fields the summary names one by one; the others share one line.
inline constexpr std::size_t kSummaryFieldLines = 10;

// The summary's lines, each with its line end: the two directories (and
// whether it was a dry run), the files written with their records, the
// files copied with their bytes, the records written, and the values
// repaired in all, followed by the repairs of each field (its file and name
// beside its count), the field with the most first, fields with as many in
// the order their first repair came. Beyond kSummaryFieldLines fields the
// rest are counted together on one line, unless that line would stand for
// one field only.
std::string summaryOf(const CommandLine& line, const std::vector<WrittenFile>& written,
                      const RepairReport& report);

// The summary's lines of the run's backup, each with its line end. A
// conversion: the backup folder (taken over from a run that did not end, if
// it was), the room it takes (roomOf) and the command that undoes the
// conversion, then each 2.05 file, whether the run replaced it (and the
// bytes kept of it) or created it. A dry run: the same per-file plan, and
// the room the backup would take.
// Then the folders left over that were removed (or would be). separator is
// the file system's, which tells the shell the undo command is quoted for.
std::string backupSummary(const CommandLine& line, const RunBackup& backup, char separator);

}  // namespace slconvert
