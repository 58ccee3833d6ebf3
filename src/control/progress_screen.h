// The progress display of the dialog, on the console: each phase's heading in
// its colour on black, then a white dot for every so many of its steps, with
// no line ends (dots that reach column 80 go on on the next row), then two
// empty lines: the first ends the row of dots, the second leaves a blank row
// before the next heading. The phase that opens the display clears the screen
// and puts its heading on row 3.
#pragma once

#include <cstdint>
#include <string>

#include "console/console.h"
#include "convert/progress_observer.h"

namespace slconvert {

// Draws the phases' progress on a console as they report it.
class ProgressScreen final : public ProgressObserver {
 public:
  explicit ProgressScreen(Console& console) : console_(console) {}

  // Clears the screen and moves to row 3 first when the phase opens the
  // display; prints the heading in its colour on black with a line end, then
  // sets white on black for the dots.
  void phaseBegun(const PhaseShown& shown) override;
  // Each prints a dot as every stepsPerDot-th step of the phase begins (or,
  // in a phase that counts its steps done, is done).
  void stepBegins() override;
  void stepDone() override;
  // Prints the two empty lines, then the phase's closing line, if any.
  void phaseEnded() override;

 private:
  void countDot();

  Console& console_;
  std::int32_t stepsPerDot_ = 1;
  std::int32_t sinceDot_ = 0;
  std::string closingLine_;
};

}  // namespace slconvert
