// The screen side of a real console: the console's model of its 80x25
// screen (ScreenModel), the writer that shows each change of it on the
// console's output, the typed-line loop, the lasting lines and the
// diagnostics lines, and the console's ending. Every screen operation
// changes the model first, then tells the writer; print writes everything
// out at once. The terminal console and the Windows console are both one,
// each giving only its own writers, keys and writes.
//
// The ending, in this order: what is collected is written out, the user's
// screen is given back with the lasting lines on it, then the diagnostics
// lines of a failure that ended the run go to standard error (also when the
// output itself has failed). A restart's diagnostics line goes to standard
// error at once, and only where the output is no terminal or console: there
// the user reads it on the restarted dialog's screen.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "console/console.h"
#include "console/input_line.h"
#include "console/screen_model.h"
#include "console/screen_writer.h"

namespace slconvert {

// Whether the screen may show colours, as the environment's NO_COLOR says
// (noColour its value, nullptr when unset): set and not empty means none,
// so that the console leaves the terminal's or console's own colours alone.
bool coloursWanted(const char* noColour);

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
  // Prints the line now where the platform shows it now
  // (showsLastingLinesAtOnce), and keeps it for the ending.
  void printLastingLine(std::string_view text) override;
  void printDiagnosticsLine(std::string_view line, Diagnostics about) override;

  // Writes out everything collected so far. Throws RunError 62 when the
  // output cannot be written.
  virtual void flush() = 0;

 protected:
  // plainSource reads the input where it is no terminal or console: a
  // plain stream, of which each line is one answer and each key takes one
  // line (PlainInput).
  explicit ScreenConsole(PlainInput::Source plainSource);

  // The console's ending (see above); each platform's destructor calls it
  // first. Never throws.
  void end() noexcept;

  // The writer that shows the model's changes on the output as it is now.
  virtual ScreenWriter& writer() = 0;
  // Whether the input is typed at a terminal or console, key by key, rather
  // than read from a plain stream.
  virtual bool typedInput() const = 0;
  // Whether the output is a terminal or console, which shows a typed line
  // as it is edited.
  virtual bool screenOutput() const = 0;

  // A key of a typed line, as the platform decodes it.
  struct LineKey {
    enum class Kind {
      kEnter,       // ends the line
      kRubOut,      // Backspace: removes the last character
      kEndOfInput,  // ends the input, on an empty line only
      kCharacter,   // typed: code, and the bytes it was typed with
      kIgnored,     // anything else (an arrow key, a control key)
    };
    // Not explicit: a key without a character is written as its kind alone.
    LineKey(Kind kind, char32_t code = 0, std::string bytes = {})
        : kind(kind), code(code), bytes(std::move(bytes)) {}
    Kind kind;
    char32_t code;
    std::string bytes;
  };
  // The next key of a typed line, waiting for it. Throws RunError 62 when
  // the input has ended.
  virtual LineKey nextLineKey() = 0;
  // Whether more typed input is there already, so that the echo of a burst
  // of keys is written out once.
  virtual bool typedInputWaiting() = 0;
  // The next typed key; nothing when the input has ended.
  virtual std::optional<char32_t> nextTypedKey() = 0;
  // Drops the keys typed so far and not yet read.
  virtual void dropTypeAhead() = 0;

  // Whether a lasting line is printed on the screen as it comes; otherwise
  // only once the screen is given back.
  virtual bool showsLastingLinesAtOnce() const = 0;
  // Gives the user's screen back and writes the lasting lines on it where
  // the screen given back does not show them already. May throw RunError 62.
  virtual void giveBackScreen(std::span<const std::string> lastingLines) = 0;
  // Writes a diagnostics line, with the platform's line end, on standard
  // error; what cannot be written is lost.
  virtual void writeDiagnostics(std::string_view line) = 0;

  ScreenPlace cursor() const { return {screen_.cursorRow(), screen_.cursorColumn()}; }
  // Puts one character at the cursor, as a screen shows it.
  void putCharacter(char32_t character);
  // Rubs out the character before the cursor (a typed one).
  void eraseLastCharacter();

  ScreenModel screen_;

 private:
  // A typed line up to Enter, its editing drawn where the output is a
  // terminal or console.
  std::string readTypedLine();
  // The next key, typed or from the plain stream; nothing when the input
  // has ended.
  std::optional<char32_t> nextKey();

  PlainInput plainInput_;
  std::vector<std::string> lasting_;
  // Diagnostics lines of a failure that ends the run.
  std::vector<std::string> diagnostics_;
};

}  // namespace slconvert
