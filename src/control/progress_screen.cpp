#include "control/progress_screen.h"

namespace slconvert {

namespace {

// The row of the first heading on the cleared screen: two rows stay blank
// above it.
constexpr int kFirstHeadingRow = 3;

}  // namespace

void ProgressScreen::phaseBegun(const PhaseShown& shown) {
  if (shown.opensTheDisplay) {
    console_.clearScreen();
    console_.moveCursor(kFirstHeadingRow, 1);
  }
  console_.setColour(shown.headingColour, colour::kBlack);
  console_.printLine(shown.heading);
  console_.setColour(colour::kWhite, colour::kBlack);
  stepsPerDot_ = shown.stepsPerDot;
  sinceDot_ = 0;
  closingLine_ = shown.closingLine;
}

void ProgressScreen::stepBegins() {
  countDot();
}

void ProgressScreen::stepDone() {
  countDot();
}

void ProgressScreen::countDot() {
  if (++sinceDot_ == stepsPerDot_) {
    console_.print(".");
    sinceDot_ = 0;
  }
}

void ProgressScreen::phaseEnded() {
  console_.printLine("");
  console_.printLine("");
  if (!closingLine_.empty()) console_.printLine(closingLine_);
}

}  // namespace slconvert
