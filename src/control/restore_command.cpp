#include "control/restore_command.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
  const std::string name = line.restoreTo.value_or(std::string());
  std::shared_ptr<Folder> folder;
  std::string restoring;  // the backup being put back
  std::size_t after = 0;  // how many backups of the way come after it
  std::string notes;
  std::string said;
  try {
    const std::unique_ptr<DirectoryLock> lock = fileSystem.lockDirectory(directory);
    folder = fileSystem.openFolder(directory);
    const Survey survey = surveyBackups(*folder);
    // A restore stopped while its folder was removed, and kept there by a
    // file of another program's: it is finished first, by hand.
    for (const SurveyedBackup& each : survey.backups) {
      if (each.condition == BackupCondition::kDamaged && each.restoredAlready) {
        throw RunError(errorcode::kFileFailure, directory + each.name,
                       each.problem + ", then restore again");
      }
    }
    notes = leftAloneLines(directory, survey.leftAlone());
    std::vector<const SurveyedBackup*> stopped;
    for (const SurveyedBackup& each : survey.backups) {
      if (each.condition == BackupCondition::kIncomplete && each.restoredAlready) {
        stopped.push_back(&each);
      }
    }
    // A restore that was stopped is all a plain --restore finishes; one
    // that names a backup goes on to it. Everything is checked before the
    // first change: it goes all the way, or changes nothing.
    std::vector<const SurveyedBackup*> way;
    if (!name.empty()) {
      way = survey.wayBackTo(directory, name);
    } else if (stopped.empty()) {
      const SurveyedBackup* newest = survey.newestStanding();
      if (newest == nullptr) {
        throw RunError(errorcode::kPathNotFound, line.newDir,
                       notes.empty() ? "no backup in this directory"
                                     : "no backup in this directory that can be put back");
      }
      // Not past a damaged backup newer than it.
      way = survey.wayBackTo(directory, newest->name);
    }
    std::vector<std::optional<Restore>> restores(way.size());
    for (std::size_t i = 0; i < way.size(); ++i) {
      restores[i].emplace(Restore::check(*folder, *way[i]));
    }
    for (const SurveyedBackup* each : stopped) {
      if (!line.dryRun) removeIncomplete(*folder, *each);
      // An empty folder tells no more than that a restore or a conversion
      // stopped there.
      if (each->ownEntries.empty()) {
        said += std::string(line.dryRun ? "Would remove the empty backup folder "
                                        : "Removed the empty backup folder ") +
                diagnosticText(directory + each->name) +
                ", left by a restore or a conversion that was stopped.\n";
      } else {
        said += std::string(line.dryRun ? "Would finish a restore that was stopped: remove "
                                        : "Finished a restore that was stopped: removed ") +
                diagnosticText(directory + each->name) + ".\n";
      }
    }
    if (!way.empty()) {
      // Folders whose making stopped changed nothing: they go.
      for (const SurveyedBackup& each : survey.backups) {
        if (each.condition != BackupCondition::kIncomplete || each.restoredAlready) continue;
        if (!line.dryRun) removeIncomplete(*folder, each);
        said += std::string(line.dryRun ? "Would remove the backup folder "
                                        : "Removed the backup folder ") +
                diagnosticText(directory + each.name) +
                ", left over by a conversion that was stopped.\n";
      }
      if (line.dryRun) {
        for (const SurveyedBackup* backup : way) {
          said += wouldRestoreLines(line.newDir, *backup->record, directory + backup->name);
        }
      } else {
        // A stop asked for (Ctrl-C) is heeded up to here; once the files
        // are being put back, they are put back.
        throwIfStopRequested();
        for (std::size_t i = 0; i < way.size(); ++i) {
          restoring = way[i]->name;
          after = way.size() - i - 1;
          // Each older one is checked again against the directory the newer
          // ones have just put back.
          if (i > 0) {
            restores[i].reset();
            restores[i].emplace(Restore::check(*folder, *way[i]));
          }
          const std::vector<RestoredFile> files = restores[i]->apply();
          said += restoredLines(line.newDir, restores[i]->record(), files, directory + restoring);
        }
      }
    }
  } catch (const RestoreFailure& failure) {
    std::string lines =
        notes + (line.quiet ? std::string() : said) + diagnosticsLine(failure) + "\n";
    if (!failure.restored()) {
      lines += unfinishedRestoreLine(line.newDir, failure.notRestored(), separator, name) + "\n";
    } else if (folderRemains(*folder, restoring)) {
      lines += start + "restored, but its backup folder is not yet removed; to finish, run: " +
               restoreCommand(line.newDir, separator, name) + "\n";
    } else if (after > 0) {
      lines += start + "not yet back as far as " + name +
               "; to finish, run: " + restoreCommand(line.newDir, separator, name) + "\n";
    } else {
      lines += start +
               "restored, and its backup folder removed, though the disk may not have stored "
               "that yet: restoring again goes one conversion further back\n";
    }
    tell(output.standardError, lines);
    return failure.code();
  } catch (...) {
    const RunError error = runErrorOf(std::current_exception());
    std::string lines = notes + (line.quiet ? std::string() : said) + diagnosticsLine(error) + "\n";
    // A later backup of the way that could not be checked again, after the
    // newer ones were put back: said what was done, and how to go on.
    if (!restoring.empty()) {
      lines = notes + (line.quiet ? std::string() : said) + diagnosticsLine(error) + "\n" + start +
              "not yet back as far as " + name +
              "; to finish, run: " + restoreCommand(line.newDir, separator, name) + "\n";
    }
    tell(output.standardError, lines);
    return error.code();
  }
  tell(output.standardError, notes + (line.quiet ? std::string() : said));
  return 0;
}

}  // namespace slconvert
