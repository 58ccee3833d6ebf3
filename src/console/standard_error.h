// What standard error is, as each platform tells it: isatty and the
// terminal's size on Linux, GetConsoleMode and the console window on Windows
// (where NUL is a character device but no console); see
// posix_standard_streams.cpp and windows_standard_streams.cpp.
#pragma once

namespace slconvert {

// True when standard error is a terminal (a console on Windows), so that
// progress can be drawn in place there; false for a file, a pipe or NUL.
bool standardErrorIsTerminal();

// The width of standard error's terminal (console window) in columns as it
// is now, which a line drawn in place must not reach beyond; 0 when
// standard error is no terminal or its width is not known.
int standardErrorColumns();

}  // namespace slconvert
