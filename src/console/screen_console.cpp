#include "console/screen_console.h"

#include <utility>

#include "base/run_error.h"
#include "encoding/utf8.h"

namespace slconvert {

ScreenConsole::ScreenConsole(PlainInput::Source plainSource)
    : plainInput_(std::move(plainSource)) {}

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

std::string ScreenConsole::readLine() {
  flush();
  if (!typedInput()) {
    const std::optional<std::string> line = plainInput_.readLine();
    if (!line) throw endOfInput();
    printLine(*line);
    return *line;
  }
  std::string line = readTypedLine();
  // A plain output gets the finished line, not its editing.
  if (!screenOutput()) print(line);
  print("\n");
  return line;
}

bool ScreenConsole::waitForKey() {
  flush();
  // Keys typed ahead (while the conversion ran) do not answer this wait:
  // the screen it waits on is seen first.
  if (typedInput()) dropTypeAhead();
  return nextKey().has_value();
}

std::optional<char32_t> ScreenConsole::nextKey() {
  if (!typedInput()) return plainInput_.readKey();
  return nextTypedKey();
}

}  // namespace slconvert
