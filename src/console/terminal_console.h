// The console of a real run: the user's terminal, or plain streams when the
// converter is scripted.
//
// On a terminal, output uses ANSI escape sequences and input is read in raw
// mode, so that keys arrive one by one and the converter echoes typed lines
// itself. The converter keeps its own model of the 80-column cursor
// (ScreenCursor), so wrapping and row placement look the same in any terminal
// of at least 80x25.
//
// Without a terminal on input, each line read is one answer and each key read
// takes one line and uses its first character (an empty line is Enter).
// Without a terminal on output, no escape sequences are written: clearing the
// screen and moving the cursor become plain line breaks (a column move pads
// with spaces) and colours are dropped.
#pragma once

#include <termios.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/screen_cursor.h"

namespace slconvert {

// Gives the terminal back as it was found, whatever way the program ends.
//
// While it lives, a terminal on input is in raw mode (no line mode, no echo;
// Ctrl-C still raises SIGINT). Its destructor restores the saved terminal
// settings and, on a terminal output, resets the colours and the scroll region
// and shows the cursor. SIGINT, SIGTERM, SIGHUP and SIGQUIT are caught the
// whole time (unless the program was started with them ignored): the handler
// does the same restoring with async-signal-safe calls only and ends the
// process at once with status 128 + the signal's number (130 for Ctrl-C).
// SIGPIPE is ignored, so a closed output is a failed write. Only one may live
// at a time.
class TerminalGuard {
 public:
  TerminalGuard(int inputFd, bool inputTerminal, int outputFd, bool outputTerminal);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;
  TerminalGuard(TerminalGuard&&) = delete;
  TerminalGuard& operator=(TerminalGuard&&) = delete;

 private:
  static constexpr std::array<int, 4> kCaughtSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  void restoreHandlers();

  std::array<struct sigaction, kCaughtSignals.size()> previous_{};
  struct sigaction previousPipe_ {};
};

class TerminalConsole final : public Console {
 public:
  // The longest line readLine takes on a terminal, in characters; further
  // typed characters are ignored.
  static constexpr std::size_t kLongestLine = 255;

  // Talks through the given descriptors; each side is a terminal or a plain
  // stream as isatty tells.
  explicit TerminalConsole(int inputFd = STDIN_FILENO, int outputFd = STDOUT_FILENO);
  // Writes out what is still collected, then restores the terminal.
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;
  TerminalConsole(TerminalConsole&&) = delete;
  TerminalConsole& operator=(TerminalConsole&&) = delete;

  bool inputIsTerminal() const { return inputTerminal_; }
  bool outputIsTerminal() const { return outputTerminal_; }

  void clearScreen() override;
  void moveCursor(int row, int column) override;
  void setColour(int foreground, int background) override;
  void print(std::string_view text) override;
  std::string readLine() override;
  char32_t readKey() override;
  void waitForKey() override;

  // Writes out everything collected so far. Throws RunError 62 when the
  // output cannot be written.
  void flush();

 private:
  void emitNewLine();
  void emitCursorPosition(int row, int column);
  void putCharacter(char32_t character);
  void eraseLastCharacter();
  void collected();

  // Input bytes: the next one, waiting at most timeoutMs (forever when
  // negative); nothing when the wait ran out or the input ended.
  std::optional<unsigned char> nextByte(int timeoutMs);
  unsigned char nextByteOrEnd();
  char32_t decodeCharacter(unsigned char lead);
  char32_t nextKey();
  void skipEscapeSequence();
  std::string readPlainLine();

  int inputFd_;
  int outputFd_;
  bool inputTerminal_;
  bool outputTerminal_;
  TerminalGuard guard_;
  ScreenCursor cursor_{kRows, kColumns};
  std::string out_;
  std::chrono::steady_clock::time_point lastFlush_;
  std::deque<unsigned char> in_;
  bool inputEnded_ = false;
};

}  // namespace slconvert
