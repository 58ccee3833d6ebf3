// Draws the converter's screen on a terminal that takes ANSI escape
// sequences: the alternate screen while the program runs, a scroll region of
// rows 1 to 25, colours (or none, leaving the terminal's own), cursor
// placement and a redraw of the whole screen from the model.
#pragma once

#include <string>
#include <string_view>

#include "console/screen_model.h"
#include "console/screen_writer.h"

namespace slconvert {

// Gives the terminal back after the full screen when a signal takes it away,
// perhaps in the middle of a row: a new row (for a terminal without an
// alternate screen), the whole terminal scrolling again (the cursor kept
// where it is), the terminal's own colours, the cursor shown, the alternate
// screen left.
inline constexpr char kVtLeaveOnSignalBytes[] =
    "\r\n\x1b"
    "7"
    "\x1b[r"
    "\x1b"
    "8"
    "\x1b[0m"
    "\x1b[?25h"
    "\x1b[?1049l";
inline constexpr std::string_view kVtLeaveOnSignal{kVtLeaveOnSignalBytes,
                                                   sizeof kVtLeaveOnSignalBytes - 1};
// The same at a normal end, without the new row.
inline constexpr std::string_view kVtLeave = kVtLeaveOnSignal.substr(2);

class VtScreenWriter final : public ScreenWriter {
 public:
  // Appends to out what shows screen's changes. screen must outlive it.
  // Without colours no colour is ever set: the screen keeps the terminal's
  // own, and a redraw shows only the cells something was put on.
  VtScreenWriter(std::string& out, const ScreenModel& screen, bool colours = true)
      : out_(out), screen_(screen), colours_(colours) {}

  // The terminal's height: 25 rows or more show the whole screen, 24 show
  // rows 1 to 24 and nothing is ever written on row 25 (the model still
  // keeps it). Takes effect with the next enter or redraw.
  void setTerminalRows(int rows);

  // Takes the terminal: the alternate screen, the user's screen kept.
  void enter();
  // Scrolls only the rows of the screen.
  void scrollRegion();
  // Gives it back (kVtLeave).
  void leave();
  // Makes the alternate screen ready for plain lines from its top: the whole
  // terminal scrolling again, its own colours, cleared, the cursor at row 1,
  // column 1.
  void clearForPlainLines();
  // Draws every shown row again from the model, with the scroll region (a
  // terminal resets it when its size changes), then the current colours and
  // the cursor.
  void redraw();

  void cleared(ScreenPlace from) override;
  void moved(ScreenPlace from) override;
  void colourSet() override;
  void put(char32_t character, ScreenPlace from, bool scrolled) override;
  void rubbedOut(ScreenPlace from) override;

 private:
  void colours(int foreground, int background);
  void cursorPosition(int row, int column);
  // The terminal's cursor to the model's, when the model's row is shown.
  void placeCursor();
  bool shown(int row) const { return row <= shownRows_; }

  std::string& out_;
  const ScreenModel& screen_;
  bool colours_;
  int shownRows_ = ScreenModel::kRows;
  // False while the terminal's cursor is not where the model has it: after
  // output was held back from row 25 of a 24-row terminal.
  bool synced_ = true;
};

}  // namespace slconvert
