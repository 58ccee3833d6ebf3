// The Windows console: the classic console API drawing the screen model, key
// presses from the console input, the console given back on every end.

#include "console/windows_console.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <stdexcept>

#include "base/run_error.h"
#include "base/win32_message.h"
#include "console/input_line.h"
#include "encoding/utf16.h"
#include "encoding/utf8.h"

namespace slconvert {

int controlEventStatus(unsigned long event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      return 130;  // as SIGINT ends a run on Linux
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      return 129;  // as SIGHUP ends it
    default:
      return 0;
  }
}

namespace {

// What giving the console back restores, and whether the run holds it. A
// control event's handler runs on a thread of its own: it reads this while
// holding gConsoleCalls, which the console's own calls hold too.
struct ConsoleRestore {
  bool taken = false;
  HANDLE input = nullptr;
  bool restoreInput = false;
  DWORD inputMode = 0;
  HANDLE output = nullptr;
  bool restoreOutput = false;
  DWORD outputMode = 0;
  WORD attributes = 0;
  CONSOLE_CURSOR_INFO cursor{};
};

// Initialised as constants: a console may be made while the program's
// static objects are still being made.
constinit ConsoleRestore gRestore;
constinit SRWLOCK gConsoleCalls = SRWLOCK_INIT;
constinit bool gConsoleInPlace = false;

// Holds gConsoleCalls while it lives: a control event that ends the run
// meanwhile waits, so that nothing is drawn after the console is given back.
class ConsoleCallsHeld {
 public:
  ConsoleCallsHeld() { AcquireSRWLockExclusive(&gConsoleCalls); }
  ~ConsoleCallsHeld() { ReleaseSRWLockExclusive(&gConsoleCalls); }
  ConsoleCallsHeld(const ConsoleCallsHeld&) = delete;
  ConsoleCallsHeld& operator=(const ConsoleCallsHeld&) = delete;
  ConsoleCallsHeld(ConsoleCallsHeld&&) = delete;
  ConsoleCallsHeld& operator=(ConsoleCallsHeld&&) = delete;
};

// With gConsoleCalls held.
void giveBackConsole() {
  if (!gRestore.taken) return;
  if (gRestore.restoreInput) SetConsoleMode(gRestore.input, gRestore.inputMode);
  if (gRestore.restoreOutput) {
    SetConsoleMode(gRestore.output, gRestore.outputMode);
    SetConsoleTextAttribute(gRestore.output, gRestore.attributes);
    SetConsoleCursorInfo(gRestore.output, &gRestore.cursor);
  }
  gRestore.taken = false;
}

// Writes text (UTF-8) to handle: as the console's characters on a console,
// as its bytes elsewhere. What cannot be written is lost: there is nowhere
// left to tell it.
void writeText(HANDLE handle, std::string_view text) {
  if (isConsoleHandle(handle)) {
    const std::u16string units = encodeUtf16(decodeUtf8(text));
    DWORD written = 0;
    WriteConsoleW(handle, units.data(), static_cast<DWORD>(units.size()), &written, nullptr);
    return;
  }
  while (!text.empty()) {
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written == 0) {
      return;
    }
    text.remove_prefix(written);
  }
}

[[noreturn]] void throwConsoleFailure(const char* subject) {
  throw RunError(errorcode::kConsoleFailure, subject, win32Message(GetLastError()));
}

// Keys that only change other keys: no key press of their own.
bool isModifierKey(WORD virtualKey) {
  switch (virtualKey) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
      return true;
    default:
      return false;
  }
}

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

bool isConsoleHandle(void* handle) {
  DWORD mode = 0;
  return handle != nullptr && handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode);
}

// The lock is taken and never given up again: the process ends holding it,
// so no console call of the run's thread comes after the console is given
// back. No file is closed but by the system; records written stay written.
void endWithConsoleGivenBack(unsigned status, std::string_view note) {
  AcquireSRWLockExclusive(&gConsoleCalls);
  const bool drawn = gRestore.taken && gRestore.restoreOutput;
  giveBackConsole();
  // The event may come in the middle of a row: the prompt that follows
  // starts a row of its own.
  if (drawn) {
    DWORD written = 0;
    WriteConsoleW(gRestore.output, L"\r\n", 2, &written, nullptr);
  }
  // Lines of text end in CR LF on Windows.
  std::string lines;
  for (const char c : note) {
    if (c == '\n') lines += '\r';
    lines += c;
  }
  writeText(GetStdHandle(STD_ERROR_HANDLE), lines);
  TerminateProcess(GetCurrentProcess(), status);
  // TerminateProcess does not return for the process itself.
  for (;;) Sleep(INFINITE);
}

// Draws the screen model on a console with its classic API. Rows 1 to 25 are
// the 25 buffer rows from the top row of the console's window down; the
// console's own wrapping is off, and every row move, wrap and scroll is the
// model's, done here with an explicit cursor place or a scroll of those 25
// rows. A run of characters put one after the other is written with one
// WriteConsoleW when something else happens, or at flush.
class WindowsConsole::ConsoleScreen final : public ScreenWriter {
 public:
  // Takes the output console: makes its buffer hold 80x25 from the window's
  // top if it is smaller, and switches the wrapping off. Without colours the
  // console's own attributes (ownAttributes) stay and are never changed.
  // Throws RunError 62.
  ConsoleScreen(HANDLE output, const ScreenModel& screen, bool colours, WORD ownAttributes)
      : output_(output), screen_(screen), colours_(colours), ownAttributes_(ownAttributes) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!GetConsoleScreenBufferInfo(output_, &info)) throwConsoleFailure("console");
    top_ = info.srWindow.Top;
    width_ = std::max<SHORT>(info.dwSize.X, ScreenModel::kColumns);
    const SHORT height = std::max<SHORT>(info.dwSize.Y, top_ + ScreenModel::kRows);
    if (width_ != info.dwSize.X || height != info.dwSize.Y) {
      if (!SetConsoleScreenBufferSize(output_, COORD{width_, height})) {
        throwConsoleFailure("console screen buffer");
      }
    }
    // A clear blanks the whole window, also the rows below row 25 of a
    // taller one.
    clearedRows_ = std::max<SHORT>(info.srWindow.Bottom - top_ + 1, ScreenModel::kRows);
    clearedRows_ = std::min<SHORT>(clearedRows_, height - top_);
    if (!SetConsoleMode(output_, ENABLE_PROCESSED_OUTPUT)) throwConsoleFailure("console");
  }

  void cleared(ScreenPlace /*from*/) override {
    writeRun();
    {
      const ConsoleCallsHeld held;
      const DWORD cells = static_cast<DWORD>(width_) * static_cast<DWORD>(clearedRows_);
      DWORD done = 0;
      if (!FillConsoleOutputCharacterW(output_, L' ', cells, COORD{0, top_}, &done) ||
          !FillConsoleOutputAttribute(output_, attributes(), cells, COORD{0, top_}, &done)) {
        throwConsoleFailure("console output");
      }
    }
    placeCursor();
  }

  void moved(ScreenPlace /*from*/) override { flush(); }

  void colourSet() override {
    if (!colours_) return;
    flush();
    const ConsoleCallsHeld held;
    if (!SetConsoleTextAttribute(output_, attributes())) throwConsoleFailure("console output");
  }

  void put(char32_t character, ScreenPlace from, bool scrolled) override {
    const bool rowEnds = character == U'\n' || character == U'\r';
    if (!rowEnds) run_ += encodeUtf16(std::u32string_view(&character, 1));
    if (!rowEnds && from.column < ScreenModel::kColumns) return;
    // The model went on to the next row: what stands on this one is written
    // first, then the rows scroll if the model's did.
    writeRun();
    if (scrolled) scrollUp();
    flush();
  }

  void rubbedOut(ScreenPlace /*from*/) override {
    flush();
    const ConsoleCallsHeld held;
    const COORD cell = place(screen_.cursorRow(), screen_.cursorColumn());
    DWORD done = 0;
    if (!FillConsoleOutputCharacterW(output_, L' ', 1, cell, &done) ||
        !FillConsoleOutputAttribute(output_, attributes(), 1, cell, &done)) {
      throwConsoleFailure("console output");
    }
  }

  // Writes the run and places the console's cursor where the model has it.
  void flush() {
    writeRun();
    placeCursor();
  }

 private:
  WORD attributes() const {
    if (!colours_) return ownAttributes_;
    return static_cast<WORD>(screen_.foreground() | (screen_.background() << 4));
  }
  COORD place(int row, int column) const {
    return COORD{static_cast<SHORT>(column - 1), static_cast<SHORT>(top_ + row - 1)};
  }

  void writeRun() {
    if (run_.empty()) return;
    const ConsoleCallsHeld held;
    DWORD written = 0;
    const BOOL ok =
        WriteConsoleW(output_, run_.data(), static_cast<DWORD>(run_.size()), &written, nullptr);
    run_.clear();
    if (!ok) throwConsoleFailure("console output");
  }

  void placeCursor() {
    const ConsoleCallsHeld held;
    if (!SetConsoleCursorPosition(output_, place(screen_.cursorRow(), screen_.cursorColumn()))) {
      throwConsoleFailure("console output");
    }
  }

  // Rows 2 to 25 up by one, row 25 blank in the current colours.
  void scrollUp() {
    const ConsoleCallsHeld held;
    const SMALL_RECT rows{0, static_cast<SHORT>(top_ + 1), static_cast<SHORT>(width_ - 1),
                          static_cast<SHORT>(top_ + ScreenModel::kRows - 1)};
    CHAR_INFO blank{};
    blank.Char.UnicodeChar = L' ';
    blank.Attributes = attributes();
    if (!ScrollConsoleScreenBufferW(output_, &rows, nullptr, COORD{0, top_}, &blank)) {
      throwConsoleFailure("console output");
    }
  }

  HANDLE output_;
  const ScreenModel& screen_;
  bool colours_;
  WORD ownAttributes_;
  SHORT top_ = 0;
  SHORT width_ = ScreenModel::kColumns;
  SHORT clearedRows_ = ScreenModel::kRows;
  std::u16string run_;
};

WindowsConsole::WindowsConsole()
    : WindowsConsole(GetStdHandle(STD_INPUT_HANDLE), GetStdHandle(STD_OUTPUT_HANDLE),
                     GetStdHandle(STD_ERROR_HANDLE), coloursWanted(std::getenv("NO_COLOR"))) {}

WindowsConsole::WindowsConsole(Handle input, Handle output)
    : WindowsConsole(input, output, GetStdHandle(STD_ERROR_HANDLE)) {}

WindowsConsole::WindowsConsole(Handle input, Handle output, Handle error, bool colours)
    // The input when it is no console is read through readPlainInput, as
    // text by its byte order mark.
    : ScreenConsole(
          MarkedTextSource([this](std::span<char> buffer) { return readPlainInput(buffer); })),
      input_(input),
      output_(output),
      error_(error),
      inputConsole_(isConsoleHandle(input)),
      outputConsole_(isConsoleHandle(output)),
      plain_(plainOut_, screen_, "\r\n") {
  if (gConsoleInPlace) throw std::logic_error("the console is already in use");
  {
    const ConsoleCallsHeld held;
    gRestore = ConsoleRestore{};
    gRestore.input = input_;
    gRestore.output = output_;
    if (inputConsole_) {
      GetConsoleMode(input_, &gRestore.inputMode);
      gRestore.restoreInput = true;
    }
    if (outputConsole_) {
      CONSOLE_SCREEN_BUFFER_INFO info{};
      if (!GetConsoleMode(output_, &gRestore.outputMode) ||
          !GetConsoleScreenBufferInfo(output_, &info) ||
          !GetConsoleCursorInfo(output_, &gRestore.cursor)) {
        throwConsoleFailure("console");
      }
      gRestore.attributes = info.wAttributes;
      gRestore.restoreOutput = true;
    }
    gRestore.taken = true;
  }
  try {
    // Key presses one by one, Ctrl-C and Ctrl-Break as control events.
    if (inputConsole_ && !SetConsoleMode(input_, ENABLE_PROCESSED_INPUT)) {
      throwConsoleFailure("console input");
    }
    if (outputConsole_) {
      console_ = std::make_unique<ConsoleScreen>(output_, screen_, colours, gRestore.attributes);
    }
  } catch (...) {
    const ConsoleCallsHeld held;
    giveBackConsole();
    throw;
  }
  gConsoleInPlace = true;
  setColour(colour::kLightGrey, colour::kBlack);
}

WindowsConsole::~WindowsConsole() {
  end();
  gConsoleInPlace = false;
}

void WindowsConsole::giveBackScreen(std::span<const std::string> lastingLines) {
  const ConsoleCallsHeld held;
  giveBackConsole();
  if (!console_) return;
  // What the user must still see, in the console's own colours.
  for (const std::string& line : lastingLines) writeText(output_, line + "\r\n");
}

void WindowsConsole::writeDiagnostics(std::string_view line) {
  writeText(error_, std::string(line) + "\r\n");
}

ScreenWriter& WindowsConsole::writer() {
  if (console_) return *console_;
  return plain_;
}

void WindowsConsole::flush() {
  if (console_) {
    console_->flush();
    return;
  }
  writePlain();
}

void WindowsConsole::writePlain() {
  std::size_t done = 0;
  while (done < plainOut_.size()) {
    DWORD written = 0;
    const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(plainOut_.size() - done, 65536));
    if (!WriteFile(output_, plainOut_.data() + done, wanted, &written, nullptr) || written == 0) {
      const DWORD error = GetLastError();
      plainOut_.clear();
      throw RunError(errorcode::kConsoleFailure, "console output", win32Message(error));
    }
    done += written;
  }
  plainOut_.clear();
}

WindowsConsole::KeyPress WindowsConsole::nextKeyPress() {
  while (pressed_.empty()) {
    // The screen is up to date before the wait.
    flush();
    std::array<INPUT_RECORD, 64> records{};
    DWORD got = 0;
    if (!ReadConsoleInputW(input_, records.data(), static_cast<DWORD>(records.size()), &got)) {
      throwConsoleFailure("console input");
    }
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;  // mouse, focus, size, menu
      const KEY_EVENT_RECORD& key = records[i].Event.KeyEvent;
      const auto unit = static_cast<char16_t>(key.uChar.UnicodeChar);
      const WORD virtualKey = key.wVirtualKeyCode;
      WORD count = std::max<WORD>(key.wRepeatCount, 1);
      if (!key.bKeyDown) {
        // The character of an Alt code comes with the release of Alt.
        if (virtualKey != VK_MENU || unit == 0) continue;
        count = 1;
      } else if (isModifierKey(virtualKey) ||
                 (unit == 0 && (key.dwControlKeyState & (LEFT_ALT_PRESSED | RIGHT_ALT_PRESSED)))) {
        // A key that only changes others; a digit of an Alt code, or another
        // key that types nothing while Alt is held.
        continue;
      }
      for (WORD n = 0; n < count; ++n) {
        // A character above U+FFFF: its high surrogate waits for the low one.
        if (isHighSurrogate(unit)) {
          if (highSurrogate_ != 0) pressed_.push_back({kReplacement, virtualKey});
          highSurrogate_ = unit;
          continue;
        }
        if (highSurrogate_ != 0) {
          const char16_t pair[2] = {highSurrogate_, unit};
          highSurrogate_ = 0;
          if (isLowSurrogate(unit)) {
            pressed_.push_back({decodeUtf16(std::u16string_view(pair, 2)).front(), virtualKey});
            continue;
          }
          pressed_.push_back({kReplacement, virtualKey});
        }
        pressed_.push_back({isLowSurrogate(unit) ? kReplacement : unit, virtualKey});
      }
    }
  }
  const KeyPress next = pressed_.front();
  pressed_.pop_front();
  return next;
}

bool WindowsConsole::typedInputWaiting() {
  if (!pressed_.empty()) return true;
  DWORD events = 0;
  return GetNumberOfConsoleInputEvents(input_, &events) && events > 0;
}

std::size_t WindowsConsole::readPlainInput(std::span<char> buffer) {
  DWORD got = 0;
  // A broken pipe, a closed handle or none at all: the input has ended.
  if (!ReadFile(input_, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr)) return 0;
  return got;
}

ScreenConsole::LineKey WindowsConsole::nextLineKey() {
  const KeyPress key = nextKeyPress();
  const char32_t c = key.character;
  if (c == U'\r' || c == U'\n' || key.virtualKey == VK_RETURN) return {LineKey::Kind::kEnter};
  if (c == U'\b' || c == 0x7F) return {LineKey::Kind::kRubOut};
  // Ctrl-Z, as Ctrl-Z and Enter end the input in the console's line mode.
  if (c == 0x1A) return {LineKey::Kind::kEndOfInput};
  if (c == 0) return {LineKey::Kind::kIgnored};
  return {LineKey::Kind::kCharacter, c, encodeUtf8(std::u32string_view(&c, 1))};
}

std::optional<char32_t> WindowsConsole::nextTypedKey() {
  const KeyPress key = nextKeyPress();
  if (key.character == U'\r' || key.character == U'\n' || key.virtualKey == VK_RETURN) {
    return key::kEnter;
  }
  if (key.character == 0 || key.character == 0x1B) return key::kOtherKey;
  return key.character;
}

void WindowsConsole::dropTypeAhead() {
  FlushConsoleInputBuffer(input_);
  pressed_.clear();
  highSurrogate_ = 0;
}

}  // namespace slconvert
