// UTF-8 as the terminal speaks it: which bytes start a sequence of which
// length and which sequences are valid (decoding is tested beside the
// counted strings).
#include "encoding/utf8.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace slconvert {
namespace {

TEST(Utf8, LeadBytesAnnounceTheirLength) {
  struct Case {
    unsigned char lead;
    std::size_t length;
  };
  for (const Case& c : {Case{0x00, 1}, Case{0x41, 1}, Case{0x7F, 1}, Case{0x80, 0}, Case{0xBF, 0},
                        Case{0xC0, 2}, Case{0xDF, 2}, Case{0xE0, 3}, Case{0xEF, 3}, Case{0xF0, 4},
                        Case{0xF7, 4}, Case{0xF8, 0}, Case{0xFF, 0}}) {
    EXPECT_EQ(utf8LengthFromLead(c.lead), c.length) << int{c.lead};
  }
}

TEST(Utf8, ValidSequencesOnly) {
  struct Case {
    const char* bytes;
    std::size_t length;
  };
  for (const Case& c : {
           Case{"a", 1}, Case{"\xC2\xA7", 2}, Case{"\xE2\x82\xAC", 3}, Case{"\xF0\x9F\x98\x80", 4},
           Case{"\xF4\x8F\xBF\xBF", 4},  // the last code point
           Case{"\xC0\xA7", 0},          // overlong
           Case{"\xE0\x80\xA7", 0},      // overlong
           Case{"\xF0\x80\x80\xA7", 0},  // overlong
           Case{"\xED\xA0\x80", 0},      // a surrogate
           Case{"\xF4\x90\x80\x80", 0},  // past the last code point
           Case{"\xE2\x82", 0},          // cut short
           Case{"\xE2(\xAC", 0},         // no continuation byte
           Case{"\xA7", 0},              // a continuation byte first
       }) {
    EXPECT_EQ(utf8SequenceLength(c.bytes), c.length) << c.bytes;
  }
}

TEST(Utf8, PrefixOfSomeCharacters) {
  // A character is a valid sequence or one byte that starts none, as
  // decodeUtf8 counts them.
  struct Case {
    std::string bytes;
    std::size_t characters;
    std::size_t length;
  };
  const Case cases[] = {
      {"", 3, 0},
      {"abc", 0, 0},
      {"abc", 2, 2},
      {"abc", 9, 3},
      {"\xC3\xA9t", 1, 2},
      {"\xE9t", 1, 1},  // a Latin-1 byte
      {"\xE2\x82\xAC\xF0\x9F\x98\x80x", 2, 7},
      {"\xE2\x82x", 1, 1},  // a sequence cut short: its lead byte alone
      {"\xE2\x82x", 2, 2},
      {"\xA7\xA7\xA7", 2, 2},
      {std::string("a\0b", 3), 2, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8PrefixLength(c.bytes, c.characters), c.length) << c.bytes << " " << c.characters;
    EXPECT_EQ(decodeUtf8(c.bytes.substr(0, c.length)).size(),
              std::min(c.characters, decodeUtf8(c.bytes).size()))
        << c.bytes;
  }
}

}  // namespace
}  // namespace slconvert
