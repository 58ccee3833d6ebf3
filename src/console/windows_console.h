// The console of a real run on Windows: the console window, or plain streams
// when the converter is scripted.
//
// Standard input and output are each a console or not as GetConsoleMode
// tells (not GetFileType, which takes NUL for a character device). On a
// console the converter draws its 80x25 screen with the classic console
// API, not with escape sequences: the console's own wrapping at the end of a
// row is off, and the screen model (ScreenModel) places every character, so
// that rows 1 to 25 stand from the top row of the console's window down
// (the screen buffer behind it is often taller) and the converter scrolls
// them itself. A colour pair becomes the attribute foreground | background
// << 4, and each run of text in one colour on one row is one WriteConsoleW.
// Without a console on output the screen becomes plain lines
// (PlainLineWriter), each ended with "\r\n".
//
// Keys come from ReadConsoleInputW: a key pressed with a repeat count counts
// that often, keys that only change others (Shift, Ctrl, Alt, the locks) and
// their releases are no key presses, a character above U+FFFF arrives as its
// two surrogates and is taken as one, and a character typed as an Alt code
// comes with the release of Alt. The console types characters, not bytes: a
// typed line's bytes are the UTF-8 of the characters typed, the form the
// rest of the converter takes (WindowsFileSystem opens a path as the same
// characters again), and an editing key removes one character whole
// (TypedLine). Without a console on input, each line read is one answer and
// each key read takes one line (PlainInput, as on every platform), its bytes
// as they came, read as text whatever wrote them (MarkedTextSource): a UTF-8
// byte order mark at the start of the input, as Notepad saves one, is
// dropped, and an input with the UTF-16LE mark (PowerShell 5's ">") is
// decoded into UTF-8.
//
// Diagnostics lines go to standard error: the one of a failure that ends the
// run once the console has been given back, after the lasting lines; the one
// of a restart of the dialog at once, and only where the output is no
// console. On a console they are written as its characters, elsewhere as
// their bytes, each ended with "\r\n".
//
// The console's modes, colours and cursor are given back at the end, and
// when a console control event ends the run (signals.h): Ctrl-C and
// Ctrl-Break end it with status 130 as on Linux, closing the console window,
// logging off and shutting down with 129, as a hang-up ends it on Linux.
// With NO_COLOR set (and not empty) no colour attribute is ever changed: the
// console's own colours stay.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "console/console.h"
#include "console/plain_line_writer.h"
#include "console/screen_console.h"
#include "console/screen_model.h"

namespace slconvert {

// The exit status for a console control event (CTRL_C_EVENT and the rest, by
// their numbers): 130 for Ctrl-C and Ctrl-Break, 129 for closing the console,
// logging off and shutting down, 0 for an event that does not end the run.
int controlEventStatus(unsigned long event);

// Whether handle is a console (input or screen buffer), as GetConsoleMode
// tells; false for a missing handle.
bool isConsoleHandle(void* handle);

// For a control event that ends the run, on the event's own thread: waits
// until a console call in progress is done, gives the console back if a
// WindowsConsole holds it (starting a new row where the screen was drawn, as
// the event may come in the middle of one), and ends the process at once
// with status, no console call coming after. note, lines with their line
// ends, goes to standard error before the end (setEndNote).
[[noreturn]] void endWithConsoleGivenBack(unsigned status, std::string_view note);

class WindowsConsole final : public ScreenConsole {
 public:
  // A Windows HANDLE.
  using Handle = void*;

  // Talks through the given handles, each a console or not as GetConsoleMode
  // tells; diagnostics lines go to error. colours false changes no colour
  // attribute. Throws RunError 62 when a console cannot be set up (its
  // screen buffer cannot hold the 80x25 screen below the window's top). Only
  // one may live at a time.
  WindowsConsole(Handle input, Handle output, Handle error, bool colours = true);
  // As above, with the diagnostics lines on standard error.
  WindowsConsole(Handle input, Handle output);
  // The program's own console: standard input, output and error, colours
  // unless NO_COLOR says none.
  WindowsConsole();
  // The console's ending (ScreenConsole): the console given back, the
  // lasting lines on it, then the diagnostics lines.
  ~WindowsConsole() override;
  WindowsConsole(const WindowsConsole&) = delete;
  WindowsConsole& operator=(const WindowsConsole&) = delete;
  WindowsConsole(WindowsConsole&&) = delete;
  WindowsConsole& operator=(WindowsConsole&&) = delete;

  bool inputIsConsole() const { return inputConsole_; }
  bool outputIsConsole() const { return outputConsole_; }

  void flush() override;

 private:
  class ConsoleScreen;
  // A key press from the console: its character (0 for a key that types
  // none) and its virtual-key code.
  struct KeyPress {
    char32_t character = 0;
    unsigned short virtualKey = 0;
  };

  ScreenWriter& writer() override;
  KeyPress nextKeyPress();
  bool typedInput() const override { return inputConsole_; }
  bool screenOutput() const override { return outputConsole_; }
  LineKey nextLineKey() override;
  bool typedInputWaiting() override;
  std::optional<char32_t> nextTypedKey() override;
  void dropTypeAhead() override;
  // On a console a lasting line is printed once the console has been given
  // back, at the cursor and in the user's own colours, so that it stays
  // above the prompt that follows; plain output gets it at once.
  bool showsLastingLinesAtOnce() const override { return !console_; }
  void giveBackScreen(std::span<const std::string> lastingLines) override;
  void writeDiagnostics(std::string_view line) override;
  // Reads what a plain input holds into buffer, waiting for it; 0 when it
  // has ended.
  std::size_t readPlainInput(std::span<char> buffer);
  void writePlain();

  Handle input_;
  Handle output_;
  Handle error_;
  bool inputConsole_;
  bool outputConsole_;
  std::unique_ptr<ConsoleScreen> console_;
  std::string plainOut_;
  PlainLineWriter plain_;
  std::deque<KeyPress> pressed_;
  // The high surrogate of a character above U+FFFF whose low one is awaited.
  char16_t highSurrogate_ = 0;
};

}  // namespace slconvert
