// What a real console does over plain streams, as a scripted run has them
// (its input and output pipes, no terminal or console): the console calls,
// the input they read and what they must give, shared by the terminal
// console's and the Windows console's tests. Each platform's test brings its
// own pipes, the line end its console writes (LF or CR LF) and what only its
// console does.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "support/run_error_code.h"

namespace slconvert::testing {

// Draws over a plain output as the dialog would on a screen: a clear at
// column 1, a heading in colour, a clear after text, cursor moves to the
// right on a row and back to an earlier column, a text longer than a row
// and line ends of both kinds. Ends on "!" without a line end.
inline void drawPlainLines(Console& console) {
  console.clearScreen();  // at column 1: nothing to end
  console.moveCursor(3, 1);
  console.setColour(colour::kGreen, colour::kBlack);
  console.printLine("Heading");
  console.print("ab");
  console.clearScreen();
  console.moveCursor(12, 5);
  console.print("x");
  console.moveCursor(12, 8);  // further right on the same row
  console.print("y");
  console.moveCursor(12, 2);  // back: a new line
  console.print("z");
  console.moveCursor(22, 1);
  console.print(std::string(Console::kColumns + 1, '.'));
  console.print("\n\r!");
}

// What drawPlainLines writes, each line ended with lineEnd: no colours and
// no cursor moves, only the text and the spaces up to a column further right
// on the same row; a clear or a move back ends the line, a full row too.
inline std::string plainLinesDrawn(std::string_view lineEnd) {
  const std::string end(lineEnd);
  return "Heading" + end + "ab" + end + "    x  y" + end + " z" + end +
         std::string(Console::kColumns, '.') + end + "." + end + end + "!";
}

// A plain input of lines and keys, ended without a line end, for
// readLinesAndKeys: a path (with a CR LF), an empty line, a line of which
// one key is taken, a UTF-8 character and the same as a Latin-1 byte.
inline const std::string kLinesAndKeys = "c:\\game\r\n\nyes\n\xC2\xA7x\n\xA7\nlast";

// Reads kLinesAndKeys, after which the input has ended, as lines, keys and a
// wait, and then past the end: a line or a key is a failure 62, a wait for a
// key says so itself.
inline void readLinesAndKeys(Console& console) {
  EXPECT_EQ(console.readLine(), "c:\\game");
  EXPECT_EQ(console.readKey(), key::kEnter);  // an empty line is Enter
  EXPECT_EQ(console.readKey(), U'y');
  EXPECT_EQ(console.readKey(), U'\xA7');
  EXPECT_TRUE(console.waitForKey());
  EXPECT_EQ(console.readLine(), "last");  // the last line needs no line end
  EXPECT_EQ(codeOf([&] { console.readKey(); }), 62);
  EXPECT_EQ(codeOf([&] { console.readLine(); }), 62);
  EXPECT_FALSE(console.waitForKey());
}

// What readLinesAndKeys writes, each line ended with lineEnd: a line read is
// shown as if typed; keys are not.
inline std::string linesAndKeysShown(std::string_view lineEnd) {
  const std::string end(lineEnd);
  return "c:\\game" + end + "last" + end;
}

// A plain input of lines longer than a line read keeps, for readLongLines:
// one of 1 MiB (more than a pipe holds, so it is written while the console
// reads), one of 300 characters, a Latin-1 byte, 300 euro signs in UTF-8 and
// an empty line.
inline std::string longLines() {
  std::string lines = std::string(1 << 20, 'x') + "\n" + std::string(300, 'y') + "\r\ncaf\xE9\r\n";
  for (int i = 0; i < 300; ++i) lines += "\xE2\x82\xAC";
  return lines + "\n\n";
}

// Reads longLines, after which the input has ended: each line as its bytes
// came, cut to the longest line a read keeps (a UTF-8 character counting
// as one), then a failure 62.
inline void readLongLines(Console& console) {
  std::string euros;
  for (std::size_t i = 0; i < Console::kLongestLine; ++i) euros += "\xE2\x82\xAC";
  const std::string expected[] = {std::string(Console::kLongestLine, 'x'),
                                  std::string(Console::kLongestLine, 'y'), "caf\xE9", euros, ""};
  for (const std::string& line : expected) EXPECT_EQ(console.readLine(), line);
  EXPECT_EQ(codeOf([&] { console.readLine(); }), 62);
}

// The diagnostics lines of tellDiagnosticsUntilTheOutputFails, as the
// platform's driver would word them: a path error after which the dialog
// starts again, and the failure of the console output that ends the run.
struct DiagnosticsLines {
  std::string restart;
  std::string runEnds;
};

// Writes a line of output and the two diagnostics lines, checking by
// errorsSoFar (what standard error holds that was not read before) that the
// restart's line, ended with lineEnd, is there at once and the end of the
// run's not yet; then loseOutput breaks the output, and a line printed is a
// failure 62. Once the console is done, standard error must hold the end of
// the run's line: the caller checks that after the console's end.
inline void tellDiagnosticsUntilTheOutputFails(Console& console, const DiagnosticsLines& lines,
                                               std::string_view lineEnd,
                                               const std::function<std::string()>& errorsSoFar,
                                               const std::function<void()>& loseOutput) {
  console.printLine("a line");
  // A restart is told at once; the end of the run once the console is done.
  console.printDiagnosticsLine(lines.restart, Diagnostics::kDialogRestarts);
  EXPECT_EQ(errorsSoFar(), lines.restart + std::string(lineEnd));
  console.printDiagnosticsLine(lines.runEnds, Diagnostics::kRunEnds);
  EXPECT_EQ(errorsSoFar(), "");
  // Even when the output itself has failed.
  loseOutput();
  EXPECT_EQ(codeOf([&] { console.printLine("lost"); }), 62);
}

}  // namespace slconvert::testing
