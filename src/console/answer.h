// Reading the answer to a question of the dialog: the prompt, the typed line,
// and the rules that take the answer from the line.
#pragma once

#include <string>

#include "console/console.h"

namespace slconvert {

// Reads an answer: prints the prompt "? ", reads a typed line and takes the
// answer from it. Leading spaces, tabs and line feeds are skipped; an answer in
// double quotes runs to the next double quote (or the line's end); otherwise to
// the first comma or the line's end, trailing spaces removed. A line with
// anything but blanks behind the answer is refused with "Redo from start" and
// read again.
std::string readAnswer(Console& console);

}  // namespace slconvert
