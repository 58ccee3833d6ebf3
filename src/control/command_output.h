// The streams a run from the command line writes to, and the two ways it
// writes there: text that must arrive (help, version, the report), and lines
// for the operator on standard error, which has nowhere to report its own
// failure.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace slconvert {

// The streams a run from the command line writes to.
struct CommandOutput {
  std::FILE* standardOutput;  // help, version, and the report when it goes there
  std::FILE* standardError;   // misuse, progress, the summary and failures
  bool errorIsTerminal;       // progress drawn in place rather than line by line
  // The width of the terminal on standard error in columns as it is now, 0
  // when unknown; none: progress lines are never cut.
  std::function<int()> errorColumns = {};
  // Whether the program was started with standard output closed (its text
  // then goes to the null device), so that a report asked for there is
  // refused rather than lost.
  bool outputWasClosed = false;
};

// The name of standard output in a failure to write there.
inline constexpr std::string_view kStandardOutput = "standard output";

// Writes all of text to the stream and makes sure it got there; throws the
// RunError of the failure, naming subject, when it did not (61 for a full
// disk, 141 for a pipe whose reader has gone, 75 for the rest).
void writeOut(std::FILE* stream, const std::string& text, std::string_view subject);

// Writes lines to standard error, dropping a failure to write them.
void tell(std::FILE* standardError, const std::string& lines);

}  // namespace slconvert
