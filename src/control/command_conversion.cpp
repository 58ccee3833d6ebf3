#include "control/command_conversion.h"

#include <exception>

#include "base/run_error.h"
#include "control/driver.h"
#include "control/error_trap.h"
#include "control/progress_lines.h"
#include "control/report.h"
#include "control/report_destination.h"
#include "control/summary.h"
#include "convert/phases.h"
#include "convert/run_state.h"
#include "files/dry_run_file_system.h"

namespace slconvert {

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

  std::exception_ptr failure;
  try {
    destination.open(fileSystem, state.sourceDir, state.targetDir);
    convertGame(state, clock, conversionPhases());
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
    tell(output.standardError, diagnosticsLine(error) + "\n");
    return error.code();
  }
  if (!line.quiet) tell(output.standardError, summaryOf(line, state.files.writtenFiles(), report));
  return 0;
}

}  // namespace slconvert
