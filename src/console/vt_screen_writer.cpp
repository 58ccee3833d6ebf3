// Escape sequences written (nothing else is, besides CR LF where the model
// starts a new row and printable UTF-8 text):
//   ESC [ ? 1049 h      the alternate screen, the user's screen saved (at
//                       start and after fg)
//   ESC [ 1 ; 25 r      DECSTBM: scroll rows 1 to 25 only, so a taller terminal
//                       scrolls where the 25-row screen does (1 ; 24 on a
//                       24-row terminal)
//   ESC [ 0 ; fg ; bg m SGR: attributes off, then foreground 30-37 / 90-97
//                       and background 40-47 / 100-107 for the 16 text-mode
//                       colours (the reset keeps a terminal that shows 90-97
//                       as bold from keeping bold for a later 30-37); never
//                       without colours
//   ESC [ 2 J           ED: clear the whole screen
//   ESC [ H             CUP: cursor to row 1, column 1 (after clearing)
//   ESC [ row ; col H   CUP: cursor to a row and a column, also to rub out
//                       a character with backspace and in a redraw
//   ESC 7  ESC [ r  ESC 8
//                       DECSC, DECSTBM, DECRC: scroll the whole terminal
//                       again, keeping the cursor where it is (at the end)
//   ESC [ 0 m           SGR: the terminal's own colours again (at the end,
//                       and before plain lines on the alternate screen)
//   ESC [ ? 25 h        DECTCEM: cursor visible (at the end)
//   ESC [ ? 1049 l      the user's screen back (at the end and on Ctrl-Z)
//   ESC [ r  ESC [ 0 m  ESC [ 2 J  ESC [ H
//                       the alternate screen made ready for plain lines: the
//                       whole terminal scrolling, its own colours, cleared,
//                       the cursor home (when the terminal became too small)

#include "console/vt_screen_writer.h"

#include <algorithm>
#include <array>

#include "encoding/utf8.h"

namespace slconvert {

namespace {

// Text-mode colour (0 to 7, and 8 to 15 in bright) to the SGR colour number:
// black, blue, green, cyan, red, magenta, brown (SGR yellow), light grey.
constexpr std::array<int, 8> kSgrColour = {0, 4, 2, 6, 1, 5, 3, 7};

}  // namespace

void VtScreenWriter::setTerminalRows(int rows) {
  shownRows_ = std::min(rows, ScreenModel::kRows);
}

void VtScreenWriter::enter() {
  out_ += "\x1b[?1049h";
}

void VtScreenWriter::leave() {
  out_ += kVtLeave;
}

void VtScreenWriter::clearForPlainLines() {
  out_ += "\x1b[r\x1b[0m\x1b[2J\x1b[H";
  synced_ = true;
}

void VtScreenWriter::scrollRegion() {
  out_ += "\x1b[1;" + std::to_string(shownRows_) + 'r';
}

void VtScreenWriter::colours(int foreground, int background) {
  if (!colours_) return;
  const int fg = kSgrColour[static_cast<std::size_t>(foreground & 7)] + (foreground < 8 ? 30 : 90);
  const int bg = kSgrColour[static_cast<std::size_t>(background & 7)] + (background < 8 ? 40 : 100);
  out_ += "\x1b[0;" + std::to_string(fg) + ';' + std::to_string(bg) + 'm';
}

void VtScreenWriter::cursorPosition(int row, int column) {
  out_ += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

void VtScreenWriter::placeCursor() {
  synced_ = shown(screen_.cursorRow());
  if (synced_) cursorPosition(screen_.cursorRow(), screen_.cursorColumn());
}

void VtScreenWriter::redraw() {
  scrollRegion();
  // Cleared in the current colours, as the screen was, also below row 25 of
  // a taller terminal; then every cell something was put on, and every
  // blanked one of another background, each run of them after a cursor
  // placement.
  const int clearedBackground = screen_.background();
  colours(screen_.foreground(), clearedBackground);
  out_ += "\x1b[2J";
  int foreground = screen_.foreground();
  int background = clearedBackground;
  for (int row = 1; row <= shownRows_; ++row) {
    bool placed = false;
    for (int column = 1; column <= ScreenModel::kColumns; ++column) {
      const ScreenModel::Cell& cell = screen_.cell(row, column);
      // Without colours a background shows nothing of its own.
      if (!cell.printed && (!colours_ || cell.background == clearedBackground)) {
        placed = false;
        continue;
      }
      if (!placed) cursorPosition(row, column);
      placed = true;
      if (cell.foreground != foreground || cell.background != background) {
        foreground = cell.foreground;
        background = cell.background;
        colours(foreground, background);
      }
      out_ += encodeUtf8(std::u32string_view(&cell.character, 1));
    }
  }
  colours(screen_.foreground(), screen_.background());
  placeCursor();
}

void VtScreenWriter::cleared(ScreenPlace /*from*/) {
  out_ += "\x1b[2J\x1b[H";
  synced_ = true;
}

void VtScreenWriter::moved(ScreenPlace /*from*/) {
  placeCursor();
}

void VtScreenWriter::colourSet() {
  colours(screen_.foreground(), screen_.background());
}

void VtScreenWriter::put(char32_t character, ScreenPlace from, bool scrolled) {
  const bool lineEnd = character == U'\n' || character == U'\r';
  if (!lineEnd) {
    if (shown(from.row)) {
      if (!synced_) cursorPosition(from.row, from.column);
      synced_ = true;
      out_ += encodeUtf8(std::u32string_view(&character, 1));
    }
    if (from.column < ScreenModel::kColumns) return;
  }
  // The cursor went on to the next row. The terminal goes with it where it
  // can without scrolling, or where it scrolls with the model (row 25 of a
  // terminal that shows it).
  if (from.row < shownRows_ || (scrolled && shownRows_ == ScreenModel::kRows)) {
    if (synced_) out_ += "\r\n";
    return;
  }
  // A 24-row terminal: the model went on to row 25, which is not shown, or
  // scrolled up from there, which the terminal can only show by a redraw.
  if (scrolled) {
    redraw();
  } else {
    synced_ = false;
  }
}

void VtScreenWriter::rubbedOut(ScreenPlace /*from*/) {
  placeCursor();
  if (!synced_) return;
  out_ += ' ';
  cursorPosition(screen_.cursorRow(), screen_.cursorColumn());
}

}  // namespace slconvert
