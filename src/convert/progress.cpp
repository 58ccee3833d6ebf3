/*
 * Prints a phase's heading, its dots and two closing line ends on the console, and passes the same
 * progress to the observer when there is one.
 */
#include "convert/progress.h"

namespace slconvert {

PhaseProgress::PhaseProgress(Console& console, ProgressObserver* observer, int headingColour,
                             std::string_view heading, std::int32_t steps, std::int32_t stepsPerDot)
    : console_(console), observer_(observer), stepsPerDot_(stepsPerDot) {
  console_.setColour(headingColour, colour::kBlack);
  console_.printLine(heading);
  console_.setColour(colour::kWhite, colour::kBlack);
  if (observer_ != nullptr) observer_->phaseBegun(heading, steps);
}

void PhaseProgress::stepBegins() {
  // Sent before the count goes up, so the first step reports 0 done.
  if (observer_ != nullptr) observer_->stepsDone(begun_);
  ++begun_;
  countDot();
}

void PhaseProgress::stepDone() {
  countDot();
  ++done_;
  if (observer_ != nullptr) observer_->stepsDone(done_);
}

void PhaseProgress::countDot() {
  // The count restarts after each dot: with 3 steps per dot, every third call prints one.
  if (++sinceDot_ == stepsPerDot_) {
    console_.print(".");
    sinceDot_ = 0;
  }
}

void PhaseProgress::end() {
  console_.printLine("");
  console_.printLine("");
  if (observer_ != nullptr) observer_->phaseEnded();
}

}  // namespace slconvert
