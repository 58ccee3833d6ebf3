// The progress display every phase shares: a heading in the phase's colour,
// then white dots without line ends, then two empty lines.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/console.h"

namespace slconvert {

// Prints the heading in its colour on black with a line end, then sets white
// on black for the dots.
void printPhaseHeading(Console& console, int headingColour, std::string_view heading);

// Ends the row of dots and leaves one blank row before the next heading.
void printPhaseEnd(Console& console);

// Counts records and prints a dot as every n-th one begins.
class DotCounter {
 public:
  explicit DotCounter(std::int32_t every) : every_(every) {}
  // Called at the start of each record, before it is read.
  void tick(Console& console);

 private:
  std::int32_t every_;
  std::int32_t count_ = 0;
};

}  // namespace slconvert
