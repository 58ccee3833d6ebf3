/*
 * Keeps the screen as a grid of cells, with a 1-based cursor and the current colours that later
 * characters and blanks take. Putting a character fills a cell and advances, going through newLine
 * at a row's end, which may scroll the grid; the result tells the caller so.
 */
#include "console/screen_model.h"

#include <algorithm>
#include <stdexcept>

#include "encoding/utf8.h"

namespace slconvert {

bool isControlCharacter(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

char32_t shownCharacter(char32_t c) {
  if (c == U'\t') return U' ';
  if (c != U'\n' && c != U'\r' && isControlCharacter(c)) return U'?';
  return c;
}

void ScreenModel::clear() {
  for (auto& row : cells_) row.fill(blank());
  row_ = 1;
  column_ = 1;
}

void ScreenModel::moveTo(int row, int column) {
  row_ = std::clamp(row, 1, kRows);
  column_ = std::clamp(column, 1, kColumns);
}

void ScreenModel::setColour(int foreground, int background) {
  // Both are checked before either is set, so a throw leaves the old pair.
  if (foreground < 0 || foreground > 15 || background < 0 || background > 15) {
    throw std::logic_error("colour out of range");
  }
  foreground_ = foreground;
  background_ = background;
}

bool ScreenModel::newLine() {
  column_ = 1;
  if (row_ < kRows) {
    ++row_;
    return false;
  }
  // Front to back, so each row is moved up before the next one overwrites it.
  std::move(cells_.begin() + 1, cells_.end(), cells_.begin());
  cells_.back().fill(blank());
  return true;
}

bool ScreenModel::put(char32_t character) {
  if (character == U'\n' || character == U'\r') return newLine();
  cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] =
      Cell{character, foreground_, background_, true};
  if (column_ < kColumns) {
    ++column_;
    return false;
  }
  // A character put at row 25, column 80 scrolls at once: it ends up in row 24, the cursor at row
  // 25, column 1.
  return newLine();
}

bool ScreenModel::rubOut() {
  if (column_ > 1) {
    --column_;
  } else if (row_ > 1) {
    --row_;
    column_ = kColumns;
  } else {
    return false;
  }
  cells_[static_cast<std::size_t>(row_ - 1)][static_cast<std::size_t>(column_ - 1)] =
      Cell{U' ', foreground_, background_, true};
  return true;
}

const ScreenModel::Cell& ScreenModel::cell(int row, int column) const {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) throw std::out_of_range("cell");
  return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

std::string ScreenModel::rowText(int row) const {
  std::u32string chars;
  for (int c = 1; c <= kColumns; ++c) chars += cell(row, c).character;
  while (!chars.empty() && chars.back() == U' ') chars.pop_back();
  return encodeUtf8(chars);
}

}  // namespace slconvert
