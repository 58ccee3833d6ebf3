// The terminal console: raw input, signals, the output written out at once
// through the VT writer or the plain-line writer.

#include "console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>

#include "base/run_error.h"
#include "console/input_line.h"
#include "console/standard_error.h"
#include "encoding/utf8.h"

namespace slconvert {

namespace {

// What the signal handlers need to give the terminal back. Written only
// while no handler is installed or every handled signal is blocked; read by
// the handlers.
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
// gave them back.
volatile std::sig_atomic_t gTaken = 0;
volatile std::sig_atomic_t gScreen = static_cast<int>(TerminalScreen::kNone);
volatile std::sig_atomic_t gContinued = 0;
volatile std::sig_atomic_t gResized = 0;

std::string systemMessage(int error) {
  return std::system_category().message(error);
}

// Async-signal-safe: write only.
void writeAll(int fd, std::string_view bytes) {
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

// Async-signal-safe: tcsetattr and write only. A signal may come in the
// middle of a row: after plain lines, an end starts a new row for the shell.
void giveBackTerminal(bool ending) {
  if (gTaken == 0) return;
  if (gRestore.restoreSettings) tcsetattr(gRestore.inputFd, TCSANOW, &gRestore.saved);
  if (gRestore.outputTerminal) {
    if (gScreen == static_cast<int>(TerminalScreen::kFullScreen)) {
      writeAll(gRestore.outputFd, kVtLeaveOnSignal);
    } else if (gScreen == static_cast<int>(TerminalScreen::kPlainLines) && ending) {
      writeAll(gRestore.outputFd, "\r\n");
    }
  }
  gTaken = 0;
}

void wakeReadLoop() {
  if (gRestore.wakeFd < 0) return;
  const char note = 1;
  // A full pipe already holds a wake-up, so a failed write loses none.
  if (::write(gRestore.wakeFd, &note, 1) < 0) return;
}

}  // namespace

// A signal that ends the program: the terminal is given back, then the
// process ends at once with 128 + the signal's number.
extern "C" void slconvertEndOnSignal(int signal) {
  giveBackTerminal(true);
  _exit(128 + signal);
}

// A signal that stops the program: the terminal is given back, the signal
// raised again with its default action (the process stops here), and when
// the process goes on, the console's read loop is told so.
extern "C" void slconvertStopOnSignal(int signal) {
  const int savedErrno = errno;
  giveBackTerminal(false);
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
  gContinued = 1;
  wakeReadLoop();
  errno = savedErrno;
}

// SIGCONT (also one without a stop before it) and SIGWINCH: noted for the
// read loop, which draws the screen again.
extern "C" void slconvertNoteSignal(int signal) {
  const int savedErrno = errno;
  if (signal == SIGCONT) {
    gContinued = 1;
  } else {
    gResized = 1;
  }
  wakeReadLoop();
  errno = savedErrno;
}

namespace {

using Handler = void (*)(int);

// The signals the guard handles, in the order of TerminalGuard::previous_.
struct HandledSignal {
  int signal;
  Handler handler;
};

template <std::size_t N>
void addSignals(std::vector<HandledSignal>& to, const std::array<int, N>& signals,
                Handler handler) {
  for (const int s : signals) to.push_back({s, handler});
}

std::vector<HandledSignal> handledSignals(const std::array<int, 4>& endSignals,
                                          const std::array<int, 3>& stopSignals,
                                          const std::array<int, 2>& notedSignals) {
  std::vector<HandledSignal> handled;
  addSignals(handled, endSignals, slconvertEndOnSignal);
  addSignals(handled, stopSignals, slconvertStopOnSignal);
  addSignals(handled, notedSignals, slconvertNoteSignal);
  // A closed output becomes a failed write (console failure), not a silent end.
  handled.push_back({SIGPIPE, SIG_IGN});
  return handled;
}

// Blocks every signal while it lives, so that the handlers never read what
// is being changed.
class HandlersHeld {
 public:
  HandlersHeld() {
    sigset_t all;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &before_);
  }
  ~HandlersHeld() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
  HandlersHeld(const HandlersHeld&) = delete;
  HandlersHeld& operator=(const HandlersHeld&) = delete;
  HandlersHeld(HandlersHeld&&) = delete;
  HandlersHeld& operator=(HandlersHeld&&) = delete;

 private:
  sigset_t before_{};
};

}  // namespace

TerminalGuard::TerminalGuard(int inputFd, bool inputTerminal, int outputFd, bool outputTerminal) {
  if (gGuardInPlace) throw std::logic_error("the terminal is already guarded");
  gRestore = TerminalRestore{};
  gRestore.outputTerminal = outputTerminal;
  gRestore.outputFd = outputFd;
  if (inputTerminal) {
    if (tcgetattr(inputFd, &gRestore.saved) != 0) {
      throw RunError(errorcode::kConsoleFailure, "terminal", systemMessage(errno));
    }
    gRestore.inputFd = inputFd;
    gRestore.restoreSettings = true;
  }
  if (pipe2(wake_.data(), O_CLOEXEC | O_NONBLOCK) != 0) {
    throw RunError(errorcode::kConsoleFailure, "terminal", systemMessage(errno));
  }
  gRestore.wakeFd = wake_[1];
  gTaken = 1;
  gScreen = static_cast<int>(TerminalScreen::kNone);
  gContinued = 0;
  gResized = 0;

  const std::vector<HandledSignal> handled =
      handledSignals(kEndSignals, kStopSignals, kNotedSignals);
  for (std::size_t i = 0; i < handled.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = handled[i].handler;
    sigfillset(&action.sa_mask);
    // The file calls of a phase go on after a noted signal or a stop.
    action.sa_flags = SA_RESTART;
    sigaction(handled[i].signal, nullptr, &previous_[i]);
    // A signal the program was started to ignore (nohup, a background job)
    // stays ignored.
    const bool ignored = previous_[i].sa_handler == SIG_IGN;
    if (!ignored || handled[i].handler == slconvertNoteSignal) {
      sigaction(handled[i].signal, &action, nullptr);
    }
  }

  if (inputTerminal) {
    try {
      takeRawMode();
    } catch (...) {
      restoreHandlers();
      throw;
    }
  }
  gGuardInPlace = true;
}

TerminalGuard::~TerminalGuard() {
  if (gRestore.restoreSettings) tcsetattr(gRestore.inputFd, TCSANOW, &gRestore.saved);
  restoreHandlers();
  gGuardInPlace = false;
}

void TerminalGuard::restoreHandlers() {
  const std::vector<HandledSignal> handled =
      handledSignals(kEndSignals, kStopSignals, kNotedSignals);
  for (std::size_t i = 0; i < handled.size(); ++i) {
    sigaction(handled[i].signal, &previous_[i], nullptr);
  }
  gTaken = 0;
  gScreen = static_cast<int>(TerminalScreen::kNone);
  gRestore.wakeFd = -1;
  for (int& fd : wake_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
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
    throw RunError(errorcode::kConsoleFailure, "terminal", systemMessage(errno));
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
      const HandlersHeld held;
      tcgetattr(gRestore.inputFd, &gRestore.saved);
    }
    takeRawMode();
  }
  gTaken = 1;
  return given;
}

namespace {

// Input waits within one key: the rest of an escape sequence or of a UTF-8
// character arrives at once after its first byte.
constexpr int kSequenceTimeoutMs = 100;
// The least terminal that shows the full screen; row 25 is never written on
// a 24-row one.
constexpr int kLeastColumns = 80;
constexpr int kLeastRows = 24;

bool takesEscapes(const char* terminalType) {
  return terminalType != nullptr && *terminalType != '\0' &&
         std::string_view(terminalType) != "dumb";
}

}  // namespace

TerminalConsole::TerminalConsole()
    : TerminalConsole(STDIN_FILENO, STDOUT_FILENO, std::getenv("TERM"), STDERR_FILENO) {}

TerminalConsole::TerminalConsole(int inputFd, int outputFd, const char* terminalType, int errorFd)
    // The input when it is no terminal is read through readInput.
    : ScreenConsole([this](std::span<char> buffer) { return readInput(buffer, -1); }),
      inputFd_(inputFd),
      outputFd_(outputFd),
      errorFd_(errorFd),
      inputTerminal_(isatty(inputFd) == 1),
      outputTerminal_(isatty(outputFd) == 1),
      escapes_(outputTerminal_ && takesEscapes(terminalType)),
      guard_(inputFd_, inputTerminal_, outputFd_, outputTerminal_),
      plain_(out_, screen_, outputTerminal_ ? "\r\n" : "\n") {
  fullScreen_ = fullScreenFits();
  if (fullScreen_) {
    vt_.enter();
    vt_.scrollRegion();
    TerminalGuard::setScreen(TerminalScreen::kFullScreen);
  } else if (outputTerminal_) {
    if (escapes_) plain_.line(kSmallTerminalNotice);
    TerminalGuard::setScreen(TerminalScreen::kPlainLines);
  }
  setColour(colour::kLightGrey, colour::kBlack);
}

TerminalConsole::~TerminalConsole() {
  try {
    flush();
    if (fullScreen_) {
      vt_.leave();
      // What the user must still see, on their own screen again.
      for (const std::string& line : lasting_) out_ += line + "\r\n";
      flush();
      TerminalGuard::setScreen(TerminalScreen::kPlainLines);
    }
  } catch (const RunError&) {
    // The output is gone; standard error still says why the run ended.
  }
  for (const std::string& line : diagnostics_) writeAll(errorFd_, line);
}

ScreenWriter& TerminalConsole::writer() {
  if (fullScreen_) return vt_;
  return plain_;
}

bool TerminalConsole::fullScreenFits() {
  if (!escapes_) return false;
  winsize size{};
  // A terminal that tells no size is taken to have the full screen.
  if (ioctl(outputFd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) {
    vt_.setTerminalRows(ScreenModel::kRows);
    return true;
  }
  vt_.setTerminalRows(size.ws_row);
  return size.ws_col >= kLeastColumns && size.ws_row >= kLeastRows;
}

void TerminalConsole::catchUp() {
  const TerminalGuard::Notes notes = TerminalGuard::takeNotes();
  if (!notes.continued && !notes.resized) return;
  // Whether the terminal still shows the full screen: not after a stop gave
  // it back.
  bool onScreen = fullScreen_;
  if (notes.continued && TerminalGuard::takeBack()) onScreen = false;
  const bool wasFullScreen = fullScreen_;
  fullScreen_ = fullScreenFits();
  // What was collected for the full screen is in the model: the redraw shows
  // it, or the plain lines below.
  if (wasFullScreen) out_.clear();
  if (fullScreen_) {
    if (!onScreen) vt_.enter();
    vt_.redraw();
    TerminalGuard::setScreen(TerminalScreen::kFullScreen);
    return;
  }
  if (!outputTerminal_) return;
  if (onScreen) vt_.leave();
  if (wasFullScreen) {
    plain_.line(kSmallTerminalNotice);
    plain_.reprint(1);
  } else if (notes.continued) {
    // The shell wrote on the terminal meanwhile: the row the cursor is on
    // again, so the question or the typed line is seen.
    plain_.reprint(screen_.cursorRow());
  }
  TerminalGuard::setScreen(TerminalScreen::kPlainLines);
}

void TerminalConsole::flush() {
  for (;;) {
    // A signal noted meanwhile may have taken the terminal away: the rest is
    // drawn again rather than written where it no longer belongs.
    catchUp();
    if (out_.empty()) return;
    const ssize_t n = ::write(outputFd_, out_.data(), out_.size());
    if (n >= 0) {
      out_.erase(0, static_cast<std::size_t>(n));
      continue;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      pollfd ready{outputFd_, POLLOUT, 0};
      poll(&ready, 1, -1);
      continue;
    }
    const int error = errno;
    out_.clear();
    throw RunError(errorcode::kConsoleFailure, "console output", systemMessage(error));
  }
}

void TerminalConsole::printLastingLine(std::string_view text) {
  printLine(text);
  lasting_.emplace_back(text);
}

void TerminalConsole::printDiagnosticsLine(std::string_view line, Diagnostics about) {
  std::string withEnd = std::string(line) + "\n";
  if (about == Diagnostics::kRunEnds) {
    diagnostics_.push_back(std::move(withEnd));
  } else if (!outputTerminal_) {
    writeAll(errorFd_, withEnd);
  }
}

bool TerminalConsole::waitForInput(int timeoutMs) {
  for (;;) {
    // The screen drawn again first when a signal asked for it.
    flush();
    std::array<pollfd, 2> ready{};
    ready[0] = {inputFd_, POLLIN, 0};
    ready[1] = {guard_.wakeDescriptor(), POLLIN, 0};
    const int n = poll(ready.data(), ready.size(), timeoutMs);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    if (ready[0].revents != 0) return true;
    // A signal noted something: acted on at the top of the loop.
    guard_.drainWakeUps();
  }
}

std::size_t TerminalConsole::readInput(std::span<char> buffer, int timeoutMs) {
  if (inputEnded_) return 0;
  if (!waitForInput(timeoutMs)) {
    if (timeoutMs < 0) inputEnded_ = true;
    return 0;
  }
  ssize_t n;
  do {
    n = ::read(inputFd_, buffer.data(), buffer.size());
  } while (n < 0 && errno == EINTR);
  if (n <= 0) {
    inputEnded_ = true;
    return 0;
  }
  return static_cast<std::size_t>(n);
}

bool TerminalConsole::fillInput(int timeoutMs) {
  const std::size_t got = readInput(chunk_, timeoutMs);
  if (got == 0) return false;
  chunkAt_ = 0;
  chunkEnd_ = got;
  return true;
}

std::optional<unsigned char> TerminalConsole::nextByte(int timeoutMs) {
  if (!unread_.empty()) {
    const auto b = static_cast<unsigned char>(unread_.back());
    unread_.pop_back();
    return b;
  }
  if (chunkAt_ == chunkEnd_ && !fillInput(timeoutMs)) return std::nullopt;
  return static_cast<unsigned char>(chunk_[chunkAt_++]);
}

unsigned char TerminalConsole::nextByteOrEnd() {
  const std::optional<unsigned char> b = nextByte(-1);
  if (!b) throw endOfInput();
  return *b;
}

TerminalConsole::TypedCharacter TerminalConsole::decodeCharacter(unsigned char lead) {
  // A byte that starts no sequence is taken as one of length 1.
  const std::size_t length = std::max<std::size_t>(utf8LengthFromLead(lead), 1);
  std::string sequence(1, static_cast<char>(lead));
  std::optional<unsigned char> after;
  while (sequence.size() < length) {
    const std::optional<unsigned char> b = nextByte(kSequenceTimeoutMs);
    if (!b) break;
    if ((*b & 0xC0) != 0x80) {
      after = b;
      break;
    }
    sequence += static_cast<char>(*b);
  }
  if (after) unread(*after);
  if (length > 1 && sequence.size() == length && utf8SequenceLength(sequence) == length) {
    return {decodeUtf8(sequence).front(), sequence};
  }
  // Not UTF-8: the first byte stands for its Latin-1 character, and the bytes
  // taken after it are read again as characters of their own.
  for (std::size_t i = sequence.size(); i > 1; --i) {
    unread(static_cast<unsigned char>(sequence[i - 1]));
  }
  return {lead, std::string(1, static_cast<char>(lead))};
}

void TerminalConsole::skipEscapeSequence() {
  const std::optional<unsigned char> second = nextByte(kSequenceTimeoutMs);
  if (!second) return;  // the Escape key itself
  if (*second == '[') {
    // CSI: parameter and intermediate bytes, then one final byte.
    for (;;) {
      const std::optional<unsigned char> b = nextByte(kSequenceTimeoutMs);
      if (!b || (*b >= 0x40 && *b <= 0x7E)) return;
      if (*b < 0x20 || *b > 0x3F) {
        unread(*b);
        return;
      }
    }
  }
  if (*second == 'O') nextByte(kSequenceTimeoutMs);  // SS3: one more byte
  // Otherwise a key pressed with Alt: the key goes with the Escape.
}

std::string TerminalConsole::readTypedLine() {
  TypedLine line;
  for (;;) {
    const unsigned char b = nextByteOrEnd();
    if (b == '\r' || b == '\n') break;
    if (b == 0x7F || b == '\b') {
      if (line.eraseLast() && outputTerminal_) eraseLastCharacter();
    } else if (b == 0x04) {
      // Ctrl-D on an empty line ends the input, as it does in line mode.
      if (line.empty()) throw endOfInput();
    } else if (b == 0x1B) {
      skipEscapeSequence();
    } else if (b >= 0x20) {
      // Kept as typed; decoded only to be shown.
      const TypedCharacter typed = decodeCharacter(b);
      if (!isControlCharacter(typed.code) && line.add(typed.bytes) && outputTerminal_) {
        putCharacter(typed.code);
      }
    }
    // Echo at once, but a burst of typed or pasted keys in one write.
    if (!inputBuffered() && !out_.empty()) flush();
  }
  return line.bytes();
}

std::optional<char32_t> TerminalConsole::nextTypedKey() {
  const std::optional<unsigned char> b = nextByte(-1);
  if (!b) return std::nullopt;
  if (*b == 0x1B) {
    skipEscapeSequence();
    return key::kOtherKey;
  }
  if (*b == '\r' || *b == '\n') return key::kEnter;
  return decodeCharacter(*b).code;
}

void TerminalConsole::dropTypeAhead() {
  tcflush(inputFd_, TCIFLUSH);
  unread_.clear();
  chunkAt_ = chunkEnd_;
}

bool standardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

}  // namespace slconvert
