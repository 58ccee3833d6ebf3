// Control bytes escaped: the report's policy, whose escapes read back, and
// the diagnostics', which keeps paths readable as typed.
#include "base/escaped_bytes.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace slconvert {
namespace {

std::string escaped(std::string_view bytes, const EscapePolicy& policy) {
  std::string text;
  for (const char c : bytes) appendEscaped(text, static_cast<unsigned char>(c), policy);
  return text;
}

TEST(EscapedBytes, EachPolicyEscapesItsOwnBytes) {
  struct Case {
    std::string_view bytes;
    const char* report;
    const char* diagnostics;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"OLD/SLDATA.DAT", "OLD/SLDATA.DAT", "OLD/SLDATA.DAT"},
      {"C:\\GAMES\\OLD\\", "C:\\\\GAMES\\\\OLD\\\\", "C:\\GAMES\\OLD\\"},
      {"tab\tline\nreturn\r", "tab\\tline\\nreturn\\r", "tab\\tline\\nreturn\\r"},
      {"/x\x1b]0;T\a\x1b[2J", "/x\\x1B]0;T\\x07\\x1B[2J", "/x\\e]0;T\\a\\e[2J"},
      {"\0\x01\x1f\x7f"sv, "\\x00\\x01\\x1F\\x7F", "\\x00\\x01\\x1F\\x7F"},
      // A Latin-1 byte and a UTF-8 name: the report escapes them, standard
      // error shows them as they are.
      {"caf\xE9", "caf\\xE9", "caf\xE9"},
      {"\xC3\xA9t\xC3\xA9", "\\xC3\\xA9t\\xC3\\xA9", "\xC3\xA9t\xC3\xA9"},
      {"\x80\xFF", "\\x80\\xFF", "\x80\xFF"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escaped(c.bytes, kReportEscapes), c.report) << c.report;
    EXPECT_EQ(escaped(c.bytes, kDiagnosticsEscapes), c.diagnostics) << c.diagnostics;
    EXPECT_EQ(diagnosticText(c.bytes), c.diagnostics) << c.diagnostics;
  }
}

TEST(EscapedBytes, DiagnosticsHoldNoControlByte) {
  for (int b = 0; b < 256; ++b) {
    const std::string text = diagnosticText(std::string(1, static_cast<char>(b)));
    for (const char c : text) {
      const auto u = static_cast<unsigned char>(c);
      EXPECT_TRUE(u >= 0x20 && u != 0x7F) << "byte " << b << " gives " << text;
    }
  }
}

// The bytes that a text of the report stands for. Throws
// std::invalid_argument at an escape the report does not write.
std::string readBack(std::string_view text) {
  std::string bytes;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    switch (text.at(++i)) {
      case '\\':
        bytes += '\\';
        break;
      case 't':
        bytes += '\t';
        break;
      case 'n':
        bytes += '\n';
        break;
      case 'r':
        bytes += '\r';
        break;
      case 'x':
        bytes += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
        i += 2;
        break;
      default:
        throw std::invalid_argument("an escape the report does not write");
    }
  }
  return bytes;
}

TEST(EscapedBytes, TheReportsTextsArePrintableAsciiAndReadBack) {
  std::string every;
  for (int b = 0; b < 256; ++b) every += static_cast<char>(b);
  every += "\\x41\\\\";  // what looks like an escape already
  const std::string text = escaped(every, kReportEscapes);
  for (const char c : text) {
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << static_cast<int>(static_cast<unsigned char>(c));
  }
  EXPECT_EQ(readBack(text), every);
}

}  // namespace
}  // namespace slconvert
