// The screen side of a real console: the console's model of its 80x25
// screen (ScreenModel) and the writer that shows each change of it on the
// console's output. Every screen operation changes the model first, then
// tells the writer; print writes everything out at once. The terminal
// console and the Windows console are both one, each with its own writers,
// output and input.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/input_line.h"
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
  // Writes out what is collected, then reads a line: from a plain input
  // the next line, printed as it was read; a typed one key by key, its
  // editing drawn where the output is a terminal or console, and printed
  // whole once it ends where the output is none.
  std::string readLine() override;
  // Writes out what is collected, then waits for the next key. Throws
  // RunError 62 when the input has ended.
  char32_t readKey() override;
  // Where the input is typed, keys typed before the wait began are dropped,
  // so that a key pressed while the conversion ran cannot pass a screen
  // unseen.
  bool waitForKey() override;

  // Writes out everything collected so far. Throws RunError 62 when the
  // output cannot be written.
  virtual void flush() = 0;

 protected:
  // plainSource reads the input where it is no terminal or console: a
  // plain stream, of which each line is one answer and each key takes one
  // line (PlainInput).
  explicit ScreenConsole(PlainInput::Source plainSource);

  // The writer that shows the model's changes on the output as it is now.
  virtual ScreenWriter& writer() = 0;
  // Whether the input is typed at a terminal or console, key by key, rather
  // than read from a plain stream.
  virtual bool typedInput() const = 0;
  // Whether the output is a terminal or console, which shows a typed line
  // as it is edited.
  virtual bool screenOutput() const = 0;
  // Reads a typed line up to Enter and returns its bytes, drawing its
  // editing where the output is a terminal or console. Throws RunError 62
  // when the input has ended.
  virtual std::string readTypedLine() = 0;
  // The next typed key; nothing when the input has ended.
  virtual std::optional<char32_t> nextTypedKey() = 0;
  // Drops the keys typed so far and not yet read.
  virtual void dropTypeAhead() = 0;

  ScreenPlace cursor() const { return {screen_.cursorRow(), screen_.cursorColumn()}; }
  // Puts one character at the cursor, as a screen shows it.
  void putCharacter(char32_t character);
  // Rubs out the character before the cursor (a typed one).
  void eraseLastCharacter();

  ScreenModel screen_;

 private:
  // The next key, typed or from the plain stream; nothing when the input
  // has ended.
  std::optional<char32_t> nextKey();

  PlainInput plainInput_;
};

}  // namespace slconvert
