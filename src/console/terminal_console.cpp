// The terminal console.
//
// Escape sequences written to a terminal (none is written to a plain stream):
//   ESC [ 1 ; 25 r      DECSTBM: scroll rows 1 to 25 only, so a taller terminal
//                       scrolls where the 25-row screen does (at start)
//   ESC [ 0 ; fg ; bg m SGR: attributes off, then foreground 30-37 / 90-97
//                       and background 40-47 / 100-107 for the 16 text-mode
//                       colours (the reset keeps a terminal that shows 90-97
//                       as bold from keeping bold for a later 30-37)
//   ESC [ 2 J           ED: clear the whole screen
//   ESC [ H             CUP: cursor to row 1, column 1 (after clearing)
//   ESC [ row ; col H   CUP: cursor to a row and a column, also to rub out
//                       a character with backspace
//   ESC 7  ESC [ r  ESC 8
//                       DECSC, DECSTBM, DECRC: scroll the whole terminal
//                       again, keeping the cursor where it is (at the end)
//   ESC [ 0 m           SGR: the terminal's own colours again (at the end)
//   ESC [ ? 25 h        DECTCEM: cursor visible (at the end)
// Besides these, only CR LF (where the cursor model starts a new row), the
// typed characters' echo and printable UTF-8 text are written.

#include "console/terminal_console.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <stdexcept>
#include <system_error>

#include "base/run_error.h"
#include "encoding/utf8.h"

namespace slconvert {

namespace {

// What the signal handler needs to give the terminal back. Written only while
// no handler is installed; read by the handler.
struct TerminalRestore {
  bool restoreSettings = false;
  int inputFd = -1;
  termios saved{};
  bool outputTerminal = false;
  int outputFd = -1;
};

TerminalRestore gRestore;
bool gGuardInPlace = false;

// Gives the terminal back: scroll region, saved cursor, colours, cursor
// shown. A signal may arrive in the middle of a row, so the handler writes the
// whole sequence, starting with a new row; a normal end skips the CR LF.
constexpr char kSignalRestoreSequence[] =
    "\r\n\x1b"
    "7"
    "\x1b[r"
    "\x1b"
    "8"
    "\x1b[0m"
    "\x1b[?25h";
constexpr std::size_t kNewRowLength = 2;

std::string systemMessage(int error) {
  return std::system_category().message(error);
}

// Async-signal-safe: tcsetattr and write only.
void restoreTerminal(const char* sequence, std::size_t length) {
  if (gRestore.restoreSettings) tcsetattr(gRestore.inputFd, TCSANOW, &gRestore.saved);
  if (gRestore.outputTerminal) {
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::write(gRestore.outputFd, sequence + done, length - done);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        break;
      }
      done += static_cast<std::size_t>(n);
    }
  }
}

}  // namespace

// A signal that ends the program: the terminal is given back, then the
// process ends at once with 128 + the signal's number.
extern "C" void slconvertEndOnSignal(int signal) {
  restoreTerminal(kSignalRestoreSequence, sizeof kSignalRestoreSequence - 1);
  _exit(128 + signal);
}

TerminalGuard::TerminalGuard(int inputFd, bool inputTerminal, int outputFd, bool outputTerminal) {
  if (gGuardInPlace) throw std::logic_error("the terminal is already guarded");
  gRestore = TerminalRestore{};
  gRestore.outputTerminal = outputTerminal;
  gRestore.outputFd = outputFd;
  termios raw{};
  if (inputTerminal) {
    if (tcgetattr(inputFd, &gRestore.saved) != 0) {
      throw RunError(errorcode::kConsoleFailure, "terminal", systemMessage(errno));
    }
    gRestore.inputFd = inputFd;
    gRestore.restoreSettings = true;
    raw = gRestore.saved;
  }

  struct sigaction action {};
  action.sa_handler = slconvertEndOnSignal;
  sigfillset(&action.sa_mask);
  for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
    sigaction(kCaughtSignals[i], nullptr, &previous_[i]);
    // A signal the program was started to ignore (nohup, a background job)
    // stays ignored.
    if (previous_[i].sa_handler != SIG_IGN) sigaction(kCaughtSignals[i], &action, nullptr);
  }
  // A closed output becomes a failed write (console failure), not a silent end.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previousPipe_);

  if (inputTerminal) {
    // Raw mode: no break signal, CR stays CR, no parity check, all 8 bits,
    // no Ctrl-S/Ctrl-Q flow control; 8-bit characters; no line mode, no
    // echo, no Ctrl-V literal key. ISIG on, so Ctrl-C raises SIGINT.
    // A read returns as soon as one byte is there.
    raw.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
    raw.c_cflag |= CS8;
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ICANON | IEXTEN);
    raw.c_lflag |= ISIG;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(inputFd, TCSANOW, &raw) != 0) {
      const int error = errno;
      restoreHandlers();
      throw RunError(errorcode::kConsoleFailure, "terminal", systemMessage(error));
    }
  }
  gGuardInPlace = true;
}

TerminalGuard::~TerminalGuard() {
  restoreTerminal(kSignalRestoreSequence + kNewRowLength,
                  sizeof kSignalRestoreSequence - 1 - kNewRowLength);
  restoreHandlers();
  gGuardInPlace = false;
}

void TerminalGuard::restoreHandlers() {
  for (std::size_t i = 0; i < kCaughtSignals.size(); ++i) {
    sigaction(kCaughtSignals[i], &previous_[i], nullptr);
  }
  sigaction(SIGPIPE, &previousPipe_, nullptr);
}

namespace {

// Input waits within one key: the rest of an escape sequence or of a UTF-8
// character arrives at once after its first byte.
constexpr int kSequenceTimeoutMs = 100;
constexpr std::size_t kFlushSize = 4096;
constexpr auto kFlushInterval = std::chrono::milliseconds(20);

// Text-mode colour (0 to 7, and 8 to 15 in bright) to the SGR colour number:
// black, blue, green, cyan, red, magenta, brown (SGR yellow), light grey.
constexpr std::array<int, 8> kSgrColour = {0, 4, 2, 6, 1, 5, 3, 7};

bool isControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

std::size_t utf8LengthFromLead(unsigned char lead) {
  if (lead >= 0xC0 && lead < 0xE0) return 2;
  if (lead >= 0xE0 && lead < 0xF0) return 3;
  if (lead >= 0xF0 && lead < 0xF8) return 4;
  return 1;
}

}  // namespace

TerminalConsole::TerminalConsole(int inputFd, int outputFd)
    : inputFd_(inputFd),
      outputFd_(outputFd),
      inputTerminal_(isatty(inputFd) == 1),
      outputTerminal_(isatty(outputFd) == 1),
      guard_(inputFd_, inputTerminal_, outputFd_, outputTerminal_),
      lastFlush_(std::chrono::steady_clock::now()) {
  if (outputTerminal_) {
    out_ += "\x1b[1;25r";
    setColour(colour::kLightGrey, colour::kBlack);
  }
}

TerminalConsole::~TerminalConsole() {
  try {
    flush();
  } catch (const RunError&) {
    // The output is gone; nothing is left to tell it to.
  }
}

void TerminalConsole::flush() {
  std::size_t done = 0;
  while (done < out_.size()) {
    const ssize_t n = ::write(outputFd_, out_.data() + done, out_.size() - done);
    if (n >= 0) {
      done += static_cast<std::size_t>(n);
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
  out_.clear();
  lastFlush_ = std::chrono::steady_clock::now();
}

void TerminalConsole::collected() {
  if (out_.size() >= kFlushSize ||
      std::chrono::steady_clock::now() - lastFlush_ >= kFlushInterval) {
    flush();
  }
}

void TerminalConsole::emitNewLine() {
  out_ += outputTerminal_ ? "\r\n" : "\n";
}

void TerminalConsole::emitCursorPosition(int row, int column) {
  out_ += "\x1b[" + std::to_string(row) + ';' + std::to_string(column) + 'H';
}

void TerminalConsole::clearScreen() {
  if (outputTerminal_) {
    out_ += "\x1b[2J\x1b[H";
  } else if (cursor_.column() != 1) {
    emitNewLine();
  }
  cursor_.moveTo(1, 1);
}

void TerminalConsole::moveCursor(int row, int column) {
  const int fromRow = cursor_.row();
  const int fromColumn = cursor_.column();
  cursor_.moveTo(row, column);
  if (outputTerminal_) {
    emitCursorPosition(cursor_.row(), cursor_.column());
    return;
  }
  // A plain stream cannot go back: the same row further right is reached with
  // spaces, any other place on a new line.
  int pad = cursor_.column() - fromColumn;
  if (cursor_.row() != fromRow || pad < 0) {
    if (fromColumn != 1) emitNewLine();
    pad = cursor_.column() - 1;
  }
  out_.append(static_cast<std::size_t>(pad), ' ');
}

void TerminalConsole::setColour(int foreground, int background) {
  if (foreground < 0 || foreground > 15 || background < 0 || background > 15) {
    throw std::logic_error("colour out of range");
  }
  if (!outputTerminal_) return;
  const int fg = kSgrColour[static_cast<std::size_t>(foreground & 7)] + (foreground < 8 ? 30 : 90);
  const int bg = kSgrColour[static_cast<std::size_t>(background & 7)] + (background < 8 ? 40 : 100);
  out_ += "\x1b[0;" + std::to_string(fg) + ';' + std::to_string(bg) + 'm';
}

void TerminalConsole::putCharacter(char32_t character) {
  if (character == U'\n' || character == U'\r') {
    emitNewLine();
    cursor_.newLine();
    return;
  }
  // A control character would move the real cursor away from the model.
  if (character == U'\t') character = U' ';
  if (isControl(character)) character = U'?';
  const bool wraps = cursor_.column() == cursor_.columns();
  out_ += encodeUtf8(std::u32string_view(&character, 1));
  cursor_.advance();
  if (wraps) emitNewLine();
}

void TerminalConsole::print(std::string_view text) {
  for (const char32_t c : decodeUtf8(text)) putCharacter(c);
  collected();
}

void TerminalConsole::eraseLastCharacter() {
  int row = cursor_.row();
  int column = cursor_.column();
  if (column > 1) {
    --column;
  } else if (row > 1) {
    --row;
    column = cursor_.columns();
  } else {
    return;
  }
  emitCursorPosition(row, column);
  out_ += ' ';
  emitCursorPosition(row, column);
  cursor_.moveTo(row, column);
}

std::optional<unsigned char> TerminalConsole::nextByte(int timeoutMs) {
  if (in_.empty()) {
    if (inputEnded_) return std::nullopt;
    if (timeoutMs >= 0) {
      pollfd ready{inputFd_, POLLIN, 0};
      int n;
      do {
        n = poll(&ready, 1, timeoutMs);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return std::nullopt;
    }
    std::array<unsigned char, 4096> chunk{};
    ssize_t n;
    do {
      n = ::read(inputFd_, chunk.data(), chunk.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
      inputEnded_ = true;
      return std::nullopt;
    }
    in_.insert(in_.end(), chunk.begin(), chunk.begin() + n);
  }
  const unsigned char b = in_.front();
  in_.pop_front();
  return b;
}

unsigned char TerminalConsole::nextByteOrEnd() {
  const std::optional<unsigned char> b = nextByte(-1);
  if (!b) throw RunError(errorcode::kConsoleFailure, "console input", "end of input");
  return *b;
}

char32_t TerminalConsole::decodeCharacter(unsigned char lead) {
  const std::size_t length = utf8LengthFromLead(lead);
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
  if (after) in_.push_front(*after);
  if (length > 1 && sequence.size() == length && utf8SequenceLength(sequence) == length) {
    return decodeUtf8(sequence).front();
  }
  // Not UTF-8: the first byte stands for its Latin-1 character, and the bytes
  // taken after it are read again as characters of their own.
  for (std::size_t i = sequence.size(); i > 1; --i) {
    in_.push_front(static_cast<unsigned char>(sequence[i - 1]));
  }
  return lead;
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
        in_.push_front(*b);
        return;
      }
    }
  }
  if (*second == 'O') nextByte(kSequenceTimeoutMs);  // SS3: one more byte
  // Otherwise a key pressed with Alt: the key goes with the Escape.
}

std::string TerminalConsole::readPlainLine() {
  std::string line;
  bool anything = false;
  for (;;) {
    const std::optional<unsigned char> b = nextByte(-1);
    if (!b) {
      if (!anything) throw RunError(errorcode::kConsoleFailure, "console input", "end of input");
      break;
    }
    anything = true;
    if (*b == '\n') break;
    line += static_cast<char>(*b);
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string TerminalConsole::readLine() {
  flush();
  if (!inputTerminal_) {
    std::string line = readPlainLine();
    print(line);
    print("\n");
    return line;
  }
  std::u32string line;
  for (;;) {
    const unsigned char b = nextByteOrEnd();
    if (b == '\r' || b == '\n') break;
    if (b == 0x7F || b == '\b') {
      if (!line.empty()) {
        line.pop_back();
        if (outputTerminal_) eraseLastCharacter();
      }
    } else if (b == 0x04) {
      // Ctrl-D on an empty line ends the input, as it does in line mode.
      if (line.empty()) throw RunError(errorcode::kConsoleFailure, "console input", "end of input");
    } else if (b == 0x1B) {
      skipEscapeSequence();
    } else if (b >= 0x20) {
      const char32_t c = b < 0x80 ? b : decodeCharacter(b);
      if (!isControl(c) && line.size() < kLongestLine) {
        line += c;
        if (outputTerminal_) putCharacter(c);
      }
    }
    // Echo at once, but a burst of typed or pasted keys in one write.
    if (in_.empty() && !out_.empty()) flush();
  }
  std::string typed = encodeUtf8(line);
  // A plain stream gets the finished line, not its editing.
  if (!outputTerminal_) print(typed);
  print("\n");
  flush();
  return typed;
}

char32_t TerminalConsole::readKey() {
  flush();
  const char32_t pressed = nextKey();
  // What follows the key is the next screen: collect it from here.
  lastFlush_ = std::chrono::steady_clock::now();
  return pressed;
}

char32_t TerminalConsole::nextKey() {
  if (!inputTerminal_) {
    const std::string line = readPlainLine();
    if (line.empty()) return key::kEnter;
    return decodeUtf8(line).front();
  }
  const unsigned char b = nextByteOrEnd();
  if (b == 0x1B) {
    skipEscapeSequence();
    return key::kOtherKey;
  }
  if (b == '\r' || b == '\n') return key::kEnter;
  if (b < 0x80) return b;
  return decodeCharacter(b);
}

void TerminalConsole::waitForKey() {
  readKey();
}

}  // namespace slconvert
