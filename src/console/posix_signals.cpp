// The signal dispositions on Linux: handlers that only make async-signal-safe
// calls (the stop request's atomics, tcsetattr, write, raise, _exit).
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/stop_request.h"
#include "console/signals.h"
#include "console/terminal_guard.h"

namespace slconvert {

namespace {

volatile std::sig_atomic_t gEndSignals = static_cast<int>(EndSignals::kEndAtOnce);

struct NamedSignal {
  int signal;
  const char* name;
};
constexpr std::array<NamedSignal, 4> kEndSignals = {
    {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}}};
constexpr std::array<int, 3> kStopSignals = {SIGTSTP, SIGTTIN, SIGTTOU};
constexpr std::array<int, 2> kNotedSignals = {SIGCONT, SIGWINCH};
constexpr std::array<int, 2> kIgnoredSignals = {SIGPIPE, SIGXFSZ};

// The note an end signal writes: two buffers, the one in force named by
// gNoteIndex, so that the handler never reads one half written.
std::array<std::array<char, kLongestEndNote>, 2> gNotes;
std::array<volatile std::sig_atomic_t, 2> gNoteLengths{};
volatile std::sig_atomic_t gNoteIndex = 0;

void writeNote() noexcept {
  const int index = gNoteIndex;
  const char* note = gNotes[static_cast<std::size_t>(index)].data();
  auto left = static_cast<std::size_t>(gNoteLengths[static_cast<std::size_t>(index)]);
  while (left > 0) {
    const ssize_t put = ::write(STDERR_FILENO, note, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    note += put;
    left -= static_cast<std::size_t>(put);
  }
}

const char* nameOf(int signal) {
  for (const NamedSignal& s : kEndSignals) {
    if (s.signal == signal) return s.name;
  }
  return "a signal";
}

}  // namespace

// An end signal: a stop of the run requested, or the terminal given back and
// the process ended at once with 128 + the signal's number; a second one
// while a stop is requested ends it too.
extern "C" void slconvertEndOnSignal(int signal) {
  const int savedErrno = errno;
  if (gEndSignals == static_cast<int>(EndSignals::kStopTheRun) &&
      requestStop(128 + signal, nameOf(signal))) {
    errno = savedErrno;
    return;
  }
  TerminalGuard::giveBackOnSignal(true);
  writeNote();
  _exit(128 + signal);
}

// A signal that stops the program: the terminal is given back, the signal
// raised again with its default action (the process stops here), and when
// the process goes on, the console's read loop is told so.
extern "C" void slconvertStopOnSignal(int signal) {
  const int savedErrno = errno;
  TerminalGuard::giveBackOnSignal(false);
  struct sigaction stop {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  struct sigaction ours {};
  sigaction(signal, &stop, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  static_cast<void>(raise(signal));
  sigaction(signal, &ours, nullptr);
  TerminalGuard::noteContinued();
  errno = savedErrno;
}

// SIGCONT (also one without a stop before it) and SIGWINCH: noted for the
// read loop, which draws the screen again.
extern "C" void slconvertNoteSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGCONT) {
    TerminalGuard::noteContinued();
  } else {
    TerminalGuard::noteResized();
  }
  errno = savedErrno;
}

namespace {

using Handler = void (*)(int);

// Sets handler for signal; keepIgnored leaves a signal ignored that the
// program was started to ignore.
void handle(int signal, Handler handler, bool keepIgnored) {
  struct sigaction action {};
  action.sa_handler = handler;
  // No handler runs inside another, so none sees what another changes.
  sigfillset(&action.sa_mask);
  // The file calls of a phase go on after a noted signal, a stop, or a
  // stop of the run requested.
  action.sa_flags = SA_RESTART;
  struct sigaction before {};
  sigaction(signal, nullptr, &before);
  if (keepIgnored && before.sa_handler == SIG_IGN) return;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void setEndNote(std::string_view lines) {
  // Written into the buffer not in force, then put in force in one store.
  const std::size_t next = 1 - static_cast<std::size_t>(gNoteIndex);
  const std::size_t length = std::min(lines.size(), kLongestEndNote);
  if (length > 0) std::memcpy(gNotes[next].data(), lines.data(), length);
  gNoteLengths[next] = static_cast<std::sig_atomic_t>(length);
  gNoteIndex = static_cast<std::sig_atomic_t>(next);
}

void installSignalDispositions(EndSignals endSignals) {
  gEndSignals = static_cast<int>(endSignals);
  for (const int s : kIgnoredSignals) handle(s, SIG_IGN, false);
  for (const NamedSignal& s : kEndSignals) handle(s.signal, slconvertEndOnSignal, true);
  for (const int s : kStopSignals) handle(s, slconvertStopOnSignal, true);
  for (const int s : kNotedSignals) handle(s, slconvertNoteSignal, false);
}

}  // namespace slconvert
