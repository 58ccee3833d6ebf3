// The console of a real run: the user's terminal, or plain streams when the
// converter is scripted.
//
// On a terminal that takes escape sequences (TERM set and not "dumb") and
// has at least 80 columns and 24 rows, the converter draws its 80x25 screen
// on the terminal's alternate screen with ANSI escape sequences
// (VtScreenWriter) and gives the user's own screen back at the end. Any other
// output gets plain lines (PlainLineWriter); a terminal that is too small is
// told so on the first line. The size is read again whenever the terminal
// says it changed (SIGWINCH), and the screen drawn again from the console's
// model of it (ScreenModel), also after Ctrl-Z and fg. A terminal that
// becomes too small while the full screen is shown gets the plain lines on
// the alternate screen, so that the user's own screen is given back at the
// end as it was, whatever sizes the terminal had meanwhile. With NO_COLOR
// set (and not empty) no colour is ever set: the terminal's own colours
// stay.
//
// Input from a terminal is read in raw mode, so that keys arrive one by one
// and the converter echoes typed lines itself. Without a terminal on input,
// each line read is one answer and each key read takes one line and uses its
// first character (an empty line is Enter), as PlainInput reads a plain
// stream on every platform. Either way a line is kept as its bytes came, and
// input is read through a fixed buffer, so that no line, however long, costs
// more memory than the characters a line may hold.
//
// Diagnostics lines go to standard error: the one of a failure that ends the
// run after the user's screen is given back, the one of a restart of the
// dialog at once where the output is no terminal.
//
// Everything printed is written out at once, so the screen is always up to
// date when a long file operation starts, a key is awaited or a signal ends
// the run.
#pragma once

#include <unistd.h>

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/plain_line_writer.h"
#include "console/screen_console.h"
#include "console/screen_model.h"
#include "console/terminal_guard.h"
#include "console/vt_screen_writer.h"

namespace slconvert {

class TerminalConsole final : public ScreenConsole {
 public:
  // The first line on a terminal too small for the 80x25 screen.
  static constexpr std::string_view kSmallTerminalNotice =
      "The terminal is smaller than 80x24: plain output.";

  // Talks through the given descriptors; each side is a terminal or a plain
  // stream as isatty tells. terminalType is the value of TERM (nullptr when
  // it is not set): unset, empty or "dumb" means plain lines on a terminal.
  // Diagnostics lines are written to errorFd. colours false sets none.
  TerminalConsole(int inputFd, int outputFd, const char* terminalType, int errorFd = STDERR_FILENO,
                  bool colours = true);
  // The program's own terminal: standard input, output and error, the
  // terminal type from the environment's TERM, colours unless NO_COLOR
  // says none.
  TerminalConsole();
  // The console's ending (ScreenConsole), then the terminal given back.
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;
  TerminalConsole(TerminalConsole&&) = delete;
  TerminalConsole& operator=(TerminalConsole&&) = delete;

  bool inputIsTerminal() const { return inputTerminal_; }
  bool outputIsTerminal() const { return outputTerminal_; }
  // True while the 80x25 screen is drawn with escape sequences, false while
  // the output is plain lines.
  bool fullScreen() const { return fullScreen_; }

  // Writes out everything collected so far (after drawing the screen again
  // when a signal asked for it). Throws RunError 62 when the output cannot
  // be written.
  void flush() override;

 private:
  ScreenWriter& writer() override;
  // Whether the terminal can show the full screen now, and sets the VT
  // writer's height.
  bool fullScreenFits();
  // Acts on what the signals noted: raw mode again after fg, and the screen
  // drawn again (or switched between full screen and plain lines).
  void catchUp();
  // Shows the plain lines on the alternate screen, from its top: the
  // notice, then the screen's rows up to the cursor.
  void plainLinesOnTheAlternateScreen();

  // Input bytes: the next one, waiting at most timeoutMs (forever when
  // negative); nothing when the wait ran out or the input ended.
  std::optional<unsigned char> nextByte(int timeoutMs);
  // Puts a byte taken too far back in front of the input; the last one put
  // back is read first.
  void unread(unsigned char byte) { unread_.push_back(static_cast<char>(byte)); }
  // Reads what input there is into buffer, once input is there within
  // timeoutMs (forever when negative); 0 when the wait ran out or the input
  // ended.
  std::size_t readInput(std::span<char> buffer, int timeoutMs);
  // Reads the next chunk of a terminal's input into the buffer, as
  // readInput; false when nothing came.
  bool fillInput(int timeoutMs);
  bool waitForInput(int timeoutMs);
  unsigned char nextByteOrEnd();
  // A typed character: its code and the bytes it was typed with.
  struct TypedCharacter {
    char32_t code;
    std::string bytes;
  };
  TypedCharacter decodeCharacter(unsigned char lead);
  void skipEscapeSequence();

  bool typedInput() const override { return inputTerminal_; }
  bool screenOutput() const override { return outputTerminal_; }
  LineKey nextLineKey() override;
  bool typedInputWaiting() override { return !unread_.empty() || chunkAt_ < chunkEnd_; }
  std::optional<char32_t> nextTypedKey() override;
  void dropTypeAhead() override;
  // The full screen shows a lasting line at once, and again on the user's
  // own screen once it is back; plain lines show it once.
  bool showsLastingLinesAtOnce() const override { return true; }
  void giveBackScreen(std::span<const std::string> lastingLines) override;
  void writeDiagnostics(std::string_view line) override;

  int inputFd_;
  int outputFd_;
  int errorFd_;
  bool inputTerminal_;
  bool outputTerminal_;
  bool escapes_;
  TerminalGuard guard_;
  std::string out_;
  VtScreenWriter vt_;
  PlainLineWriter plain_;
  bool fullScreen_ = false;
  // True while the terminal shows the alternate screen the console took.
  bool alternate_ = false;
  // Set once the ending has given the user's screen back.
  bool givenBack_ = false;
  // A terminal's input read but not yet taken: chunk_ from chunkAt_ to
  // chunkEnd_, after the bytes put back (last first).
  std::array<char, 4096> chunk_{};
  std::size_t chunkAt_ = 0;
  std::size_t chunkEnd_ = 0;
  std::string unread_;
  bool inputEnded_ = false;
};

}  // namespace slconvert
