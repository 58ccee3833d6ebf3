#include "control/progress_lines.h"

namespace slconvert {

std::string progressLine(std::string_view heading, std::int32_t done, std::int32_t steps) {
  return std::string(heading) + "  " + std::to_string(done) + "/" + std::to_string(steps);
}

void ProgressLines::phaseBegun(const PhaseShown& shown) {
  finishLine();
  heading_ = shown.heading;
  steps_ = shown.steps;
  begun_ = 0;
  done_ = 0;
  if (inPlace_) show("");
}

void ProgressLines::stepBegins() {
  // The steps before this one are done.
  reach(begun_++);
}

void ProgressLines::stepDone() {
  reach(done_ + 1);
}

void ProgressLines::reach(std::int32_t done) {
  // The counts only grow, so a line redrawn in place never needs blanking
  // behind it.
  if (done == done_ && lineOpen_) return;
  done_ = done;
  if (inPlace_) show("");
}

void ProgressLines::phaseEnded() {
  done_ = steps_;
  show("\n");
}

void ProgressLines::finishLine() {
  if (!lineOpen_) return;
  static_cast<void>(std::fputs("\n", stream_));
  static_cast<void>(std::fflush(stream_));
  lineOpen_ = false;
}

void ProgressLines::show(std::string_view end) {
  std::string text;
  if (inPlace_) text += '\r';
  text += progressLine(heading_, done_, steps_);
  text += end;
  static_cast<void>(std::fwrite(text.data(), 1, text.size(), stream_));
  static_cast<void>(std::fflush(stream_));
  lineOpen_ = inPlace_ && end.empty();
}

}  // namespace slconvert
