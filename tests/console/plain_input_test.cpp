// Answers and keys read from a file or a pipe, as every platform's console
// reads a scripted run's input.
#include "console/plain_input.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "console/console.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::codeOf;

// The bytes of a stream, one at a time, then its end.
class Stream {
 public:
  explicit Stream(std::string bytes) : bytes_(std::move(bytes)) {}
  NextInputByte reader() {
    return [this]() -> std::optional<unsigned char> {
      if (at_ == bytes_.size()) return std::nullopt;
      return static_cast<unsigned char>(bytes_[at_++]);
    };
  }

 private:
  std::string bytes_;
  std::size_t at_ = 0;
};

TEST(PlainInput, ReadsLinesUpToTheLineFeedAndTheEnd) {
  Stream stream("c:\\game\r\n\nyes\n\r\r\n \xA7 \nlast");
  const NextInputByte next = stream.reader();
  const std::vector<std::string> lines = {"c:\\game", "", "yes", "\r", " \xA7 ", "last"};
  for (const std::string& line : lines) EXPECT_EQ(readPlainLine(next), line);
  EXPECT_EQ(codeOf([&] { readPlainLine(next); }), 62);
  EXPECT_EQ(codeOf([&] { readPlainLine(next); }), 62);
}

TEST(PlainInput, ALineEndAloneIsAnEmptyLineNotTheEnd) {
  Stream stream("\n");
  const NextInputByte next = stream.reader();
  EXPECT_EQ(readPlainLine(next), "");
  EXPECT_EQ(codeOf([&] { readPlainLine(next); }), 62);
}

TEST(PlainInput, AKeyIsTheFirstCharacterOfItsLine) {
  struct Case {
    const char* line;
    char32_t key;
  };
  const Case cases[] = {
      {"", key::kEnter},           {"y", U'y'},       {"yes", U'y'}, {"Y\r", U'Y'},
      {"\xC2\xA7x", U'\xA7'},      {"\xA7", U'\xA7'},  // UTF-8, and a Latin-1 byte
      {"\xE2\x82\xAC", U'\x20AC'}, {" y", U' '},
  };
  for (const Case& c : cases) EXPECT_EQ(keyOfPlainLine(c.line), c.key) << c.line;
}

}  // namespace
}  // namespace slconvert
