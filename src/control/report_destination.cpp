#include "control/report_destination.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include "base/run_error.h"
#include "control/command_output.h"
#include "game/file_table.h"

namespace slconvert {

ReportDestination::ReportDestination(const CommandLine& line, std::FILE* standardOutput) {
  if (line.report && *line.report != "-") {
    path_ = *line.report;
  } else if (line.report || line.dryRun) {
    stream_ = standardOutput;
  }
}

ReportDestination::~ReportDestination() {
  if (path_ && stream_ != nullptr) static_cast<void>(std::fclose(stream_));
}

void ReportDestination::open(FileSystem& fileSystem, std::string_view sourceDir,
                             std::string_view targetDir) {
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

void ReportDestination::write(const std::string& text) {
  if (stream_ == nullptr) return;
  writeOut(stream_, text, path_ ? std::string_view(*path_) : kStandardOutput);
  if (!path_) return;
  std::FILE* const file = std::exchange(stream_, nullptr);
  if (std::fclose(file) != 0) {
    throw RunError(errorcode::kFileFailure, *path_, std::strerror(errno));
  }
}

void ReportDestination::refuseGameFile(FileSystem& fileSystem, std::string_view sourceDir,
                                       std::string_view targetDir) const {
  // Parted at the file system's separator, and at '/', which parts a path
  // on Windows too.
  const std::size_t split = path_->find_last_of(std::string{'/', fileSystem.directorySeparator()});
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

}  // namespace slconvert
