// Gives the terminal back as it was found, whatever way the program ends or
// stops: the terminal's settings (raw mode while the converter reads keys)
// and its screen (the alternate screen left). The program's signal handlers
// (signals.h) call its async-signal-safe part: an end or a stop gives the
// terminal back, a noted signal (SIGCONT, SIGWINCH) is passed on to the
// console's read loop through a pipe.
#pragma once

#include <termios.h>

#include <array>
#include <string_view>

namespace slconvert {

// What giving the terminal back writes, which depends on what the console
// shows: nothing on an output that is no terminal, at most a new row after
// plain lines on the user's own screen, kVtLeaveOnSignal while the
// converter has the alternate screen (its full screen, or the plain lines of
// a terminal that became too small for it).
enum class TerminalScreen { kNone, kPlainLines, kAlternateScreen };

// Writes all of bytes to fd, going on after an interruption; what cannot be
// written is lost. Async-signal-safe: write only.
void writeAllBytes(int fd, std::string_view bytes) noexcept;

// While it lives, a terminal on input is in raw mode (no line mode, no echo;
// Ctrl-C and Ctrl-Z still raise their signals); its destructor restores the
// saved terminal settings. Only one may live at a time.
class TerminalGuard {
 public:
  // Takes the terminal on inputFd (when inputTerminal) and notes the output
  // (a terminal or not) that giving it back writes to. Throws RunError 62
  // when the terminal's settings cannot be read or set, or the wake-up pipe
  // cannot be made.
  TerminalGuard(int inputFd, bool inputTerminal, int outputFd, bool outputTerminal);
  ~TerminalGuard();
  TerminalGuard(const TerminalGuard&) = delete;
  TerminalGuard& operator=(const TerminalGuard&) = delete;
  TerminalGuard(TerminalGuard&&) = delete;
  TerminalGuard& operator=(TerminalGuard&&) = delete;

  // Tells what giving the terminal back writes from now on.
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

  // For the signal handlers, each async-signal-safe. giveBackOnSignal gives
  // the terminal back, if a guard holds it, before the process ends (ending)
  // or stops; a signal may come in the middle of a row, so an end after
  // plain lines starts a new row for the shell. noteContinued and
  // noteResized note SIGCONT and SIGWINCH and wake the read loop.
  static void giveBackOnSignal(bool ending) noexcept;
  static void noteContinued() noexcept;
  static void noteResized() noexcept;

 private:
  static void takeRawMode();

  std::array<int, 2> wake_ = {-1, -1};
};

}  // namespace slconvert
