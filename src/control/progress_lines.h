// The progress of a conversion from the command line, for an operator
// watching standard error: each phase's heading and its records (or
// settings) done of all, e.g. "Moving Sector Records  612/1000".
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "convert/progress_observer.h"

namespace slconvert {

// The line of a phase that has done so many of its steps, without line end.
std::string progressLine(std::string_view heading, std::int32_t done, std::int32_t steps);

// The line as a terminal of the given width shows it without wrapping: at
// most columns - 1 characters, so that the cursor never stands past the last
// column. A heading that does not fit is cut and ended with "...", the count
// kept; where not even the count fits, the line is cut. A line that is cut
// fills those columns - 1, so it covers whatever the phase's line showed
// before. A width of 0 or less (unknown) leaves the line as it is.
std::string fittedLine(std::string_view heading, std::int32_t done, std::int32_t steps,
                       int columns);

// Writes the progress to a stream: in place, one line per phase redrawn with
// a carriage return (for a terminal), or one line per phase as it ends (for a
// log). In place, a line is redrawn only when its count has moved on by a
// twentieth of the phase's steps, so that a phase draws its line at most
// kRedraws + 1 times, its last state included, however many records it has.
// Failures to write are ignored: progress is no result.
class ProgressLines final : public ProgressObserver {
 public:
  // The terminal's width in columns as it is now, 0 when unknown.
  using Columns = std::function<int()>;

  // The stages of a phase's count that are drawn, after its first drawing.
  static constexpr int kRedraws = 20;

  // columns, when given, is asked for the width at each drawing in place,
  // so that a line follows the terminal as it is resized; without it a line
  // is never cut.
  ProgressLines(std::FILE* stream, bool inPlace, Columns columns = {})
      : stream_(stream), inPlace_(inPlace), columns_(std::move(columns)) {}

  void phaseBegun(const PhaseShown& shown) override;
  void stepBegins() override;
  void stepDone() override;
  void phaseEnded() override;

  // Ends a line drawn in place whose phase has not ended (a failure in the
  // middle of it), so that what follows starts on a line of its own.
  void finishLine();

 private:
  // The count has reached done: redrawn in place when its stage moved on.
  void reach(std::int32_t done);
  int stageOf(std::int32_t done) const;
  // Writes the phase's line (after a carriage return, in place), then end.
  void draw(std::string_view end);
  void write(const std::string& text);

  std::FILE* stream_;
  bool inPlace_;
  Columns columns_;
  std::string heading_;
  std::int32_t steps_ = 0;
  std::int32_t begun_ = 0;
  std::int32_t done_ = 0;
  // What the open line shows, in place: its text and its count's stage.
  bool lineOpen_ = false;
  std::string shown_;
  int shownStage_ = 0;
};

}  // namespace slconvert
