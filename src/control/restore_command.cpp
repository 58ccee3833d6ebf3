#include "control/restore_command.h"

#include <exception>
#include <memory>
#include <string>

#include "base/escaped_bytes.h"
#include "base/run_error.h"
#include "base/stop_request.h"
#include "control/error_trap.h"
#include "control/undo_words.h"
#include "game/undo.h"
#include "version.h"

namespace slconvert {

namespace {

// Whether the backup folder is still there after a failure while it was
// being removed; a failure to tell counts as there.
bool folderRemains(Folder& directory, const std::string& folder) noexcept {
  try {
    return directory.status(folder).type != EntryType::kMissing;
  } catch (...) {
    return true;
  }
}

}  // namespace

int restoreFromCommandLine(const CommandLine& line, FileSystem& fileSystem,
                           const CommandOutput& output) {
  const char separator = fileSystem.directorySeparator();
  const std::string directory = separatorEnded(line.newDir, separator);
  const std::string start = std::string(kProgramName) + ": " + diagnosticText(line.newDir) + ": ";
  std::shared_ptr<Folder> folder;
  std::string restoring;  // the backup being put back
  std::string notes;
  std::string said;
  try {
    const std::unique_ptr<DirectoryLock> lock = fileSystem.lockDirectory(directory);
    folder = fileSystem.openFolder(directory);
    const Survey survey = surveyBackups(*folder);
    notes = leftAloneLines(directory, leftAloneOf(survey));
    bool finished = false;
    for (const SurveyedBackup& each : survey.backups) {
      if (each.condition != BackupCondition::kIncomplete || !each.restoredAlready) continue;
      removeIncomplete(*folder, each);
      said += "Finished a restore that was stopped: removed " +
              diagnosticText(directory + each.name) + ".\n";
      finished = true;
    }
    if (!finished) {
      const SurveyedBackup* newest = survey.newestStanding();
      if (newest == nullptr) {
        throw RunError(errorcode::kPathNotFound, line.newDir,
                       notes.empty() ? "no backup in this directory"
                                     : "no backup in this directory that can be put back");
      }
      Restore restore = Restore::check(*folder, *newest);
      // Folders whose making stopped changed nothing: they go.
      for (const SurveyedBackup& each : survey.backups) {
        if (each.condition != BackupCondition::kIncomplete) continue;
        removeIncomplete(*folder, each);
        said += "Removed the backup folder " + diagnosticText(directory + each.name) +
                ", left over by a conversion that was stopped.\n";
      }
      // A stop asked for (Ctrl-C) is heeded up to here; once the files are
      // being put back, they are put back.
      throwIfStopRequested();
      restoring = newest->name;
      const std::vector<RestoredFile> files = restore.apply();
      said += restoredLines(line.newDir, restore.record(), files, directory + newest->name);
    }
  } catch (const RestoreFailure& failure) {
    std::string lines = notes + diagnosticsLine(failure) + "\n";
    if (!failure.restored()) {
      lines += unfinishedRestoreLine(line.newDir, failure.notRestored(), separator) + "\n";
    } else if (folderRemains(*folder, restoring)) {
      lines += start + "restored, but its backup folder is not yet removed; to finish, run: " +
               restoreCommand(line.newDir, separator) + "\n";
    } else {
      lines += start +
               "restored, and its backup folder removed, though the disk may not have stored "
               "that yet: restoring again goes one conversion further back\n";
    }
    tell(output.standardError, lines);
    return failure.code();
  } catch (...) {
    const RunError error = runErrorOf(std::current_exception());
    tell(output.standardError, notes + diagnosticsLine(error) + "\n");
    return error.code();
  }
  tell(output.standardError, notes + (line.quiet ? std::string() : said));
  return 0;
}

}  // namespace slconvert
