// A command-line run over a file system of a test's, with a fixed date and
// its standard streams captured, for tests that look at what it changed.
#pragma once

#include <string>
#include <vector>

#include "base/clock.h"
#include "control/command_run.h"
#include "files/file_system.h"
#include "support/captured_stream.h"
#include "support/fixed_clock.h"
#include "support/parsed_command_line.h"

namespace slconvert::testing {

// Runs the program with the arguments over fs on the date clock gives;
// returns its exit status and puts what it wrote on standard error and
// output in errors and output, where given.
inline int runCapturing(FileSystem& fs, const std::vector<std::string>& arguments,
                        std::string* errors = nullptr, std::string* output = nullptr,
                        const Clock& clock = FixedClock()) {
  CapturedStream out;
  CapturedStream err;
  const int status = runCommandLine(parsed(arguments), fs, clock, {out.get(), err.get(), false});
  if (errors != nullptr) *errors = err.text();
  if (output != nullptr) *output = out.text();
  return status;
}

}  // namespace slconvert::testing
