// How a console's screen operations become bytes on its output. The console
// keeps the screen model; it makes each change there first, then tells its
// writer, which appends what the output needs to show that change to a byte
// buffer that the console writes out.
#pragma once

#include <string>

#include "console/screen_model.h"

namespace slconvert {

// A place on the screen, 1-based.
struct ScreenPlace {
  int row = 1;
  int column = 1;
};

class ScreenWriter {
 public:
  virtual ~ScreenWriter() = default;

  // The screen was cleared; the cursor was at from.
  virtual void cleared(ScreenPlace from) = 0;
  // The cursor was placed where the model has it now; it was at from.
  virtual void moved(ScreenPlace from) = 0;
  // The model's current colours changed.
  virtual void colourSet() = 0;
  // character (a line end, or a character the screen shows) was put at from;
  // scrolled tells whether the screen scrolled up one row on the way.
  virtual void put(char32_t character, ScreenPlace from, bool scrolled) = 0;
  // A typed character was rubbed out: the cursor went back from `from` onto
  // the cell that is now blank.
  virtual void rubbedOut(ScreenPlace from) = 0;
};

}  // namespace slconvert
