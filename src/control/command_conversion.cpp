#include "control/command_conversion.h"

#include <exception>

#include "base/escaped_bytes.h"
#include "base/run_error.h"
#include "control/driver.h"
#include "control/error_trap.h"
#include "control/progress_lines.h"
#include "control/report.h"
#include "control/report_destination.h"
#include "control/restore_command.h"
#include "control/summary.h"
#include "convert/phases.h"
#include "convert/run_state.h"
#include "files/dry_run_file_system.h"
#include "game/backup_guard.h"
#include "version.h"

namespace slconvert {

namespace {

// What became of the 2.05 directory after a failure of the run, each line
// with its line end: nothing when the run had not changed it.
std::string restoredAfterFailureLines(const CommandLine& line, const BackupGuard& guard) {
  const RestoreAfterFailure& restored = guard.restoreAfterFailure();
  const std::string start = std::string(kProgramName) + ": " + diagnosticText(line.newDir) + ": ";
  const std::string before =
      guard.backup() && guard.backup()->adopted
          ? "before the run of " + guard.backup()->record.made + ", which did not end"
          : "before this run";
  switch (restored.outcome) {
    case RestoreAfterFailure::Outcome::kNotTried:
      return {};
    case RestoreAfterFailure::Outcome::kRestored: {
      std::string lines = start + "restored as it was " + before + "\n";
      if (restored.removal) {
        lines += diagnosticsLine(runErrorOf(restored.removal)) + "\n" + start +
                 "its backup folder " +
                 diagnosticText(guard.backup()->directory + guard.backup()->folder) +
                 " is not yet removed; to finish, run: " + restoreCommand(line.newDir) + "\n";
      }
      return lines;
    }
    case RestoreAfterFailure::Outcome::kFailed:
      return diagnosticsLine(runErrorOf(restored.failure)) + "\n" + start +
             "could not be restored as it was " + before + "\n" +
             unfinishedRestoreLine(line.newDir, restored.notRestored) + "\n";
  }
  return {};
}

}  // namespace

std::string separatorEnded(const std::string& directory, char separator) {
  if (directory.empty() || directory.back() == separator) return directory;
  return directory + separator;
}

int convertFromCommandLine(const CommandLine& line, FileSystem& fileSystem, const Clock& clock,
                           const CommandOutput& output) {
  DryRunFileSystem dryRun(fileSystem);
  RunState state(line.dryRun ? static_cast<FileSystem&>(dryRun) : fileSystem);
  state.sourceDir = separatorEnded(line.oldDir, state.separator);
  state.targetDir = separatorEnded(line.newDir, state.separator);
  RepairReport report;
  state.valueObserver = &report;
  ProgressLines progress(output.standardError, output.errorIsTerminal, output.errorColumns);
  if (!line.quiet) state.progressObserver = &progress;
  ReportDestination destination(line, output.standardOutput);
  // A dry run works out on its own file system, which refuses every change,
  // what the backup would be.
  BackupGuard backup(state.files.fileSystem(), clock.now(), AfterFailure::kRestore,
                     line.dryRun ? BackupMaking::kPlanOnly : BackupMaking::kMake);
  state.changeGuard = &backup;

  std::exception_ptr failure;
  try {
    // The report file is opened on the real file system, also in a dry run.
    convertGame(state, clock, conversionPhases(),
                [&](const FoundGames& games) { destination.open(fileSystem, games); });
  } catch (...) {
    failure = std::current_exception();
    closeEveryFile(state.files);
  }
  progress.finishLine();
  // The values repaired in the records written, also of a run that failed
  // on the way.
  try {
    destination.write(report.text());
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  if (failure) {
    const RunError error = runErrorOf(failure);
    tell(output.standardError,
         diagnosticsLine(error) + "\n" + restoredAfterFailureLines(line, backup));
    return error.code();
  }
  if (!line.quiet) {
    std::string summary = summaryOf(line, state.files.writtenFiles(), report);
    if (backup.backup()) summary += backupSummary(line, *backup.backup());
    tell(output.standardError, summary);
  }
  return 0;
}

}  // namespace slconvert
