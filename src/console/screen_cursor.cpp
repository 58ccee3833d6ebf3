/*
 * Tracks a 1-based position that wraps as soon as a row is full, so the column never passes
 * columns_.
 */
#include "console/screen_cursor.h"

#include <algorithm>

namespace slconvert {

void ScreenCursor::moveTo(int row, int column) {
  row_ = std::clamp(row, 1, rows_);
  column_ = std::clamp(column, 1, columns_);
}

bool ScreenCursor::advance() {
  if (column_ < columns_) {
    ++column_;
    return false;
  }
  return newLine();
}

bool ScreenCursor::newLine() {
  column_ = 1;
  if (row_ < rows_) {
    ++row_;
    return false;
  }
  // The row stays at the bottom; no cells are held here to scroll.
  return true;
}

}  // namespace slconvert
