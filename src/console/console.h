// The text console the converter talks through, behind an interface so tests
// can put a virtual 80x25 screen with scripted keys in its place.
//
// Rows and columns count from 1; the screen is 80 columns wide and at least 25
// rows high. Printing a line feed (10) or a carriage return (13) each moves the
// cursor to column 1 of the next row; text that reaches column 80 continues on
// the next row; at the bottom row the screen scrolls up. Every failure throws
// RunError (62 when the console has no more input, except where a wait for a
// key says so itself).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/colour.h"

namespace slconvert {

// Keys as readKey reports them: the character's code (a Unicode code point for
// typed characters), kEnter for Enter, kOtherKey for a key that is no
// character (a function or arrow key).
namespace key {
inline constexpr char32_t kEnter = 13;
inline constexpr char32_t kOtherKey = 0;
}  // namespace key

// What a diagnostics line is about: a failure that ends the run, a path
// error after which the dialog starts again, or what the run leaves behind
// (the backup of the 2.05 directory, and how to put it back).
enum class Diagnostics { kRunEnds, kDialogRestarts, kRunLeaves };

class Console {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  // The most characters a line read holds, typed or piped. A character is a
  // UTF-8 sequence, or one byte that starts none.
  static constexpr std::size_t kLongestLine = 255;

  virtual ~Console() = default;

  // Clears the whole screen in the current background; the cursor goes to
  // row 1, column 1.
  virtual void clearScreen() = 0;
  virtual void moveCursor(int row, int column) = 0;
  virtual void setColour(int foreground, int background) = 0;

  // Prints text at the cursor without a line end. Text is bytes of the
  // console's code page (UTF-8 on a terminal).
  virtual void print(std::string_view text) = 0;

  // Prints text, then moves to column 1 of the next row.
  void printLine(std::string_view text) {
    print(text);
    print("\n");
  }

  // Prints text with a line end, like printLine, as a line the user must
  // still see once the program has ended (the error line). A console that
  // draws on a screen of its own and gives the user's screen back at the end
  // prints these lines there again.
  virtual void printLastingLine(std::string_view text) { printLine(text); }

  // Reads one typed line, echoed at the cursor in the current colour; Enter
  // ends it and the cursor moves to column 1 of the next row. Returns the
  // line's bytes as they came in, without the line end and never re-encoded,
  // so that a path reaches the file layer spelled as typed: a byte that is
  // no UTF-8 (a Latin-1 é, E9) stays that byte. Characters are decoded only
  // to be shown; an editing key removes one character as it was typed (a
  // whole UTF-8 sequence, or one byte). At most kLongestLine characters are
  // kept: further typed characters are ignored, the rest of a longer piped
  // line is read and dropped. Throws RunError 62 when the input has ended.
  virtual std::string readLine() = 0;

  // Reads one key without echo and without waiting for Enter. Throws
  // RunError 62 when the input has ended.
  virtual char32_t readKey() = 0;

  // Waits until any key is pressed. Returns false, without a failure, when
  // the input has ended, so that a wait after the work is done can end
  // normally; the caller decides what an ended input means there.
  [[nodiscard]] virtual bool waitForKey() = 0;

  // Writes a diagnostics line (built by diagnosticsLine) on standard error,
  // for the operator and a script's log. The line of a failure that ends the
  // run, and a line of what the run leaves, are written once the console has
  // given the user's screen back, after the lasting lines, in the order
  // given, and also when the output itself has failed. The line of a restart
  // of the dialog is written at once, and only where the output is no
  // terminal (a file, a pipe): on a terminal the user reads it on the
  // restarted dialog's screen.
  virtual void printDiagnosticsLine(std::string_view line, Diagnostics about) = 0;
};

}  // namespace slconvert
