// The converter's model of its 80x25 text screen: every cell's character and
// colours, the cursor and the current colours, with the wrapping and
// scrolling rules of the console. The virtual screen of the tests is one; the
// terminal console keeps one as its shadow, so that it can draw the screen
// again as it stands (after Ctrl-Z and fg, or a change of the terminal's
// size) and so that wrapping and row placement are the same in any terminal.
#pragma once

#include <array>
#include <string>

#include "console/console.h"

namespace slconvert {

// Whether c is a control character (C0, DEL or C1), which no screen shows and
// no typed line takes.
bool isControlCharacter(char32_t c);

// The character a screen shows for c when it is printed: a tab as a space,
// any other control character but the line ends (10 and 13) as '?', since
// the real cursor would otherwise move away from the model's.
char32_t shownCharacter(char32_t c);

class ScreenModel {
 public:
  static constexpr int kRows = Console::kRows;
  static constexpr int kColumns = Console::kColumns;

  struct Cell {
    char32_t character = U' ';
    int foreground = colour::kLightGrey;
    int background = colour::kBlack;
    // False for a cell that a clear or a scroll blanked and nothing was put
    // on since: a terminal shows only its background.
    bool printed = false;
    bool operator==(const Cell&) const = default;
  };

  // A blank screen in light grey on black, the cursor at row 1, column 1.
  ScreenModel() = default;

  // Blanks every cell in the current colours; the cursor goes to row 1,
  // column 1.
  void clear();
  // Places the cursor, kept on the screen.
  void moveTo(int row, int column);
  // Sets the colours later characters get; throws std::logic_error for a
  // colour outside 0 to 15.
  void setColour(int foreground, int background);
  // Puts one character at the cursor. A line feed (10) or carriage return
  // (13) moves to column 1 of the next row; any other character fills the
  // cell in the current colours and advances, from column 80 to column 1 of
  // the next row. Returns true when the move went below row 25, so the screen
  // scrolled up one row (the new bottom row blank in the current colours).
  bool put(char32_t character);

  // Rubs out the character before the cursor: the cursor goes back one cell
  // (from column 1 to column 80 of the row above) and a space is put there in
  // the current colours. Returns false, changing nothing, at row 1, column 1.
  bool rubOut();

  // The cell at a row and a column (1-based); throws std::out_of_range off
  // the screen.
  const Cell& cell(int row, int column) const;
  // A row's characters as UTF-8, trailing spaces removed.
  std::string rowText(int row) const;
  int cursorRow() const { return row_; }
  int cursorColumn() const { return column_; }
  int foreground() const { return foreground_; }
  int background() const { return background_; }

 private:
  bool newLine();
  Cell blank() const { return Cell{U' ', foreground_, background_}; }

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  int row_ = 1;
  int column_ = 1;
  int foreground_ = colour::kLightGrey;
  int background_ = colour::kBlack;
};

}  // namespace slconvert
