// Bytes written where they must not act: a byte that a terminal would take
// as a control (ESC starting a sequence that retitles or clears it, BEL, a
// line end inside one line) is written as a backslash escape instead. One
// routine with a policy per use: the report's texts, where every byte must
// read back, and the diagnostics on standard error and the dialog's row 1,
// where a path must stay readable as typed.
//
// Escapes: tab, line feed and carriage return as \t, \n and \r; ESC and BEL
// as \e and \a where the policy says so; every other byte below 32, DEL
// (127) and, where the policy says so, every byte from 128 on as \x and two
// upper-case hex digits.
#pragma once

#include <string>
#include <string_view>

namespace slconvert {

struct EscapePolicy {
  // A backslash doubled (\\), so that every escape reads back; otherwise it
  // stays itself, so that a Windows path reads as typed.
  bool doubleBackslash;
  // Bytes from 128 on as \xHH; otherwise they stay themselves (UTF-8 text).
  bool escapeHighBytes;
  // ESC and BEL as \e and \a rather than \x1B and \x07.
  bool shortEscapes;
};

// The report's texts: printable ASCII only, and every escape reads back.
inline constexpr EscapePolicy kReportEscapes{true, true, false};
// Paths and answers in diagnostics: no control byte, UTF-8 and backslashes
// as they are.
inline constexpr EscapePolicy kDiagnosticsEscapes{false, false, true};

// Appends byte to text, escaped as policy says.
void appendEscaped(std::string& text, unsigned char byte, const EscapePolicy& policy);

// text with every byte escaped as the diagnostics do (kDiagnosticsEscapes).
std::string diagnosticText(std::string_view text);

}  // namespace slconvert
