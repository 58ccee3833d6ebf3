#include "control/command_run.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "base/escaped_bytes.h"
#include "base/run_error.h"
#include "control/backup_commands.h"
#include "control/command_conversion.h"
#include "control/error_trap.h"
#include "control/restore_command.h"
#include "version.h"

namespace slconvert {

namespace {

// The command line with each directory given as a drive alone ("E:") named
// as the drive's current directory, as the file system resolves it: the run
// and every line that names the directory (the summary, the command that
// undoes the run) then mean the directory the operator meant, not the
// drive's root that a separator appended to "E:" makes.
CommandLine withBareDrivesResolved(CommandLine line, const FileSystem& fileSystem) {
  line.oldDir = fileSystem.resolveBareDrive(line.oldDir);
  line.newDir = fileSystem.resolveBareDrive(line.newDir);
  return line;
}

}  // namespace

int runCommandLine(const CommandLine& commandLine, FileSystem& fileSystem, const Clock& clock,
                   const CommandOutput& output) {
  try {
    switch (commandLine.action) {
      case CommandLine::Action::kHelp:
        writeOut(output.standardOutput, helpText(), kStandardOutput);
        return 0;
      case CommandLine::Action::kVersion:
        writeOut(output.standardOutput, versionText(), kStandardOutput);
        return 0;
      case CommandLine::Action::kMisuse:
        tell(output.standardError, std::string(kProgramName) + ": " +
                                       diagnosticText(commandLine.problem) + "\n" + usageText());
        return kMisuseStatus;
      case CommandLine::Action::kConvert:
        return convertFromCommandLine(withBareDrivesResolved(commandLine, fileSystem), fileSystem,
                                      clock, output);
      case CommandLine::Action::kRestore:
        return restoreFromCommandLine(withBareDrivesResolved(commandLine, fileSystem), fileSystem,
                                      output);
      case CommandLine::Action::kList:
        return listFromCommandLine(withBareDrivesResolved(commandLine, fileSystem), fileSystem,
                                   output);
      case CommandLine::Action::kPrune:
        return pruneFromCommandLine(withBareDrivesResolved(commandLine, fileSystem), fileSystem,
                                    output);
      case CommandLine::Action::kDialog:
        break;
    }
    throw std::logic_error("the dialog does not run from the command line");
  } catch (...) {
    const RunError error = runErrorOf(std::current_exception());
    tell(output.standardError, diagnosticsLine(error) + "\n");
    return error.code();
  }
}

}  // namespace slconvert
