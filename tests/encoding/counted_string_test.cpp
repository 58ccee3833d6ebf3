/*
 * Pins down counted strings in fixed-width blocks, where byte 0 holds the count, the text follows
 * and building pads the rest with spaces. Copying works on whole bytes, so filler travels along
 * and a narrower target takes just the leading ones. The last test covers UTF-8 decoding and
 * encoding.
 */
#include "encoding/counted_string.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "encoding/bytes.h"
#include "encoding/utf8.h"
#include "support/record_bytes.h"

namespace slconvert {
namespace {

using testing::Block;

TEST(CountedString, BuildsWithSpaceFiller) {
  Block field(6, 0xEE);
  buildCountedString(field, "ABC");
  EXPECT_EQ(field, (Block{0x03, 0x41, 0x42, 0x43, 0x20, 0x20}));
}

TEST(CountedString, BlanksToZeroBytes) {
  Block field{0x03, 0x41, 0x42, 0x43, 0x20, 0x20};
  blankCountedString(field);
  EXPECT_EQ(field, Block(6, 0));
}

TEST(CountedString, CopiesWholeBlocksAndNarrows) {
  const Block source{0x02, 'H', 'I', 0x99, 0x98, 0x97};
  Block same(6, 0);
  copyCountedString(source, same);
  EXPECT_EQ(same, source);  // filler included
  Block narrow(4, 0);
  copyCountedString(source, narrow);
  EXPECT_EQ(narrow, (Block{0x02, 'H', 'I', 0x99}));
  EXPECT_EQ(countedStringLength(source), 2);
}

TEST(CountedString, RefusesWhatDoesNotFit) {
  Block small(3, 0);
  EXPECT_THROW(buildCountedString(small, "ABC"), std::logic_error);
  // A 3-byte source cannot fill 4 bytes: a target may be narrower than its source, not wider.
  // Assigning to the temporary yields an lvalue, which a non-const reference can bind to.
  EXPECT_THROW(copyCountedString(small, Block(4, 0) = Block(4, 0)), std::logic_error);
}

TEST(Utf8, DecodesValidSequencesAndKeepsStrayBytes) {
  EXPECT_EQ(decodeUtf8("a\xC2\xA7z"), U"a\u00A7z");
  EXPECT_EQ(decodeUtf8("\xA7"), U"\u00A7");            // a lone byte stands for itself
  EXPECT_EQ(decodeUtf8("\xC0\x80"), U"\u00C0\u0080");  // overlong: two stray bytes
  EXPECT_EQ(encodeUtf8(U"\u00A7\u20AC"), "\xC2\xA7\xE2\x82\xAC");
}

}  // namespace
}  // namespace slconvert
