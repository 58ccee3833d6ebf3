// UTF-16 as Windows speaks it: pairs of surrogates for the characters above
// U+FFFF, U+FFFD for the units and characters that are none; UTF-16LE bytes
// decoded as they arrive in pieces.
#include "encoding/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace slconvert {
namespace {

TEST(Utf16, CharactersAndTheirUnits) {
  struct Case {
    std::u32string characters;
    std::u16string units;
  };
  const Case cases[] = {
      {U"", u""},
      {U"C:\\SLNEXT", u"C:\\SLNEXT"},
      {U"\u00A7\u00E9\u20AC", u"\u00A7\u00E9\u20AC"},
      {U"\U0001F600", u"\xD83D\xDE00"},
      {U"\U00010000\U0010FFFF", u"\xD800\xDC00\xDBFF\xDFFF"},
      {U"a\uFFFFb", u"a\uFFFFb"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encodeUtf16(c.characters), c.units);
    EXPECT_EQ(decodeUtf16(c.units), c.characters);
  }
}

TEST(Utf16, WhatIsNoCharacterBecomesTheReplacement) {
  EXPECT_EQ(decodeUtf16(u"\xD83D"), U"\uFFFD");              // a high surrogate at the end
  EXPECT_EQ(decodeUtf16(u"\xD83Dx"), U"\uFFFDx");            // followed by no low one
  EXPECT_EQ(decodeUtf16(u"\xDE00\xD83D"), U"\uFFFD\uFFFD");  // a pair in the wrong order
  EXPECT_EQ(decodeUtf16(u"\xD83D\xD83D\xDE00"), U"\uFFFD\U0001F600");
  const std::u32string notCharacters = {0xD800, 0xDFFF, 0x110000, U'z'};
  EXPECT_EQ(encodeUtf16(notCharacters), u"\uFFFD\uFFFD\uFFFDz");
}

TEST(Utf16, SurrogateRanges) {
  EXPECT_FALSE(isHighSurrogate(0xD7FF));
  EXPECT_TRUE(isHighSurrogate(0xD800));
  EXPECT_TRUE(isHighSurrogate(0xDBFF));
  EXPECT_FALSE(isHighSurrogate(0xDC00));
  EXPECT_TRUE(isLowSurrogate(0xDC00));
  EXPECT_TRUE(isLowSurrogate(0xDFFF));
  EXPECT_FALSE(isLowSurrogate(0xE000));
  EXPECT_FALSE(isLowSurrogate(0xDBFF));
}

// The UTF-8 that a decoder makes of bytes given in the pieces, then the end.
std::string decodedInPieces(const std::vector<std::string>& pieces) {
  Utf16LeDecoder decoder;
  std::string text;
  for (const std::string& piece : pieces) text += decoder.decode(piece);
  return text + decoder.finish();
}

TEST(Utf16LeDecoder, DecodesBytesCutAnywhere) {
  // "C:\", U+00C9, U+20AC, U+1F600 (a surrogate pair), CR LF.
  const std::string bytes("C\0:\0\\\0\xC9\0\xAC\x20\x3D\xD8\x00\xDE\r\0\n\0", 18);
  const std::string text = "C:\\\xC3\x89\xE2\x82\xAC\xF0\x9F\x98\x80\r\n";
  for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
    EXPECT_EQ(decodedInPieces({bytes.substr(0, cut), bytes.substr(cut)}), text) << cut;
  }
  std::vector<std::string> oneByOne;
  for (const char byte : bytes) oneByOne.emplace_back(1, byte);
  EXPECT_EQ(decodedInPieces(oneByOne), text);
}

TEST(Utf16LeDecoder, WhatIsNoCharacterBecomesTheReplacement) {
  struct Case {
    std::vector<std::string> pieces;
    std::string text;
  };
  const std::string replacement = "\xEF\xBF\xBD";
  const Case cases[] = {
      // A high surrogate at the end of the bytes, and one whose next unit, in
      // the next piece, is no low one.
      {{std::string("a\0\x3D\xD8", 4)}, "a" + replacement},
      {{std::string("\x3D\xD8", 2), std::string("b\0", 2)}, replacement + "b"},
      // A low surrogate alone.
      {{std::string("\x00\xDE"
                    "c\0",
                    4)},
       replacement + "c"},
      // An odd last byte, after a high surrogate and alone.
      {{std::string("\x3D\xD8x", 3)}, replacement + replacement},
      {{"x"}, replacement},
      {{""}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(decodedInPieces(c.pieces), c.text) << c.text;
}

}  // namespace
}  // namespace slconvert
