// What a real console does over plain streams, as a scripted run has them
// (its input and output pipes, no terminal or console): the console calls,
// the input they read and what they must give, shared by the terminal
// console's and the Windows console's tests. Each platform's test brings its
// own pipes, the line end its console writes (LF or CR LF) and what only its
// console does.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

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

}  // namespace slconvert::testing
