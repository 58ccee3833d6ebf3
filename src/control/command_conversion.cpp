#include "control/command_conversion.h"

#include <exception>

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
  ReportDestination destination(line, output);
  // A dry run works out on its own file system, which refuses every change,
  // what the backup would be.
  BackupGuard backup(state.files.fileSystem(), clock.now(), AfterFailure::kRestore,
                     line.dryRun ? BackupMaking::kPlanOnly : BackupMaking::kMake);
  state.changeGuard = &backup;

  // The report is written once, before the pass commits; a run that fails
  // before then writes the lines found so far afterwards.
  bool reportWritten = false;
  const auto writeReport = [&] {
    reportWritten = true;
    destination.write(report.text());
  };
  std::exception_ptr failure;
  try {
    // The report file is opened on the real file system, also in a dry run.
    convertGame(state, clock, conversionPhases(),
                {[&](const FoundGames& games) { destination.open(fileSystem, games); },
                 [&] {
                   progress.finishLine();
                   writeReport();
                 }});
  } catch (...) {
    failure = std::current_exception();
    closeEveryFile(state.files);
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
      backup.backup() ? leftAloneLines(backup.backup()->directory, backup.backup()->leftAlone)
                      : std::string();
  if (failure) {
    const RunError error = runErrorOf(failure);
    // A dry run whose reader has stopped reading ends quietly, as a program
    // that only writes to a pipe does; a real run fails and is put back.
    if (line.dryRun && error.code() == errorcode::kReaderGone) return error.code();
    tell(output.standardError, leftAlone + diagnosticsLine(error) + "\n" +
                                   rollbackLinesOf(line, backup, state.separator));
    return error.code();
  }
  std::string summary;
  if (!line.quiet) {
    summary = summaryOf(line, state.files.writtenFiles(), report);
    if (backup.backup()) summary += backupSummary(line, *backup.backup(), state.separator);
  }
  tell(output.standardError, summary + leftAlone);
  return 0;
}

}  // namespace slconvert
