#include "control/command_run.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "console/silent_console.h"
#include "control/driver.h"
#include "control/error_trap.h"
#include "control/progress_lines.h"
#include "control/report.h"
#include "convert/phases.h"
#include "convert/run_state.h"
#include "files/dry_run_file_system.h"
#include "game/file_table.h"
#include "version.h"

namespace slconvert {

namespace {

constexpr std::string_view kStandardOutput = "standard output";

// Writes all of text to the stream and makes sure it got there; throws 75,
// naming subject, when it did not.
void writeOut(std::FILE* stream, const std::string& text, std::string_view subject) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  if (std::fflush(stream) != 0 || !written || std::ferror(stream) != 0) {
    const int error = errno;
    throw RunError(errorcode::kFileFailure, std::string(subject),
                   error != 0 ? std::strerror(error) : "write failed");
  }
}

// Where the report of repaired values goes: nowhere, standard output, or a
// file, which is created (or emptied) before the conversion starts, so that
// a report that cannot be written stops the run before either game is
// touched.
class ReportDestination {
 public:
  ReportDestination(const CommandLine& line, std::FILE* standardOutput) {
    if (line.report && *line.report != "-") {
      path_ = *line.report;
    } else if (line.report || line.dryRun) {
      stream_ = standardOutput;
    }
  }
  ~ReportDestination() {
    if (path_ && stream_ != nullptr) static_cast<void>(std::fclose(stream_));
  }
  ReportDestination(const ReportDestination&) = delete;
  ReportDestination& operator=(const ReportDestination&) = delete;

  // Creates the report file, unless it names a file of either game, which
  // it would empty: 75 then, before anything is written. Throws 75 with the
  // system's reason when it cannot be created. The file is text, as
  // standard output is: its lines end as the platform's text does (CR LF on
  // Windows), so that the report is the same bytes wherever it goes.
  void open(FileSystem& fileSystem, std::string_view sourceDir, std::string_view targetDir) {
    if (!path_) return;
    refuseGameFile(fileSystem, sourceDir, targetDir);
    errno = 0;
    stream_ = std::fopen(path_->c_str(), "w");
    if (stream_ == nullptr) {
      const int error = errno;
      throw RunError(errorcode::kFileFailure, *path_,
                     error != 0 ? std::strerror(error) : "cannot be created");
    }
  }

  // Writes the report, when it has somewhere to go. Throws 75.
  void write(const std::string& text) {
    if (stream_ == nullptr) return;
    writeOut(stream_, text, path_ ? std::string_view(*path_) : kStandardOutput);
    if (!path_) return;
    std::FILE* const file = std::exchange(stream_, nullptr);
    if (std::fclose(file) != 0) {
      throw RunError(errorcode::kFileFailure, *path_, std::strerror(errno));
    }
  }

 private:
  void refuseGameFile(FileSystem& fileSystem, std::string_view sourceDir,
                      std::string_view targetDir) const {
    // Parted at the file system's separator, and at '/', which parts a path
    // on Windows too.
    const std::size_t split =
        path_->find_last_of(std::string{'/', fileSystem.directorySeparator()});
    const std::size_t nameStart = split == std::string::npos ? 0 : split + 1;
    std::unique_ptr<OpenFile> existing;
    try {
      existing = fileSystem.openForReading(std::string_view(*path_).substr(0, nameStart),
                                           std::string_view(*path_).substr(nameStart));
    } catch (const RunError&) {
      return;  // not a file that can be read: creating it tells what is wrong
    }
    if (!existing) return;
    const std::optional<GameDirectory> game =
        gameHoldingFile(fileSystem, existing->identity(), sourceDir, targetDir);
    if (!game) return;
    throw RunError(errorcode::kFileFailure, *path_, std::string(fileOfGameReason(*game)));
  }

  std::optional<std::string> path_;
  std::FILE* stream_ = nullptr;
};

std::string counted(std::int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string shownDirectory(const std::string& directory) {
  return directory.empty() ? "." : directory;
}

// What the run did, for the operator: the two directories, the files written
// with their records, the files copied with their bytes, the records written
// and the values repaired.
std::string summaryOf(const CommandLine& line, const std::vector<WrittenFile>& written,
                      std::int64_t repairs) {
  const std::string directories =
      shownDirectory(line.oldDir) + " into " + shownDirectory(line.newDir);
  std::string text = line.dryRun ? "Dry run: converted " + directories +
                                       " in memory; neither directory was changed.\n"
                                 : "Converted " + directories + ".\n";
  std::string files;
  std::int64_t records = 0;
  for (const WrittenFile& file : written) {
    if (file.records == 0) continue;
    files += (files.empty() ? "" : ", ") + file.name + " (" +
             counted(file.records, "record", "records") + ")";
    records += file.records;
  }
  std::string copies;
  for (const std::string_view name : kCopiedFiles) {
    std::uint64_t bytes = 0;
    for (const WrittenFile& file : written) {
      if (file.records == 0 && file.name == name) bytes += file.bytes;
    }
    copies += (copies.empty() ? "" : ", ") + std::string(name) + " (" +
              counted(static_cast<std::int64_t>(bytes), "byte", "bytes") + ")";
  }
  text += "Files written: " + (files.empty() ? std::string("none") : files) + "\n";
  text += "Files copied: " + copies + "\n";
  text += "Records written: " + std::to_string(records) + "\n";
  text += "Values repaired: " + std::to_string(repairs) + "\n";
  return text;
}

// Writes lines to standard error, which has nowhere else to report a failure
// to write them.
void tell(std::FILE* standardError, const std::string& lines) {
  static_cast<void>(std::fputs(lines.c_str(), standardError));
  static_cast<void>(std::fflush(standardError));
}

int convertFromCommandLine(const CommandLine& line, FileSystem& fileSystem, const Clock& clock,
                           const CommandOutput& output) {
  SilentConsole console;
  DryRunFileSystem dryRun(fileSystem);
  RunState state(console, line.dryRun ? static_cast<FileSystem&>(dryRun) : fileSystem);
  state.sourceDir = separatorEnded(line.oldDir, state.separator);
  state.targetDir = separatorEnded(line.newDir, state.separator);
  RepairReport report;
  state.valueObserver = &report;
  ProgressLines progress(output.standardError, output.errorIsTerminal);
  if (!line.quiet) state.progressObserver = &progress;
  ReportDestination destination(line, output.standardOutput);

  std::exception_ptr failure;
  try {
    destination.open(fileSystem, state.sourceDir, state.targetDir);
    convertGame(state, clock, conversionPhases());
  } catch (...) {
    failure = std::current_exception();
    try {
      state.files.closeAll();
    } catch (...) {
      // Every slot is free; the failure that ended the run is the one told.
    }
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
  if (!line.quiet) {
    tell(output.standardError, summaryOf(line, state.files.writtenFiles(), report.repairs()));
  }
  return 0;
}

}  // namespace

std::string separatorEnded(const std::string& directory, char separator) {
  if (directory.empty() || directory.back() == separator) return directory;
  return directory + separator;
}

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
        tell(output.standardError,
             std::string(kProgramName) + ": " + commandLine.problem + "\n" + usageText());
        return kMisuseStatus;
      case CommandLine::Action::kConvert:
        return convertFromCommandLine(commandLine, fileSystem, clock, output);
      case CommandLine::Action::kDialog:
        break;
    }
    throw std::logic_error("the dialog does not run from the command line");
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    const RunError error = runErrorOf(failure);
    tell(output.standardError, diagnosticsLine(error) + "\n");
    return error.code();
  }
}

}  // namespace slconvert
