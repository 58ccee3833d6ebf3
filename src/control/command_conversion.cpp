#include "control/command_conversion.h"

#include <exception>
#include <optional>
#include <string_view>

#include "base/escaped_bytes.h"
#include "base/run_error.h"
#include "control/driver.h"
#include "control/error_trap.h"
#include "control/progress_lines.h"
#include "control/report.h"
#include "control/report_destination.h"
#include "control/summary.h"
#include "control/undo_words.h"
#include "convert/phases.h"
#include "convert/run_state.h"
#include "files/dry_run_file_system.h"
#include "game/backup_guard.h"
#include "game/file_table.h"

namespace slconvert {

namespace {

// What became of the 2.05 directory after a failure of the run, each line
// with its line end: nothing when the run had not changed it.
std::string rollbackLinesOf(const CommandLine& line, const BackupGuard& guard, char separator) {
  const std::optional<RunBackup>& backup = guard.backup();
  const std::string before =
      backup && backup->adopted ? "before the run of " + backup->record.made + ", which did not end"
                                : "before this run";
  const std::string folder = backup ? backup->directory + backup->folder : std::string();
  return rollbackLines(line.newDir, guard.rollback(), before, folder, separator);
}

}  // namespace

namespace {

// Whether every 2.05 file of the game is there: only then can a conversion
// into the directory change nothing.
bool everyGameFileThere(FileSystem& fileSystem, const std::string& targetDir) {
  try {
    for (const std::string_view name : kTargetFiles) {
      if (fileSystem.lookUp(targetDir, name).kind != EntryKind::kExists) return false;
    }
  } catch (const RunError&) {
    return false;  // the pass says why
  }
  return true;
}

}  // namespace

int convertFromCommandLine(const CommandLine& line, FileSystem& fileSystem, const Clock& clock,
                           const CommandOutput& output) {
  const char separator = fileSystem.directorySeparator();
  const std::string targetDir = separatorEnded(line.newDir, separator);
  // A real run first converts in memory when the directory holds the whole
  // game: when that writes every byte as it stands, the directory already
  // holds this conversion, and the run changes nothing, no time stamp and no
  // backup either.
  const bool compares = line.dryRun || everyGameFileThere(fileSystem, targetDir);
  DryRunFileSystem inMemory(fileSystem);
  ReportDestination destination(line, output);
  ProgressLines progress(output.standardError, output.errorIsTerminal, output.errorColumns);

  std::exception_ptr failure;
  RepairReport report;
  bool reportWritten = false;
  const auto writeReport = [&] {
    reportWritten = true;
    destination.write(report.text());
  };
  std::optional<BackupGuard> backup;
  std::optional<RunState> ran;
  // One pass: in memory (planning the backup only) or on disk.
  const auto pass = [&](bool onDisk) {
    report = RepairReport();
    reportWritten = false;
    RunState& state = ran.emplace(onDisk ? fileSystem : static_cast<FileSystem&>(inMemory));
    state.sourceDir = separatorEnded(line.oldDir, state.separator);
    state.targetDir = targetDir;
    state.valueObserver = &report;
    // The pass in memory of a real run is not shown: the real one is.
    if (!line.quiet && (onDisk || line.dryRun)) state.progressObserver = &progress;
    BackupGuard& guard =
        backup.emplace(state.files.fileSystem(), clock.now(), AfterFailure::kRestore,
                       onDisk ? BackupMaking::kMake : BackupMaking::kPlanOnly);
    state.changeGuard = &guard;
    try {
      // The report file is opened on the real file system, in memory too.
      convertGame(state, clock, conversionPhases(),
                  {[&](const FoundGames& games) { destination.open(fileSystem, games); },
                   [&] {
                     progress.finishLine();
                     if (onDisk || line.dryRun) writeReport();
                   }});
    } catch (...) {
      failure = std::current_exception();
      closeEveryFile(state.files);
    }
  };
  bool unchanged = false;
  if (compares) {
    pass(false);
    // A backup of a run that did not end is taken over and finished by a
    // real pass, which gives the files it moved in their tails.
    const bool takesOver = backup->backup() && backup->backup()->adopted;
    unchanged = !failure && !inMemory.changesAnything() && !takesOver;
    if (unchanged && !line.dryRun) {
      try {
        writeReport();
      } catch (...) {
        failure = std::current_exception();
      }
    }
  }
  if (!line.dryRun && !unchanged) {
    // What the pass in memory met, the pass on disk meets and says.
    failure = nullptr;
    pass(true);
  }
  progress.finishLine();
  if (!reportWritten) {
    try {
      writeReport();
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
  }
  const std::string leftAlone =
      backup && backup->backup()
          ? leftAloneLines(backup->backup()->directory, backup->backup()->leftAlone)
          : std::string();
  if (failure) {
    const RunError error = runErrorOf(failure);
    // A dry run whose reader has stopped reading ends quietly, as a program
    // that only writes to a pipe does; a real run fails and is put back.
    if (line.dryRun && error.code() == errorcode::kReaderGone) return error.code();
    tell(output.standardError,
         leftAlone + diagnosticsLine(error) + "\n" + rollbackLinesOf(line, *backup, separator));
    return error.code();
  }
  std::string summary;
  const std::string holds =
      diagnosticText(line.newDir) + " already holds this conversion; nothing changed\n";
  if (line.quiet) {
    // Nothing but the folders left alone.
  } else if (unchanged && !line.dryRun) {
    summary = holds;
  } else {
    summary = summaryOf(line, ran->files.writtenFiles(), report);
    if (unchanged) {
      summary += holds;
    } else if (backup->backup()) {
      summary += backupSummary(line, *backup->backup(), separator);
    }
  }
  tell(output.standardError, summary + leftAlone);
  return 0;
}

}  // namespace slconvert
