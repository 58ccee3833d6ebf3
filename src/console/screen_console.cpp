#include "console/screen_console.h"

#include "base/run_error.h"
#include "encoding/utf8.h"

namespace slconvert {

void ScreenConsole::clearScreen() {
  const ScreenPlace from = cursor();
  screen_.clear();
  writer().cleared(from);
}

void ScreenConsole::moveCursor(int row, int column) {
  const ScreenPlace from = cursor();
  screen_.moveTo(row, column);
  writer().moved(from);
}

void ScreenConsole::setColour(int foreground, int background) {
  screen_.setColour(foreground, background);
  writer().colourSet();
}

void ScreenConsole::putCharacter(char32_t character) {
  character = shownCharacter(character);
  const ScreenPlace from = cursor();
  const bool scrolled = screen_.put(character);
  writer().put(character, from, scrolled);
}

void ScreenConsole::print(std::string_view text) {
  for (const char32_t c : decodeUtf8(text)) putCharacter(c);
  flush();
}

void ScreenConsole::eraseLastCharacter() {
  const ScreenPlace from = cursor();
  if (screen_.rubOut()) writer().rubbedOut(from);
}

char32_t ScreenConsole::readKey() {
  flush();
  const std::optional<char32_t> key = nextKey();
  if (!key) throw endOfInput();
  return *key;
}

}  // namespace slconvert
