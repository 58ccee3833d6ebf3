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
// model of it (ScreenModel), also after Ctrl-Z and fg.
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

#include <termios.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/plain_line_writer.h"
#include "console/screen_console.h"
#include "console/screen_model.h"
#include "console/vt_screen_writer.h"

namespace slconvert {

// What giving the terminal back writes, which depends on what the console
// draws: nothing on an output that is no terminal, at most a new row after
// plain lines, kVtLeave after the full screen.
enum class TerminalScreen { kNone, kPlainLines, kFullScreen };

// Gives the terminal back as it was found, whatever way the program ends or
// stops.
//
// While it lives, a terminal on input is in raw mode (no line mode, no echo;
// Ctrl-C and Ctrl-Z still raise their signals). Its destructor restores the
// saved terminal settings. SIGINT, SIGTERM, SIGHUP and SIGQUIT are caught the
// whole time (unless the program was started with them ignored): the handler
// gives the terminal back with async-signal-safe calls only and ends the
// process at once with status 128 + the signal's number (130 for Ctrl-C).
// SIGTSTP, SIGTTIN and SIGTTOU (Ctrl-Z, a background job touching the
// terminal) give it back the same way and stop the process; when it goes on
// (SIGCONT), and when the terminal's size changes (SIGWINCH), the handler
// only notes it and wakes the console's read loop through a pipe. SIGPIPE is
// ignored, so a closed output is a failed write. Only one may live at a time.
class TerminalGuard {
 public:
  TerminalGuard(int inputFd, bool inputTerminal, int outputFd, bool outputTerminal);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;
  TerminalGuard(TerminalGuard&&) = delete;
  TerminalGuard& operator=(TerminalGuard&&) = delete;

  // Tells what a signal writes when it gives the terminal back.
  static void setScreen(TerminalScreen screen);

  // Becomes readable when a signal noted something; drainWakeUps empties
  // it.
  int wakeDescriptor() const { return wake_[0]; }
  void drainWakeUps();
  struct Notes {
    bool continued = false;
    bool resized = false;
  };
  // What the signals noted since the last call, cleared. Makes no system
  // call.
  static Notes takeNotes();

  // After the process went on: waits to be in the terminal's foreground
  // (stopping again until then), then takes raw mode again; the settings to
  // give back are the terminal's as found now. Returns true when a stop had
  // given the terminal back, so the screen must be taken again too.
  static bool takeBack();

 private:
  static constexpr std::array<int, 4> kEndSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  static constexpr std::array<int, 3> kStopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};
  static constexpr std::array<int, 2> kNotedSignals = {SIGCONT, SIGWINCH};
  static void takeRawMode();
  void restoreHandlers();

  std::array<struct sigaction, kEndSignals.size() + kStopSignals.size() + kNotedSignals.size() + 1>
      previous_{};
  std::array<int, 2> wake_ = {-1, -1};
};

class TerminalConsole final : public ScreenConsole {
 public:
  // The first line on a terminal too small for the 80x25 screen.
  static constexpr std::string_view kSmallTerminalNotice =
      "The terminal is smaller than 80x24: plain output.";

  // Talks through the given descriptors; each side is a terminal or a plain
  // stream as isatty tells. terminalType is the value of TERM (nullptr when
  // it is not set): unset, empty or "dumb" means plain lines on a terminal.
  // Diagnostics lines are written to errorFd.
  TerminalConsole(int inputFd, int outputFd, const char* terminalType, int errorFd = STDERR_FILENO);
  // The program's own terminal: standard input, output and error, the
  // terminal type from the environment's TERM.
  TerminalConsole();
  // Writes out what is still collected, gives the terminal back, prints the
  // lasting lines on the user's own screen, then the diagnostics lines of a
  // failure that ended the run on standard error.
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

  void printLastingLine(std::string_view text) override;
  void printDiagnosticsLine(std::string_view line, Diagnostics about) override;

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

  // Input bytes: the next one, waiting at most timeoutMs (forever when
  // negative); nothing when the wait ran out or the input ended.
  std::optional<unsigned char> nextByte(int timeoutMs);
  // Puts a byte taken too far back in front of the input; the last one put
  // back is read first.
  void unread(unsigned char byte) { unread_.push_back(static_cast<char>(byte)); }
  bool inputBuffered() const { return !unread_.empty() || chunkAt_ < chunkEnd_; }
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
  bool typedInput() const override { return inputTerminal_; }
  bool screenOutput() const override { return outputTerminal_; }
  std::string readTypedLine() override;
  std::optional<char32_t> nextTypedKey() override;
  void dropTypeAhead() override;
  void skipEscapeSequence();

  int inputFd_;
  int outputFd_;
  int errorFd_;
  bool inputTerminal_;
  bool outputTerminal_;
  bool escapes_;
  TerminalGuard guard_;
  std::string out_;
  VtScreenWriter vt_{out_, screen_};
  PlainLineWriter plain_;
  bool fullScreen_ = false;
  std::vector<std::string> lasting_;
  // Diagnostics lines of a failure that ends the run, each with its line end.
  std::vector<std::string> diagnostics_;
  // A terminal's input read but not yet taken: chunk_ from chunkAt_ to
  // chunkEnd_, after the bytes put back (last first).
  std::array<char, 4096> chunk_{};
  std::size_t chunkAt_ = 0;
  std::size_t chunkEnd_ = 0;
  std::string unread_;
  bool inputEnded_ = false;
};

}  // namespace slconvert
