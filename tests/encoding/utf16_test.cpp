// UTF-16 as Windows speaks it: pairs of surrogates for the characters above
// U+FFFF, U+FFFD for the units and characters that are none.
#include "encoding/utf16.h"

#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace slconvert
