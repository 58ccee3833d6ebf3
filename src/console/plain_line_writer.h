// Writes the converter's screen as plain lines, for an output that takes no
// escape sequences: a file or a pipe, a terminal of type "dumb", or a
// terminal too small for the 80x25 screen. Clearing the screen and placing
// the cursor become line ends and spaces, colours are dropped. It only
// appends bytes to a buffer that its console writes out, so it serves any
// platform's console.
#pragma once

#include <string>
#include <string_view>

#include "console/screen_model.h"
#include "console/screen_writer.h"

namespace slconvert {

class PlainLineWriter final : public ScreenWriter {
 public:
  // Appends to out what shows screen's changes, ending each line with
  // lineEnd ("\n" for a file or a pipe, "\r\n" for a terminal). screen must
  // outlive it.
  PlainLineWriter(std::string& out, const ScreenModel& screen, std::string_view lineEnd)
      : out_(out), screen_(screen), lineEnd_(lineEnd) {}

  // A line of its own, not part of the screen (a notice to the user),
  // written where the output stands at column 1.
  void line(std::string_view text);
  // The screen's rows from fromRow to the cursor's as lines again, the
  // cursor's row up to the cursor: after the output was taken away (Ctrl-Z)
  // or came from the full screen. Rows above the cursor that hold nothing
  // before the first one that does are left out.
  void reprint(int fromRow);

  void cleared(ScreenPlace from) override;
  void moved(ScreenPlace from) override;
  void colourSet() override {}
  void put(char32_t character, ScreenPlace from, bool scrolled) override;
  void rubbedOut(ScreenPlace from) override;

 private:
  std::string& out_;
  const ScreenModel& screen_;
  std::string lineEnd_;
};

}  // namespace slconvert
