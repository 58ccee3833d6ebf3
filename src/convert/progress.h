// The progress display every phase shares: a heading in the phase's colour,
// then white dots without line ends, then two empty lines; and what the run's
// progress observer learns on the way.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "convert/progress_observer.h"

namespace slconvert {

// The progress of one phase, counted in steps (records, or settings).
class PhaseProgress {
 public:
  // Prints the heading in its colour on black with a line end, then sets
  // white on black for the dots, and tells the observer (none when null)
  // that the phase begins with so many steps. A dot stands for every
  // stepsPerDot steps.
  PhaseProgress(Console& console, ProgressObserver* observer, int headingColour,
                std::string_view heading, std::int32_t steps, std::int32_t stepsPerDot);

  // A step begins, before its record is read: the steps before it are done,
  // and a dot is printed as every stepsPerDot-th step begins.
  void stepBegins();

  // A step is done, in a phase whose dot follows its step (the settings
  // phase: a dot after each converted setting).
  void stepDone();

  // Ends the row of dots and leaves one blank row before the next heading;
  // the observer learns that every step is done.
  void end();

 private:
  void countDot();

  Console& console_;
  ProgressObserver* observer_;
  std::int32_t stepsPerDot_;
  std::int32_t sinceDot_ = 0;
  std::int32_t begun_ = 0;
  std::int32_t done_ = 0;
};

}  // namespace slconvert
