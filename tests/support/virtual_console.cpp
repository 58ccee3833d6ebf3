/*
 * Printed text goes two ways: whole into the transcript and character by character into the screen
 * model, which keeps cells, colours and cursor. The readers check that the front of the input
 * queue is of the kind asked for before they remove it, so a misordered script fails with
 * std::logic_error and keeps its input. readLine echoes through print, and waitForKey reads
 * through readKey.
 */
#include "support/virtual_console.h"

#include <stdexcept>

#include "base/run_error.h"
#include "encoding/utf8.h"

namespace slconvert {

VirtualConsole::VirtualConsole() {
  // This first clear is then forgotten, so that a test starts with a count of 0 and no form feed.
  clearScreen();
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
  screen_.clear();
  transcript_ += '\f';
  ++clears_;
}

void VirtualConsole::moveCursor(int row, int column) {
  screen_.moveTo(row, column);
}

void VirtualConsole::setColour(int foreground, int background) {
  screen_.setColour(foreground, background);
}

void VirtualConsole::print(std::string_view text) {
  transcript_ += text;
  for (char32_t c : decodeUtf8(text)) screen_.put(c);
}

void VirtualConsole::printLastingLine(std::string_view text) {
  printLine(text);
  lasting_.emplace_back(text);
}

std::string VirtualConsole::readLine() {
  if (input_.empty()) throw endOfInput();
  const std::string* line = std::get_if<std::string>(&input_.front());
  if (line == nullptr) throw std::logic_error("script holds a key where a line is read");
  std::string typed = line->substr(0, utf8PrefixLength(*line, kLongestLine));
  input_.pop_front();
  print(typed);
  print("\n");
  return typed;
}

char32_t VirtualConsole::readKey() {
  if (input_.empty()) throw endOfInput();
  const char32_t* key = std::get_if<char32_t>(&input_.front());
  if (key == nullptr) throw std::logic_error("script holds a line where a key is read");
  const char32_t pressed = *key;
  input_.pop_front();
  return pressed;
}

bool VirtualConsole::waitForKey() {
  // Counted before the input is looked at, so a wait after the script's end counts too.
  ++keyWaits_;
  if (input_.empty()) return false;
  readKey();
  return true;
}

void VirtualConsole::printDiagnosticsLine(std::string_view line, Diagnostics about) {
  diagnostics_.push_back({std::string(line), about});
}

}  // namespace slconvert
