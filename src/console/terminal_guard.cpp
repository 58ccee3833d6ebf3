#include "console/terminal_guard.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <string>

#include "base/posix_message.h"
#include "base/run_error.h"
#include "console/vt_screen_writer.h"

namespace slconvert {

namespace {

// What the signal handlers need to give the terminal back. Written only
// while every signal is blocked (SignalsHeld); read by the handlers.
struct TerminalRestore {
  bool restoreSettings = false;
  int inputFd = -1;
  termios saved{};
  bool outputTerminal = false;
  int outputFd = -1;
  int wakeFd = -1;
};

TerminalRestore gRestore;
bool gGuardInPlace = false;
// Set while raw mode and the screen are the program's; cleared when a stop
// gave them back, or when no guard holds the terminal.
volatile std::sig_atomic_t gTaken = 0;
volatile std::sig_atomic_t gScreen = static_cast<int>(TerminalScreen::kNone);
volatile std::sig_atomic_t gContinued = 0;
volatile std::sig_atomic_t gResized = 0;

// Blocks every signal while it lives, so that the handlers never read what
// is being changed.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  SignalsHeld(SignalsHeld&&) = delete;
  SignalsHeld& operator=(SignalsHeld&&) = delete;

 private:
  sigset_t before_{};
};

void wakeReadLoop() {
  if (gRestore.wakeFd < 0) return;
  const char note = 1;
  // A full pipe already holds a wake-up, so a failed write loses none.
  if (::write(gRestore.wakeFd, &note, 1) < 0) return;
}

void closeBoth(std::array<int, 2>& fds) {
  for (int& fd : fds) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
}

}  // namespace

void writeAllBytes(int fd, std::string_view bytes) noexcept {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      return;
    }
    done += static_cast<std::size_t>(n);
  }
}

TerminalGuard::TerminalGuard(int inputFd, bool inputTerminal, int outputFd, bool outputTerminal) {
  if (gGuardInPlace) throw std::logic_error("the terminal is already guarded");
  if (pipe2(wake_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    throw RunError(errorcode::kConsoleFailure, "terminal", posixMessage(errno));
  }
  {
    const SignalsHeld held;
    gRestore = TerminalRestore{};
    gRestore.outputTerminal = outputTerminal;
    gRestore.outputFd = outputFd;
    if (inputTerminal) {
      if (tcgetattr(inputFd, &gRestore.saved) != 0) {
        const int error = errno;
        gRestore = TerminalRestore{};
        closeBoth(wake_);
        throw RunError(errorcode::kConsoleFailure, "terminal", posixMessage(error));
      }
      gRestore.inputFd = inputFd;
      gRestore.restoreSettings = true;
    }
    gRestore.wakeFd = wake_[1];
    gScreen = static_cast<int>(TerminalScreen::kNone);
    gContinued = 0;
    gResized = 0;
    gTaken = 1;
  }
  if (inputTerminal) {
    try {
      takeRawMode();
    } catch (...) {
      {
        const SignalsHeld held;
        gTaken = 0;
        gRestore = TerminalRestore{};
      }
      closeBoth(wake_);
      throw;
    }
  }
  gGuardInPlace = true;
}

TerminalGuard::~TerminalGuard() {
  {
    const SignalsHeld held;
    if (gRestore.restoreSettings) tcsetattr(gRestore.inputFd, TCSANOW, &gRestore.saved);
    gTaken = 0;
    gScreen = static_cast<int>(TerminalScreen::kNone);
    gRestore = TerminalRestore{};
  }
  closeBoth(wake_);
  gGuardInPlace = false;
}

void TerminalGuard::takeRawMode() {
  // Raw mode: no break signal, CR stays CR, no parity check, all 8 bits,
  // no Ctrl-S/Ctrl-Q flow control; 8-bit characters; no line mode, no
  // echo, no Ctrl-V literal key. ISIG on, so Ctrl-C raises SIGINT and
  // Ctrl-Z SIGTSTP. A read returns as soon as one byte is there.
  termios raw = gRestore.saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  raw.c_cflag |= CS8;
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
  raw.c_lflag |= ISIG;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (tcsetattr(gRestore.inputFd, TCSANOW, &raw) != 0) {
    throw RunError(errorcode::kConsoleFailure, "terminal", posixMessage(errno));
  }
}

void TerminalGuard::setScreen(TerminalScreen screen) {
  gScreen = static_cast<int>(screen);
}

void TerminalGuard::drainWakeUps() {
  std::array<char, 64> drained{};
  while (::read(wake_[0], drained.data(), drained.size()) > 0) {
  }
}

TerminalGuard::Notes TerminalGuard::takeNotes() {
  Notes notes;
  if (gContinued != 0) {
    gContinued = 0;
    notes.continued = true;
  }
  if (gResized != 0) {
    gResized = 0;
    notes.resized = true;
  }
  return notes;
}

bool TerminalGuard::takeBack() {
  const bool given = gTaken == 0;
  if (gRestore.restoreSettings) {
    // A job continued in the background waits for the foreground before it
    // takes the terminal (the default action of SIGTTOU stops it).
    if (tcgetpgrp(gRestore.inputFd) != getpgrp()) static_cast<void>(raise(SIGTTOU));
    if (given) {
      // The settings to give back at the end are the terminal's as the
      // shell hands it over now.
      const SignalsHeld held;
      tcgetattr(gRestore.inputFd, &gRestore.saved);
    }
    takeRawMode();
  }
  gTaken = 1;
  return given;
}

void TerminalGuard::giveBackOnSignal(bool ending) noexcept {
  if (gTaken == 0) return;
  if (gRestore.restoreSettings) tcsetattr(gRestore.inputFd, TCSANOW, &gRestore.saved);
  if (gRestore.outputTerminal) {
    if (gScreen == static_cast<int>(TerminalScreen::kAlternateScreen)) {
      writeAllBytes(gRestore.outputFd, kVtLeaveOnSignal);
    } else if (gScreen == static_cast<int>(TerminalScreen::kPlainLines) && ending) {
      writeAllBytes(gRestore.outputFd, "\r\n");
    }
  }
  gTaken = 0;
}

void TerminalGuard::noteContinued() noexcept {
  gContinued = 1;
  wakeReadLoop();
}

void TerminalGuard::noteResized() noexcept {
  gResized = 1;
  wakeReadLoop();
}

}  // namespace slconvert
