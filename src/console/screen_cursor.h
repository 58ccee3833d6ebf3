// The converter's own model of the cursor on an 80-column screen, shared by
// every console so that wrapping and row placement are the same everywhere.
#pragma once

namespace slconvert {

class ScreenCursor {
 public:
  explicit ScreenCursor(int rows, int columns = 80) : rows_(rows), columns_(columns) {}

  int row() const { return row_; }
  int column() const { return column_; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // Places the cursor, keeping it on the screen.
  void moveTo(int row, int column);

  // One character was put at the cursor: advance, wrapping after the last
  // column. Returns true when the move went below the bottom row, so the
  // screen has scrolled up by one row.
  bool advance();

  // A line end: column 1 of the next row. Returns true when the screen
  // scrolled up by one row.
  bool newLine();

 private:
  int rows_;
  int columns_;
  int row_ = 1;
  int column_ = 1;
};

}  // namespace slconvert
