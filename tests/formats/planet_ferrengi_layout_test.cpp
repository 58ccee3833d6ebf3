// Pins every field of the planet and "FERRENGI.DAT" records of both games to
// its byte offset, width and type, and the planet slots to their records.
#include <gtest/gtest.h>

#include "formats/game_numbering.h"
#include "formats/source_ferrengi_record.h"
#include "formats/source_planet_record.h"
#include "formats/target_ferrengi_record.h"
#include "formats/target_planet_record.h"
#include "support/layout_check.h"

namespace slconvert {
namespace {

using testing::expectLayout;
using testing::FieldType;
using testing::pin;

// The source planet record is packed: each row starts where the one above it ends, so changing one
// width moves all later offsets. Eighteen two-byte fields fill bytes 84 to 119, and the closing
// row ends at 120 + 6 = 126, which is the pinned record length.
TEST(PlanetLayout, SourceRecord) {
  using R = SourcePlanetRecord;
  // The expected type, offset and width are written as literals instead of being derived from the
  // record header, so an edit there cannot drag the expectation along with it. The unread row has
  // to stay even though it carries no named value: its two bytes fill the space between percent3,
  // which ends at 104, and minuteStamp at 106.
  expectLayout({pin("text1", R::text1, FieldType::kBlock, 0, 42),
                pin("text2", R::text2, FieldType::kBlock, 42, 42),
                pin("dayStamp", R::dayStamp, FieldType::kInt16, 84, 2),
                pin("quantity1", R::quantity1, FieldType::kInt16, 86, 2),
                pin("quantity2", R::quantity2, FieldType::kInt16, 88, 2),
                pin("quantity3", R::quantity3, FieldType::kInt16, 90, 2),
                pin("quantity4", R::quantity4, FieldType::kInt16, 92, 2),
                pin("quantity5", R::quantity5, FieldType::kInt16, 94, 2),
                pin("quantity6", R::quantity6, FieldType::kInt16, 96, 2),
                pin("percent1", R::percent1, FieldType::kInt16, 98, 2),
                pin("percent2", R::percent2, FieldType::kInt16, 100, 2),
                pin("percent3", R::percent3, FieldType::kInt16, 102, 2),
                pin("unread", R::unread, FieldType::kBlock, 104, 2),
                pin("minuteStamp", R::minuteStamp, FieldType::kInt16, 106, 2),
                pin("quantity7", R::quantity7, FieldType::kInt16, 108, 2),
                pin("kind", R::kind, FieldType::kInt16, 110, 2),
                pin("sector", R::sector, FieldType::kInt16, 112, 2),
                pin("dayB", R::dayB, FieldType::kInt16, 114, 2),
                pin("ownerNumber", R::ownerNumber, FieldType::kInt16, 116, 2),
                pin("quantity8", R::quantity8, FieldType::kInt16, 118, 2),
                pin("amount", R::amount, FieldType::kReal6, 120, 6)},
               R::kLength, 126);
}

// Fields that share a name with the source table can differ here in place, width and type, so
// offsets of one record must not be used on the other. minuteStamp moves from 106 to 86, directly
// behind dayStamp. quantity1 to quantity7 widen from two bytes to four, while quantity8 stays at
// two. The percentages and kind shrink to one byte, and amount goes from six bytes of kReal6 to
// eight of kFloat64.
TEST(PlanetLayout, TargetRecord) {
  using R = TargetPlanetRecord;
  // Single-byte fields push later ones onto odd offsets: kind takes byte 120, so the two-byte
  // sector starts at 121. A struct with natural alignment would insert padding there and miss this
  // layout. The tail closes the sum, as zeroFill runs from 141 for 31 bytes up to 172.
  expectLayout({pin("text1", R::text1, FieldType::kBlock, 0, 42),
                pin("text2", R::text2, FieldType::kBlock, 42, 42),
                pin("dayStamp", R::dayStamp, FieldType::kInt16, 84, 2),
                pin("minuteStamp", R::minuteStamp, FieldType::kInt16, 86, 2),
                pin("quantity1", R::quantity1, FieldType::kInt32, 88, 4),
                pin("quantity2", R::quantity2, FieldType::kInt32, 92, 4),
                pin("quantity3", R::quantity3, FieldType::kInt32, 96, 4),
                pin("quantity4", R::quantity4, FieldType::kInt32, 100, 4),
                pin("quantity5", R::quantity5, FieldType::kInt32, 104, 4),
                pin("quantity6", R::quantity6, FieldType::kInt32, 108, 4),
                pin("percent1", R::percent1, FieldType::kUInt8, 112, 1),
                pin("percent2", R::percent2, FieldType::kUInt8, 113, 1),
                pin("percent3", R::percent3, FieldType::kUInt8, 114, 1),
                pin("extraByte1", R::extraByte1, FieldType::kUInt8, 115, 1),
                pin("quantity7", R::quantity7, FieldType::kInt32, 116, 4),
                pin("kind", R::kind, FieldType::kUInt8, 120, 1),
                pin("sector", R::sector, FieldType::kInt16, 121, 2),
                pin("inUse", R::inUse, FieldType::kUInt8, 123, 1),
                pin("dayB", R::dayB, FieldType::kInt16, 124, 2),
                pin("ownerNumber", R::ownerNumber, FieldType::kInt16, 126, 2),
                pin("quantity8", R::quantity8, FieldType::kInt16, 128, 2),
                pin("amount", R::amount, FieldType::kFloat64, 130, 8),
                pin("extraWord", R::extraWord, FieldType::kInt16, 138, 2),
                pin("extraByte2", R::extraByte2, FieldType::kUInt8, 140, 1),
                pin("zeroFill", R::zeroFill, FieldType::kBlock, 141, 31)},
               R::kLength, 172);
}

// Each mapping is checked at the first and the last planet, which pins both ends of a linear
// numbering. The source adds 1552 (1 gives 1553, 150 gives 1702) and the target adds 1 (1 gives 2,
// 150 gives 151). A slip of one would address the neighbouring planet's record.
TEST(PlanetLayout, RecordNumbers) {
  EXPECT_EQ(SourcePlanetRecord::recordNumber(1), 1553);
  EXPECT_EQ(SourcePlanetRecord::recordNumber(kPlanetCount), 1702);
  EXPECT_EQ(TargetPlanetRecord::recordNumber(1), 2);
  EXPECT_EQ(TargetPlanetRecord::recordNumber(kPlanetCount), 151);
  // The upper-end checks take this constant as their input, so pinning it separately tells a
  // changed count apart from a changed record offset. EXPECT_EQ does not stop the test, so this
  // line still runs when those checks fail.
  EXPECT_EQ(kPlanetCount, 150);
}

// Two blocks of 26 bytes are followed by nine two-byte numbers, giving 52 + 9 * 2 = 70.
TEST(FerrengiLayout, SourceRecord) {
  using R = SourceFerrengiRecord;
  expectLayout({pin("textBlock1", R::textBlock1, FieldType::kBlock, 0, 26),
                pin("textBlock2", R::textBlock2, FieldType::kBlock, 26, 26),
                pin("number1", R::number1, FieldType::kInt16, 52, 2),
                pin("number2", R::number2, FieldType::kInt16, 54, 2),
                pin("number3", R::number3, FieldType::kInt16, 56, 2),
                pin("number4", R::number4, FieldType::kInt16, 58, 2),
                pin("number5", R::number5, FieldType::kInt16, 60, 2),
                pin("number6", R::number6, FieldType::kInt16, 62, 2),
                pin("number7", R::number7, FieldType::kInt16, 64, 2),
                pin("number8", R::number8, FieldType::kInt16, 66, 2),
                pin("number9", R::number9, FieldType::kInt16, 68, 2)},
               R::kLength, 70);
}

// Only number2, number3 and number4 widen to four bytes. That adds 3 * 2 = 6 bytes, so number5
// moves from 60 to 66 and the record grows from 70 to 76; the offsets up to number2 at 54 match
// the source.
TEST(FerrengiLayout, TargetRecord) {
  using R = TargetFerrengiRecord;
  expectLayout({pin("textBlock1", R::textBlock1, FieldType::kBlock, 0, 26),
                pin("textBlock2", R::textBlock2, FieldType::kBlock, 26, 26),
                pin("number1", R::number1, FieldType::kInt16, 52, 2),
                pin("number2", R::number2, FieldType::kInt32, 54, 4),
                pin("number3", R::number3, FieldType::kInt32, 58, 4),
                pin("number4", R::number4, FieldType::kInt32, 62, 4),
                pin("number5", R::number5, FieldType::kInt16, 66, 2),
                pin("number6", R::number6, FieldType::kInt16, 68, 2),
                pin("number7", R::number7, FieldType::kInt16, 70, 2),
                pin("number8", R::number8, FieldType::kInt16, 72, 2),
                pin("number9", R::number9, FieldType::kInt16, 74, 2)},
               R::kLength, 76);
}

}  // namespace
}  // namespace slconvert
