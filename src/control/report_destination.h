// Where the report of repaired values of a run from the command line goes:
// nowhere, standard output, or a file named on the command line.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "control/command_line.h"
#include "files/file_system.h"

namespace slconvert {

// The report's destination for one run. A file is created (or emptied)
// before the conversion starts, so that a report that cannot be written
// stops the run before either game is touched.
class ReportDestination {
 public:
  // --report's FILE, standard output for "-" and for a dry run without
  // --report, otherwise nowhere.
  ReportDestination(const CommandLine& line, std::FILE* standardOutput);
  ~ReportDestination();
  ReportDestination(const ReportDestination&) = delete;
  ReportDestination& operator=(const ReportDestination&) = delete;

  // Creates the report file, unless it names a file of either game, which
  // it would empty: 75 then, before anything is written. Throws 75 with the
  // system's reason when it cannot be created. The file is text, as
  // standard output is: its lines end as the platform's text does (CR LF on
  // Windows), so that the report is the same bytes wherever it goes.
  void open(FileSystem& fileSystem, std::string_view sourceDir, std::string_view targetDir);

  // Writes the report, when it has somewhere to go, and closes a file.
  // Throws 75.
  void write(const std::string& text);

 private:
  void refuseGameFile(FileSystem& fileSystem, std::string_view sourceDir,
                      std::string_view targetDir) const;

  std::optional<std::string> path_;
  std::FILE* stream_ = nullptr;
};

}  // namespace slconvert
