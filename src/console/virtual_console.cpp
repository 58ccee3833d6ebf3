/*
 * Simulates a text screen in memory and answers reads from a queue of scripted lines and keys.
 * Printed text goes raw into a transcript and, decoded, into a grid of coloured cells that scrolls
 * when the cursor passes the bottom. Input must be queued in the order it will be read, since each
 * read takes the front entry and throws if its kind differs.
 */
#include "console/virtual_console.h"

#include <stdexcept>

#include "base/run_error.h"
#include "encoding/utf8.h"

namespace slconvert {

VirtualConsole::VirtualConsole() {
  clearScreen();
  // clearScreen has just counted a clear and logged a form feed; both are undone so that a new
  // console starts with no history.
  clears_ = 0;
  transcript_.clear();
}

void VirtualConsole::typeLine(std::string_view line) {
  input_.emplace_back(std::string(line));
}

void VirtualConsole::pressKey(char32_t key) {
  input_.emplace_back(key);
}

void VirtualConsole::clearScreen() {
  for (auto& row : cells_) row.fill(Cell{U' ', foreground_, background_});
  cursor_.moveTo(1, 1);
  transcript_ += '\f';
  ++clears_;
}

void VirtualConsole::moveCursor(int row, int column) {
  cursor_.moveTo(row, column);
}

void VirtualConsole::setColour(int foreground, int background) {
  if (foreground < 0 || foreground > 15 || background < 0 || background > 15) {
    throw std::logic_error("colour out of range");
  }
  foreground_ = foreground;
  background_ = background;
}

void VirtualConsole::scrollUp() {
  // Ascending order matters: each row is copied up before the next step overwrites it.
  for (int r = 1; r < kRows; ++r)
    cells_[static_cast<std::size_t>(r - 1)] = cells_[static_cast<std::size_t>(r)];
  cells_[kRows - 1].fill(Cell{U' ', foreground_, background_});
}

void VirtualConsole::put(char32_t character) {
  if (character == U'\n' || character == U'\r') {
    if (cursor_.newLine()) scrollUp();
    return;
  }
  cells_[static_cast<std::size_t>(cursor_.row() - 1)]
        [static_cast<std::size_t>(cursor_.column() - 1)] =
            Cell{character, foreground_, background_};
  // The cell is stored before the cursor moves, so a scroll carries the new character up with its
  // row.
  if (cursor_.advance()) scrollUp();
}

void VirtualConsole::print(std::string_view text) {
  transcript_ += text;
  for (char32_t c : decodeUtf8(text)) put(c);
}

std::string VirtualConsole::readLine() {
  if (input_.empty())
    throw RunError(errorcode::kConsoleFailure, "console input", "end of scripted input");
  const std::string* line = std::get_if<std::string>(&input_.front());
  if (line == nullptr) throw std::logic_error("script holds a key where a line is read");
  // Copied before pop_front, which destroys the string that line points to.
  std::string typed = *line;
  input_.pop_front();
  print(typed);
  print("\n");
  return typed;
}

char32_t VirtualConsole::readKey() {
  if (input_.empty())
    throw RunError(errorcode::kConsoleFailure, "console input", "end of scripted input");
  const char32_t* key = std::get_if<char32_t>(&input_.front());
  if (key == nullptr) throw std::logic_error("script holds a line where a key is read");
  const char32_t pressed = *key;
  input_.pop_front();
  return pressed;
}

void VirtualConsole::waitForKey() {
  // Counted before the read, so a wait that fails on an empty script still counts.
  ++keyWaits_;
  readKey();
}

const VirtualConsole::Cell& VirtualConsole::cell(int row, int column) const {
  if (row < 1 || row > kRows || column < 1 || column > kColumns) throw std::out_of_range("cell");
  return cells_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

std::string VirtualConsole::rowText(int row) const {
  std::u32string chars;
  for (int c = 1; c <= kColumns; ++c) chars += cell(row, c).character;
  while (!chars.empty() && chars.back() == U' ') chars.pop_back();
  return encodeUtf8(chars);
}

}  // namespace slconvert
