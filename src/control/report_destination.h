// Where the report of repaired values of a run from the command line goes:
// nowhere, standard output, or a file named on the command line.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "control/command_line.h"
#include "control/command_output.h"
#include "files/file_system.h"
#include "game/game_checks.h"

namespace slconvert {

// The report's destination for one run. A file is opened once the run's own
// checks have passed and before anything in the 2.05 directory changes, so
// that a report that cannot be written, or that would overwrite a file of
// either game, stops the run before either game is touched.
class ReportDestination {
 public:
  // --report's FILE, standard output for "-" and for a dry run without
  // --report, otherwise nowhere.
  ReportDestination(const CommandLine& line, const CommandOutput& output);
  ReportDestination(const ReportDestination&) = delete;
  ReportDestination& operator=(const ReportDestination&) = delete;

  // Opens the report file, if there is one, on fileSystem (the real one,
  // also for a dry run) with one lookup (FileSystem::openOutput), creating
  // it when missing. Refused with 75 before anything is opened or created
  // there when the file would be opened where a file of either game is or
  // would be made (its directory and its name there as the rule of names
  // finds it, whether or not that file exists), or in a backup folder of the
  // 2.05 directory; refused with 75 after the open, before anything is
  // written, when the file opened is a file of either game or of a backup
  // (a link, another name of it). Emptied only then. A report asked for on
  // standard output ("-") that the program was started without is refused
  // with 75. A pipe or a
  // terminal is taken; a FIFO that no program reads fails with 75 at once.
  // Throws the file system's failures as they are for the game files (76
  // for a missing directory, 75 for refused access), in its own words.
  void open(FileSystem& fileSystem, const FoundGames& games);

  // Writes the report, when it has somewhere to go, and makes a file's
  // bytes durable (or a stream's written). The file is text, as standard output is: its lines end
  // as the file system's text lines do (FileSystem::textLineEnd: CR LF on Windows), so that the
  // report is the same bytes wherever it goes. Throws the file system's failure for a file and for
  // standard output (61 for a full disk, 141 for a pipe whose reader has gone).
  void write(const std::string& text);

 private:
  std::optional<std::string> path_;
  std::FILE* stream_ = nullptr;
  bool streamWasClosed_ = false;
  std::unique_ptr<OutputFile> file_;
  std::string_view lineEnd_ = "\n";
};

}  // namespace slconvert
