#include "console/plain_line_writer.h"

#include "encoding/utf8.h"

namespace slconvert {

void PlainLineWriter::line(std::string_view text) {
  out_ += text;
  out_ += lineEnd_;
}

void PlainLineWriter::reprint(int fromRow) {
  const int cursorRow = screen_.cursorRow();
  int row = fromRow;
  while (row < cursorRow && screen_.rowText(row).empty()) ++row;
  for (; row < cursorRow; ++row) line(screen_.rowText(row));
  std::u32string start;
  for (int column = 1; column < screen_.cursorColumn(); ++column) {
    start += screen_.cell(cursorRow, column).character;
  }
  out_ += encodeUtf8(start);
}

void PlainLineWriter::cleared(ScreenPlace from) {
  if (from.column != 1) out_ += lineEnd_;
}

void PlainLineWriter::moved(ScreenPlace from) {
  // A plain output cannot go back: the same row further right is reached
  // with spaces, any other place on a new line.
  int pad = screen_.cursorColumn() - from.column;
  if (screen_.cursorRow() != from.row || pad < 0) {
    if (from.column != 1) out_ += lineEnd_;
    pad = screen_.cursorColumn() - 1;
  }
  out_.append(static_cast<std::size_t>(pad), ' ');
}

void PlainLineWriter::put(char32_t character, ScreenPlace from, bool /*scrolled*/) {
  if (character == U'\n' || character == U'\r') {
    out_ += lineEnd_;
    return;
  }
  out_ += encodeUtf8(std::u32string_view(&character, 1));
  if (from.column == ScreenModel::kColumns) out_ += lineEnd_;
}

void PlainLineWriter::rubbedOut(ScreenPlace from) {
  // A typed character on the same output row is rubbed out with backspace;
  // one before the row's start stays visible, as a terminal cannot go up.
  if (from.column > 1) out_ += "\b \b";
}

}  // namespace slconvert
