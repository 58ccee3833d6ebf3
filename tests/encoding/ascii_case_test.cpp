#include "encoding/ascii_case.h"

#include <gtest/gtest.h>

namespace slconvert {
namespace {

TEST(AsciiCase, UpperCasesOnlyAToZ) {
  EXPECT_EQ(upperCased("az AZ 09 `{@[ \xC3\xA9\xE9\xFF"), "AZ AZ 09 `{@[ \xC3\xA9\xE9\xFF");
  // A code point: only a to z change, an accented letter stays.
  EXPECT_EQ(upperCasedLetter(U'y'), U'Y');
  EXPECT_EQ(upperCasedLetter(U'\u00E9'), U'\u00E9');
  EXPECT_EQ(upperCasedLetter(U'{'), U'{');
}

TEST(AsciiCase, ComparesIgnoringOnlyTheCaseOfAToZ) {
  EXPECT_TRUE(equalIgnoringCase("SlData.dat", "SLDATA.DAT"));
  EXPECT_FALSE(equalIgnoringCase("SLDATA.DAT", "SLDATA.DA"));
  EXPECT_FALSE(equalIgnoringCase("\xE9", "\xC9"));  // Latin-1 letters are not folded
}

}  // namespace
}  // namespace slconvert
