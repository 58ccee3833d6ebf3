/*
 * Lists and prunes the backup folders of one directory for the command line. Both commands survey
 * the opened folder, work from that survey, and turn a failure into an exit status. Pruning
 * gathers its messages in strings while it works and writes them in one go, after success or
 * failure alike.
 */
#include "control/backup_commands.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "base/escaped_bytes.h"
#include "base/run_error.h"
#include "control/error_trap.h"
#include "control/undo_words.h"
#include "game/undo.h"
#include "version.h"

namespace slconvert {

int listFromCommandLine(const CommandLine& line, FileSystem& fileSystem,
                        const CommandOutput& output) {
  try {
    const std::string directory = separatorEnded(line.newDir, fileSystem.directorySeparator());
    const std::unique_ptr<Folder> folder = fileSystem.openFolder(directory);
    // The table is written inside the try, so failing output also ends in an exit status.
    writeOut(output.standardOutput, backupTable(surveyBackups(*folder)), kStandardOutput);
  } catch (...) {
    const RunError error = runErrorOf(std::current_exception());
    // When the reader of the output has gone, the code is returned without a diagnostics line.
    if (error.code() == errorcode::kReaderGone) return error.code();
    tell(output.standardError, diagnosticsLine(error) + "\n");
    return error.code();
  }
  return 0;
}

namespace {

// The lines that name the folders a prune leaves whatever their age: the
// unfinished and the incomplete ones, beside the damaged and foreign.
std::string keptWhateverTheirAge(const std::string& directory, const Survey& survey) {
  std::string text = leftAloneLines(directory, survey.leftAlone());
  for (const SurveyedBackup& backup : survey.backups) {
    const std::string start =
        std::string(kProgramName) + ": " + diagnosticText(directory + backup.name) + ": ";
    if (backup.condition == BackupCondition::kUnfinished) {
      text += start + "unfinished (its conversion did not end); left as it is: " +
              "--restore puts the directory back from it\n";
    } else if (backup.condition == BackupCondition::kIncomplete) {
      text += start + "incomplete (its making was cut short); left as it is: " +
              "the next conversion removes it\n";
    }
  }
  return text;
}

}  // namespace

int pruneFromCommandLine(const CommandLine& line, FileSystem& fileSystem,
                         const CommandOutput& output) {
  const std::string directory = separatorEnded(line.newDir, fileSystem.directorySeparator());
  // Both texts live outside the try, so that after a failure the catch can still tell which
  // folders were already removed.
  std::string notes;
  std::string said;
  try {
    // Taken before the survey and held until the try block is left, so the removals rest on a
    // survey made under the same lock.
    const std::unique_ptr<DirectoryLock> lock = fileSystem.lockDirectory(directory);
    const std::unique_ptr<Folder> folder = fileSystem.openFolder(directory);
    const Survey survey = surveyBackups(*folder);
    notes = keptWhateverTheirAge(directory, survey);
    std::uint64_t kept = 0;
    std::uint64_t freed = 0;
    for (const SurveyedBackup* backup : survey.standingNewestFirst()) {
      // Skipped before the count, so an unfinished or damaged folder never uses up one of the
      // places to keep.
      if (backup->condition != BackupCondition::kFinished) continue;
      // With --prune=2 and four finished backups, the newest two raise kept to 2 and the other two
      // are given up; with --prune=0 every finished one goes.
      if (kept < line.keep) {
        ++kept;
        continue;
      }
      const std::string what = diagnosticText(directory + backup->name) + " (the conversion of " +
                               backup->record->made + ", " + roomOf(backup->record->keptBytes()) +
                               ")";
      if (!line.dryRun) {
        BackupFolder given(*folder, backup->name, backup->folder);
        giveUp(given, backup->ownEntries, GivenUp::kUnused);
      }
      // Added only once giveUp has returned: a folder whose removal throws is not reported as
      // removed.
      said += (line.dryRun ? "Would remove the backup folder " : "Removed the backup folder ") +
              what + ".\n";
      freed += backup->record->keptBytes();
    }
    // kept counts the backups found, not the number asked for: three finished ones under --prune=5
    // give 3.
    said += (line.dryRun ? "Would free " : "Freed ") + roomOf(freed) + "; " + std::to_string(kept) +
            (kept == 1 ? " finished backup" : " finished backups") + " kept.\n";
  } catch (...) {
    const RunError error = runErrorOf(std::current_exception());
    // Quiet drops the account of removals, but not the folders left alone or the error.
    tell(output.standardError,
         notes + (line.quiet ? std::string() : said) + diagnosticsLine(error) + "\n");
    return error.code();
  }
  tell(output.standardError, notes + (line.quiet ? std::string() : said));
  return 0;
}

}  // namespace slconvert
