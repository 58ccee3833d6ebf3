/*
 * Gathers one line byte by byte from a callback, whatever its length, and turns a finished line
 * into a key.
 */
#include "console/plain_input.h"

#include "base/run_error.h"
#include "console/console.h"
#include "encoding/utf8.h"

namespace slconvert {

std::string readPlainLine(const NextInputByte& next) {
  std::string line;
  bool anything = false;
  for (;;) {
    const std::optional<unsigned char> b = next();
    if (!b) {
      if (!anything) throw RunError(errorcode::kConsoleFailure, "console input", "end of input");
      break;
    }
    anything = true;
    if (*b == '\n') break;
    line += static_cast<char>(*b);
  }
  // Only one carriage return goes: "a\r\r\n" gives "a\r", and "\r" alone gives an empty line.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

char32_t keyOfPlainLine(std::string_view line) {
  if (line.empty()) return key::kEnter;
  return decodeUtf8(line).front();
}

}  // namespace slconvert
