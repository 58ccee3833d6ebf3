/*
 * Turns phase events into progress text on a stream, either redrawn in place or written as one
 * line per phase. A phase's beginning resets the counts, its steps pass through a common check
 * that decides whether to redraw, and its end completes the line. Whether a line is still open is
 * shared state: it decides if a line end is owed before other output.
 */
#include "control/progress_lines.h"

namespace slconvert {

namespace {

constexpr std::string_view kCut = "...";

std::string countOf(std::int32_t done, std::int32_t steps) {
  return "  " + std::to_string(done) + "/" + std::to_string(steps);
}

}  // namespace

std::string progressLine(std::string_view heading, std::int32_t done, std::int32_t steps) {
  return std::string(heading) + countOf(done, steps);
}

// With 24 columns, "Moving Sector Records  612/1000" has room for 23 characters: the count takes
// 10 and the dots 3, leaving "Moving Sec...  612/1000".
std::string fittedLine(std::string_view heading, std::int32_t done, std::int32_t steps,
                       int columns) {
  std::string line = progressLine(heading, done, steps);
  if (columns <= 0 || line.size() < static_cast<std::size_t>(columns)) return line;
  const auto room = static_cast<std::size_t>(columns - 1);
  const std::string count = countOf(done, steps);
  // At least one character of the heading before the cut, or none of it.
  if (room > count.size() + kCut.size()) {
    return std::string(heading.substr(0, room - count.size() - kCut.size())) + std::string(kCut) +
           count;
  }
  line.resize(room);
  return line;
}

void ProgressLines::phaseBegun(const PhaseShown& shown) {
  finishLine();
  heading_ = shown.heading;
  steps_ = shown.steps;
  begun_ = 0;
  done_ = 0;
  if (inPlace_) draw("");
}

void ProgressLines::stepBegins() {
  // The steps before this one are done.
  reach(begun_++);
}

void ProgressLines::stepDone() {
  reach(done_ + 1);
}

void ProgressLines::reach(std::int32_t done) {
  done_ = done;
  if (inPlace_ && lineOpen_ && stageOf(done_) != shownStage_) draw("");
}

// 612 of 1000 steps give 612 * 20 / 1000 = stage 12. The product is 64-bit so that a large count
// cannot overflow, and a phase without steps avoids the division by zero.
int ProgressLines::stageOf(std::int32_t done) const {
  if (steps_ <= 0) return kRedraws;
  return static_cast<int>(std::int64_t{done} * kRedraws / steps_);
}

void ProgressLines::phaseEnded() {
  // Steps reported as they begin leave the count at most one short of the total, so the end sets
  // it.
  done_ = steps_;
  // A line that already shows every step done only needs its end.
  if (lineOpen_ && shown_ == fittedLine(heading_, done_, steps_, columns_ ? columns_() : 0)) {
    finishLine();
    return;
  }
  draw("\n");
}

void ProgressLines::finishLine() {
  if (!lineOpen_) return;
  write("\n");
  lineOpen_ = false;
}

void ProgressLines::draw(std::string_view end) {
  const int columns = inPlace_ && columns_ ? columns_() : 0;
  const std::string line = fittedLine(heading_, done_, steps_, columns);
  std::string text;
  if (inPlace_) text += '\r';
  text += line;
  text += end;
  write(text);
  lineOpen_ = inPlace_ && end.empty();
  shown_ = line;
  shownStage_ = stageOf(done_);
}

void ProgressLines::write(const std::string& text) {
  static_cast<void>(std::fwrite(text.data(), 1, text.size(), stream_));
  static_cast<void>(std::fflush(stream_));
}

}  // namespace slconvert
