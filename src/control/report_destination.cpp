#include "control/report_destination.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "control/command_output.h"
#include "files/file_set.h"

namespace slconvert {

namespace {

// The lines with each line end as a text file of the platform ends it, as
// standard output in text mode ends it.
std::string asText(const std::string& lines, std::string_view lineEnd) {
  if (lineEnd == "\n") return lines;
  std::string text;
  text.reserve(lines.size() + lines.size() / 32);
  for (const char c : lines) {
    if (c == '\n') {
      text += lineEnd;
    } else {
      text += c;
    }
  }
  return text;
}

[[noreturn]] void refuse(const std::string& path, GameDirectory game) {
  throw RunError(errorcode::kFileFailure, path, std::string(fileOfGameReason(game)));
}

constexpr std::string_view kInBackup = "is in a backup folder of the 2.05 directory";

}  // namespace

ReportDestination::ReportDestination(const CommandLine& line, const CommandOutput& output) {
  if (line.report && *line.report != "-") {
    path_ = *line.report;
  } else if (line.report || line.dryRun) {
    stream_ = output.standardOutput;
    // Asked for there, the report must arrive; a dry run's own report is
    // its output as any other program's, lost with a closed stream.
    streamWasClosed_ = line.report && output.outputWasClosed;
  }
}

void ReportDestination::open(FileSystem& fileSystem, const FoundGames& games) {
  if (stream_ != nullptr && streamWasClosed_) {
    throw RunError(errorcode::kFileFailure, std::string(kStandardOutput),
                   "closed when the program started: the report would be lost");
  }
  if (!path_) return;
  const std::string& path = *path_;
  // Parted at the file system's separator, and at '/', which parts a path
  // on Windows too.
  const std::size_t split = path.find_last_of(std::string{'/', fileSystem.directorySeparator()});
  const std::size_t nameStart = split == std::string::npos ? 0 : split + 1;
  std::unique_ptr<OutputFile> file = fileSystem.openOutput(
      std::string_view(path).substr(0, nameStart), std::string_view(path).substr(nameStart),
      [&](const OutputPlace& place) {
        if (const auto game = games.holdingName(place.directory, place.name)) refuse(path, *game);
        if (games.inBackupFolder(place.directory)) {
          throw RunError(errorcode::kFileFailure, path, std::string(kInBackup));
        }
      });
  if (const auto game = games.holdingFile(file->identity())) refuse(path, *game);
  if (games.isBackupFile(file->identity())) {
    throw RunError(errorcode::kFileFailure, path, std::string(kInBackup));
  }
  file->empty();
  file_ = std::move(file);
  lineEnd_ = fileSystem.textLineEnd();
}

void ReportDestination::write(const std::string& text) {
  if (file_) {
    const std::string lines = asText(text, lineEnd_);
    const std::vector<std::uint8_t> bytes(lines.begin(), lines.end());
    file_->write(bytes);
    file_->flush();
    // Releasing the file makes this a single write: a later call finds neither file nor stream and
    // does nothing.
    file_.reset();
    return;
  }
  if (stream_ != nullptr && !path_) writeOut(stream_, text, kStandardOutput);
}

}  // namespace slconvert
