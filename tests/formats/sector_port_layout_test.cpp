// The byte layouts of the sector and port records of both games, pinned
// field by field against the record tables.
#include <gtest/gtest.h>

#include <cstddef>
#include <utility>
#include <vector>

#include "formats/game_numbering.h"
#include "formats/source_port_record.h"
#include "formats/source_sector_record.h"
#include "formats/target_port_record.h"
#include "formats/target_sector_record.h"
#include "support/layout_check.h"

namespace slconvert {
namespace {

using testing::appendPins;
using testing::expectLayout;
using testing::FieldPin;
using testing::pin;

// The six links of a sector record, two bytes each, in both games.
const std::vector<std::pair<std::size_t, std::size_t>> kLinkTable = {{84, 2}, {86, 2}, {88, 2},
                                                                     {90, 2}, {92, 2}, {94, 2}};

// The pins run in offset order without a gap: the two texts reach 84, the links reach 96, and each
// later entry begins where the one before it ends, up to valueA at 120 + 6 = 126, the record
// length. Widening one field therefore means moving the pins behind it too.
TEST(SectorLayout, SourceRecordFollowsItsTable) {
  using R = SourceSectorRecord;
  std::vector<FieldPin> pins = {pin("text1", R::text1, 0, 42), pin("text2", R::text2, 42, 42)};
  // The links sit in the middle of the record, so they are appended before the remaining pins to
  // keep the list in offset order.
  appendPins(pins, "links", R::links, kLinkTable);
  // The owners stand crosswise here: ownerB at 106 follows countA, and ownerA at 110 follows
  // countB. The target record puts ownerA right behind countA, so a copy by position instead of by
  // name would exchange the two owners.
  pins.insert(pins.end(), {
                              pin("portNumber", R::portNumber, 96, 2),
                              pin("unread1", R::unread1, 98, 6),
                              pin("countA", R::countA, 104, 2),
                              pin("ownerB", R::ownerB, 106, 2),
                              pin("countB", R::countB, 108, 2),
                              pin("ownerA", R::ownerA, 110, 2),
                              pin("unread2", R::unread2, 112, 6),
                              pin("modeA", R::modeA, 118, 2),
                              pin("valueA", R::valueA, 120, 6),
                          });
  expectLayout(pins, R::kLength, 126);
}

// The first 98 bytes match the source record in offset and width; behind them the widths change.
// countA grows from two bytes to four, countB and modeA shrink from two to one, and six reserved
// bytes close the record at 122 + 6 = 128.
TEST(SectorLayout, TargetRecordFollowsItsTable) {
  using R = TargetSectorRecord;
  std::vector<FieldPin> pins = {pin("text1", R::text1, 0, 42), pin("text2", R::text2, 42, 42)};
  appendPins(pins, "links", R::links, kLinkTable);
  pins.insert(pins.end(), {
                              pin("portNumber", R::portNumber, 96, 2),
                              pin("flag1", R::flag1, 98, 1),
                              pin("countA", R::countA, 99, 4),
                              pin("ownerA", R::ownerA, 103, 2),
                              pin("countB", R::countB, 105, 1),
                              pin("flag2", R::flag2, 106, 1),
                              pin("reserved1", R::reserved1, 107, 6),
                              pin("ownerB", R::ownerB, 113, 2),
                              pin("modeA", R::modeA, 115, 1),
                              pin("valueA", R::valueA, 116, 6),
                              pin("reserved2", R::reserved2, 122, 6),
                          });
  expectLayout(pins, R::kLength, 128);
}

// Source sector n is record n + 152, so sectors 1 to 1000 take records 153 to 1152. Target sector
// n is record n + 1. Testing both ends of the range catches a wrong step as well as a wrong start.
TEST(SectorLayout, RecordNumbers) {
  EXPECT_EQ(SourceSectorRecord::recordNumber(1), 153);
  EXPECT_EQ(SourceSectorRecord::recordNumber(1000), 1152);
  EXPECT_EQ(TargetSectorRecord::recordNumber(1), 2);
  EXPECT_EQ(TargetSectorRecord::recordNumber(1000), 1001);
  EXPECT_EQ(kSectorCount, 1000);
}

// Another list without gaps, from text1 at 0 to amount at 120 + 6 = 126. Levels, limits and biases
// form three groups of three two-byte fields from 88 up to 106, while dayStamp at 86 and
// minuteStamp at 114 lie far apart.
TEST(PortLayout, SourceRecordFollowsItsTable) {
  using R = SourcePortRecord;
  expectLayout(
      {
          pin("text1", R::text1, 0, 42),
          pin("text2", R::text2, 42, 42),
          pin("unread1", R::unread1, 84, 2),
          pin("dayStamp", R::dayStamp, 86, 2),
          pin("level1", R::level1, 88, 2),
          pin("level2", R::level2, 90, 2),
          pin("level3", R::level3, 92, 2),
          pin("limit1", R::limit1, 94, 2),
          pin("limit2", R::limit2, 96, 2),
          pin("limit3", R::limit3, 98, 2),
          pin("bias1", R::bias1, 100, 2),
          pin("bias2", R::bias2, 102, 2),
          pin("bias3", R::bias3, 104, 2),
          pin("unread2", R::unread2, 106, 4),
          pin("groupRef", R::groupRef, 110, 2),
          pin("unread3", R::unread3, 112, 2),
          pin("minuteStamp", R::minuteStamp, 114, 2),
          pin("ownerNumber", R::ownerNumber, 116, 2),
          pin("unread4", R::unread4, 118, 2),
          pin("amount", R::amount, 120, 6),
      },
      R::kLength, 126);
}

// The two stamps are neighbours here, at 85 and 87. The single byte of classCode at 84 puts the
// two-byte fields from dayStamp to limit3 on odd offsets. The biases have one byte against two in
// the source, which limits what a converted bias can hold.
TEST(PortLayout, TargetRecordFollowsItsTable) {
  using R = TargetPortRecord;
  expectLayout(
      {
          pin("text1", R::text1, 0, 42),
          pin("text2", R::text2, 42, 42),
          pin("classCode", R::classCode, 84, 1),
          pin("dayStamp", R::dayStamp, 85, 2),
          pin("minuteStamp", R::minuteStamp, 87, 2),
          pin("level1", R::level1, 89, 2),
          pin("level2", R::level2, 91, 2),
          pin("level3", R::level3, 93, 2),
          pin("limit1", R::limit1, 95, 2),
          pin("limit2", R::limit2, 97, 2),
          pin("limit3", R::limit3, 99, 2),
          pin("bias1", R::bias1, 101, 1),
          pin("bias2", R::bias2, 102, 1),
          pin("bias3", R::bias3, 103, 1),
          pin("groupNumber", R::groupNumber, 104, 1),
          pin("sectorLinked", R::sectorLinked, 105, 1),
          pin("reserved", R::reserved, 106, 6),
          pin("ownerNumber", R::ownerNumber, 112, 2),
          pin("amount", R::amount, 114, 6),
      },
      R::kLength, 120);
}

// The per-slot lists name the numbered fields of slots 1, 2 and 3 in order.
TEST(PortLayout, CommoditySlotsInSlotOrder) {
  const std::size_t sourceLevels[] = {88, 90, 92}, sourceLimits[] = {94, 96, 98},
                    sourceBiases[] = {100, 102, 104};
  const std::size_t targetLevels[] = {89, 91, 93}, targetLimits[] = {95, 97, 99},
                    targetBiases[] = {101, 102, 103};
  // A list with its slots in the wrong order would still satisfy the layout pins above, which look
  // at the named fields, so the order is tested separately. The message adds 1 to the index: i = 0
  // reports slot 1.
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(SourcePortRecord::levels[i].offset, sourceLevels[i]) << "slot " << i + 1;
    EXPECT_EQ(SourcePortRecord::limits[i].offset, sourceLimits[i]) << "slot " << i + 1;
    EXPECT_EQ(SourcePortRecord::biases[i].offset, sourceBiases[i]) << "slot " << i + 1;
    EXPECT_EQ(TargetPortRecord::levels[i].offset, targetLevels[i]) << "slot " << i + 1;
    EXPECT_EQ(TargetPortRecord::limits[i].offset, targetLimits[i]) << "slot " << i + 1;
    EXPECT_EQ(TargetPortRecord::biases[i].offset, targetBiases[i]) << "slot " << i + 1;
  }
}

// Source ports follow directly on the source sectors: port p is record p + 1152, so port 1 is
// 1153, one past sector 1000 at 1152. Target port p is record p + 1.
TEST(PortLayout, RecordNumbers) {
  EXPECT_EQ(SourcePortRecord::recordNumber(1), 1153);
  EXPECT_EQ(SourcePortRecord::recordNumber(400), 1552);
  EXPECT_EQ(TargetPortRecord::recordNumber(1), 2);
  EXPECT_EQ(TargetPortRecord::recordNumber(400), 401);
}

}  // namespace
}  // namespace slconvert
