// The screen side of a real console: the console's model of its 80x25
// screen (ScreenModel) and the writer that shows each change of it on the
// console's output. Every screen operation changes the model first, then
// tells the writer; print writes everything out at once. The terminal
// console and the Windows console are both one, each with its own writers,
// output and input.
#pragma once

#include <optional>
#include <string_view>

#include "console/console.h"
#include "console/screen_model.h"
#include "console/screen_writer.h"

namespace slconvert {

class ScreenConsole : public Console {
 public:
  void clearScreen() override;
  void moveCursor(int row, int column) override;
  void setColour(int foreground, int background) override;
  // Prints the text (UTF-8; a byte that is no UTF-8 as its Latin-1
  // character) at the cursor, each character as a screen shows it
  // (shownCharacter), and writes it out at once.
  void print(std::string_view text) override;
  // Writes out what is collected, then waits for the next key. Throws
  // RunError 62 when the input has ended.
  char32_t readKey() override;

  // Writes out everything collected so far. Throws RunError 62 when the
  // output cannot be written.
  virtual void flush() = 0;

 protected:
  // The writer that shows the model's changes on the output as it is now.
  virtual ScreenWriter& writer() = 0;
  // The next key; nothing when the input has ended.
  virtual std::optional<char32_t> nextKey() = 0;

  ScreenPlace cursor() const { return {screen_.cursorRow(), screen_.cursorColumn()}; }
  // Puts one character at the cursor, as a screen shows it.
  void putCharacter(char32_t character);
  // Rubs out the character before the cursor (a typed one).
  void eraseLastCharacter();

  ScreenModel screen_;
};

}  // namespace slconvert
