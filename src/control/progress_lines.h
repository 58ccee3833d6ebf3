// The progress of a conversion from the command line, for an operator
// watching standard error: each phase's heading and its records (or
// settings) done of all, e.g. "Moving Sector Records  612/1000".
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "convert/progress_observer.h"

namespace slconvert {

// The line of a phase that has done so many of its steps, without line end.
std::string progressLine(std::string_view heading, std::int32_t done, std::int32_t steps);

// Writes the progress to a stream: in place, one line per phase redrawn with
// a carriage return at every step (for a terminal), or one line per phase as
// it ends (for a log). Failures to write are ignored: progress is no result.
class ProgressLines final : public ProgressObserver {
 public:
  ProgressLines(std::FILE* stream, bool inPlace) : stream_(stream), inPlace_(inPlace) {}

  void phaseBegun(const PhaseShown& shown) override;
  void stepBegins() override;
  void stepDone() override;
  void phaseEnded() override;

  // Ends a line drawn in place whose phase has not ended (a failure in the
  // middle of it), so that what follows starts on a line of its own.
  void finishLine();

 private:
  // So many steps of the phase are done, never fewer than before.
  void reach(std::int32_t done);
  // Writes the phase's line after a carriage return (in place) and then end.
  void show(std::string_view end);

  std::FILE* stream_;
  bool inPlace_;
  std::string heading_;
  std::int32_t steps_ = 0;
  std::int32_t begun_ = 0;
  std::int32_t done_ = 0;
  bool lineOpen_ = false;
};

}  // namespace slconvert
