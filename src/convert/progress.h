// A phase's side of the progress channel: tells the run's progress observer,
// when there is one, that the phase begins, takes its steps and ends.
#pragma once

#include "convert/progress_observer.h"

namespace slconvert {

// The progress of one phase, counted in steps (records, or settings).
class PhaseProgress {
 public:
  // Tells the observer (none when null) that the phase begins as shown.
  PhaseProgress(ProgressObserver* observer, const PhaseShown& shown) : observer_(observer) {
    if (observer_ != nullptr) observer_->phaseBegun(shown);
  }

  // A step begins, before its record is read.
  void stepBegins() {
    if (observer_ != nullptr) observer_->stepBegins();
  }

  // A step is done, in a phase whose dot follows its step (the settings
  // phase: a dot after each converted setting).
  void stepDone() {
    if (observer_ != nullptr) observer_->stepDone();
  }

  // Every step is done.
  void end() {
    if (observer_ != nullptr) observer_->phaseEnded();
  }

 private:
  ProgressObserver* observer_;
};

}  // namespace slconvert
