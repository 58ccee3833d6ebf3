// The terminal console: raw input, the output written out at once through
// the VT writer or the plain-line writer, and what the signals noted.

#include "console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include "base/posix_message.h"
#include "base/run_error.h"
#include "console/input_line.h"
#include "encoding/utf8.h"

namespace slconvert {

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
    : TerminalConsole(STDIN_FILENO, STDOUT_FILENO, std::getenv("TERM"), STDERR_FILENO,
                      coloursWanted(std::getenv("NO_COLOR"))) {}

TerminalConsole::TerminalConsole(int inputFd, int outputFd, const char* terminalType, int errorFd,
                                 bool colours)
    // The input when it is no terminal is read through readInput.
    : ScreenConsole([this](std::span<char> buffer) { return readInput(buffer, -1); }),
      inputFd_(inputFd),
      outputFd_(outputFd),
      errorFd_(errorFd),
      inputTerminal_(isatty(inputFd) == 1),
      outputTerminal_(isatty(outputFd) == 1),
      escapes_(outputTerminal_ && takesEscapes(terminalType)),
      guard_(inputFd_, inputTerminal_, outputFd_, outputTerminal_),
      vt_(out_, screen_, colours),
      plain_(out_, screen_, outputTerminal_ ? "\r\n" : "\n") {
  fullScreen_ = fullScreenFits();
  if (fullScreen_) {
    vt_.enter();
    vt_.scrollRegion();
    alternate_ = true;
    TerminalGuard::setScreen(TerminalScreen::kAlternateScreen);
  } else if (outputTerminal_) {
    if (escapes_) plain_.line(kSmallTerminalNotice);
    TerminalGuard::setScreen(TerminalScreen::kPlainLines);
  }
  setColour(colour::kLightGrey, colour::kBlack);
}

TerminalConsole::~TerminalConsole() {
  end();
}

void TerminalConsole::giveBackScreen(std::span<const std::string> lastingLines) {
  givenBack_ = true;
  if (!alternate_) return;
  vt_.leave();
  alternate_ = false;
  fullScreen_ = false;
  // What the user must still see, on their own screen again.
  for (const std::string& line : lastingLines) out_ += line + "\r\n";
  flush();
  TerminalGuard::setScreen(TerminalScreen::kPlainLines);
}

void TerminalConsole::writeDiagnostics(std::string_view line) {
  writeAllBytes(errorFd_, std::string(line) + "\n");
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
  // Once the screen is given back at the end, nothing takes it again.
  if (givenBack_) return;
  const TerminalGuard::Notes notes = TerminalGuard::takeNotes();
  if (!notes.continued && !notes.resized) return;
  // Whether the terminal still shows the alternate screen: not after a stop
  // gave it back.
  bool shown = alternate_;
  if (notes.continued && TerminalGuard::takeBack()) shown = false;
  const bool wasFullScreen = fullScreen_;
  fullScreen_ = fullScreenFits();
  // What was collected for the full screen is in the model: the redraw shows
  // it, or the plain lines below.
  if (wasFullScreen) out_.clear();
  if (fullScreen_) {
    if (!shown) vt_.enter();
    alternate_ = true;
    vt_.redraw();
    TerminalGuard::setScreen(TerminalScreen::kAlternateScreen);
    return;
  }
  if (!outputTerminal_) return;
  if (alternate_) {
    // Too small for the full screen it had: plain lines on the alternate
    // screen, so that the user's own screen stays as it was.
    if (!shown) vt_.enter();
    if (wasFullScreen || !shown) plainLinesOnTheAlternateScreen();
    TerminalGuard::setScreen(TerminalScreen::kAlternateScreen);
    return;
  }
  if (notes.continued) {
    // The shell wrote on the terminal meanwhile: the row the cursor is on
    // again, so the question or the typed line is seen.
    plain_.reprint(screen_.cursorRow());
  }
  TerminalGuard::setScreen(TerminalScreen::kPlainLines);
}

void TerminalConsole::plainLinesOnTheAlternateScreen() {
  vt_.clearForPlainLines();
  plain_.line(kSmallTerminalNotice);
  plain_.reprint(1);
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
    throw RunError(errorcode::kConsoleFailure, "console output", posixMessage(error));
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

ScreenConsole::LineKey TerminalConsole::nextLineKey() {
  const unsigned char b = nextByteOrEnd();
  if (b == '\r' || b == '\n') return {LineKey::Kind::kEnter};
  if (b == 0x7F || b == '\b') return {LineKey::Kind::kRubOut};
  // Ctrl-D, as in line mode.
  if (b == 0x04) return {LineKey::Kind::kEndOfInput};
  if (b == 0x1B) {
    skipEscapeSequence();
    return {LineKey::Kind::kIgnored};
  }
  if (b < 0x20) return {LineKey::Kind::kIgnored};
  TypedCharacter typed = decodeCharacter(b);
  return {LineKey::Kind::kCharacter, typed.code, std::move(typed.bytes)};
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

}  // namespace slconvert
