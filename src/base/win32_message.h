// The system's own words for a Win32 error, for the reason a RunError
// carries on Windows.
#pragma once

#include <string>

namespace slconvert {

// FormatMessageW's text for the error (GetLastError's value) as UTF-8,
// without the full stop and the line end it comes with; "Windows error N"
// when the system has no text for it.
std::string win32Message(unsigned long error);

}  // namespace slconvert
