// Whether standard error is a terminal someone watches, as each platform
// tells it: isatty on Linux (terminal_console.cpp), GetConsoleMode on Windows
// (windows_console.cpp), where NUL is a character device but no console.
#pragma once

namespace slconvert {

// True when standard error is a terminal (a console on Windows), so that
// progress can be drawn in place there; false for a file, a pipe or NUL.
bool standardErrorIsTerminal();

}  // namespace slconvert
