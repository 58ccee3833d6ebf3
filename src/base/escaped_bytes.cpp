/*
 * Writes each byte either as itself or as a backslash escape: a switch takes the bytes that have a
 * named escape, and a range test decides the rest.
 */
#include "base/escaped_bytes.h"

namespace slconvert {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

void appendEscaped(std::string& text, unsigned char byte, const EscapePolicy& policy) {
  switch (byte) {
    case '\\':
      text += policy.doubleBackslash ? "\\\\" : "\\";
      return;
    case '\t':
      text += "\\t";
      return;
    case '\n':
      text += "\\n";
      return;
    case '\r':
      text += "\\r";
      return;
    case 0x1B:
      if (policy.shortEscapes) {
        text += "\\e";
        return;
      }
      break;
    case 0x07:
      if (policy.shortEscapes) {
        text += "\\a";
        return;
      }
      break;
    default:
      break;
  }
  if ((byte >= 0x20 && byte < 0x7F) || (byte >= 0x80 && !policy.escapeHighBytes)) {
    text += static_cast<char>(byte);
    return;
  }
  // ESC and BEL also get here when the policy has no short escapes: 0x1B splits into 1 and 11,
  // giving \x1B.
  text += "\\x";
  text += kHexDigits[byte >> 4];
  text += kHexDigits[byte & 0x0F];
}

std::string diagnosticText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (const char c : text)
    appendEscaped(escaped, static_cast<unsigned char>(c), kDiagnosticsEscapes);
  return escaped;
}

}  // namespace slconvert
