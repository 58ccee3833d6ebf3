// The byte layouts of the player slot and its companion records in the 1.03
// game, and of the player and ship records of the 2.05 game, pinned field by
// field against the record tables.
#include <gtest/gtest.h>

#include "formats/game_numbering.h"
#include "formats/source_avoids_record.h"
#include "formats/source_bank_record.h"
#include "formats/source_player_record.h"
#include "formats/source_ship_record.h"
#include "formats/source_travels_record.h"
#include "formats/target_ship_record.h"
#include "formats/target_user_record.h"
#include "support/layout_check.h"

namespace slconvert {
namespace {

using testing::expectLayout;
using testing::pin;

// The pins in this file give no field type, just offset and width, so signedness and number format
// are not stated by these tables. The rows are contiguous: 84 bytes of text, eighteen two-byte
// fields up to 120, then six bytes of amount, ending at 126.
TEST(PlayerLayout, SourcePlayerRecordFollowsItsTable) {
  using R = SourcePlayerRecord;
  // numberA to numberL all live in this one record. In the target the same names are split: A, H,
  // I, K and L are in the user record, while B to G and J are in the ship record. inUse appears in
  // both.
  expectLayout(
      {
          pin("textA", R::textA, 0, 42),
          pin("textB", R::textB, 42, 42),
          pin("unread", R::unread, 84, 2),
          pin("partyRef", R::partyRef, 86, 2),
          pin("numberA", R::numberA, 88, 2),
          pin("numberB", R::numberB, 90, 2),
          pin("locationCode", R::locationCode, 92, 2),
          pin("numberC", R::numberC, 94, 2),
          pin("numberD", R::numberD, 96, 2),
          pin("numberE", R::numberE, 98, 2),
          pin("numberF", R::numberF, 100, 2),
          pin("numberG", R::numberG, 102, 2),
          pin("numberH", R::numberH, 104, 2),
          pin("numberI", R::numberI, 106, 2),
          pin("numberJ", R::numberJ, 108, 2),
          pin("inUse", R::inUse, 110, 2),
          pin("locationDetail", R::locationDetail, 112, 2),
          pin("secondSector", R::secondSector, 114, 2),
          pin("numberK", R::numberK, 116, 2),
          pin("numberL", R::numberL, 118, 2),
          pin("amount", R::amount, 120, 6),
      },
      R::kLength, 126);
  // Slots and player numbers are two different scales, one apart. Slots 3 to 152 and numbers 2 to
  // 151 both cover 150 values, so the first number, 2, lines up with slot 3 and the last, 151,
  // with slot 152. Using one where the other is meant shifts everything by one player.
  EXPECT_EQ(kFirstPlayerSlot, 3);
  EXPECT_EQ(kLastPlayerSlot, 152);
  // Players 2 to 151; owner references -60 to 151.
  EXPECT_EQ(kFirstPlayerNumber, 2);
  EXPECT_EQ(kLastPlayerNumber, 151);
  // The lower bound is negative, so an owner reference needs a signed type, and the upper bound of
  // 151 is beyond the 127 a signed byte can hold. The two-byte ownerNumber of the target ship
  // record has room for both ends.
  EXPECT_EQ(kLowestOwner, -60);
  EXPECT_EQ(kHighestOwner, 151);
}

// The two text fields take 46 + 31 = 77 bytes, an odd total, so each of the nineteen two-byte
// fields behind them starts on an odd offset. The record ends at 77 + 19 * 2 = 115, and reading it
// through a naturally aligned struct would go wrong from shipNumberA on.
TEST(PlayerLayout, SourceShipRecordFollowsItsTable) {
  using R = SourceShipRecord;
  expectLayout(
      {
          pin("textA", R::textA, 0, 46),
          pin("textB", R::textB, 46, 31),
          pin("shipNumberA", R::shipNumberA, 77, 2),
          pin("unread", R::unread, 79, 2),
          pin("shipNumberB", R::shipNumberB, 81, 2),
          pin("shipNumberC", R::shipNumberC, 83, 2),
          pin("shipFlagA", R::shipFlagA, 85, 2),
          pin("shipNumberD", R::shipNumberD, 87, 2),
          pin("shipNumberE", R::shipNumberE, 89, 2),
          pin("shipNumberF", R::shipNumberF, 91, 2),
          pin("shipNumberG", R::shipNumberG, 93, 2),
          pin("shipNumberH", R::shipNumberH, 95, 2),
          pin("shipNumberI", R::shipNumberI, 97, 2),
          pin("shipNumberJ", R::shipNumberJ, 99, 2),
          pin("shipNumberK", R::shipNumberK, 101, 2),
          pin("shipNumberL", R::shipNumberL, 103, 2),
          pin("shipNumberM", R::shipNumberM, 105, 2),
          pin("shipNumberN", R::shipNumberN, 107, 2),
          pin("shipFlagB", R::shipFlagB, 109, 2),
          pin("shipFlagC", R::shipFlagC, 111, 2),
          pin("shipFlagD", R::shipFlagD, 113, 2),
      },
      R::kLength, 115);
}

// Each of these three records holds a single field that starts at 0 and fills the whole length, so
// a width and its kLength have to change together.
TEST(PlayerLayout, CompanionRecordsFollowTheirTables) {
  expectLayout({pin("balance", SourceBankRecord::balance, 0, 6)}, SourceBankRecord::kLength, 6);
  // The arguments are the first and last player slots, and the record number is the slot minus
  // one: 3 gives 2 and 152 gives 151. Balance records therefore run over the same values as the
  // player numbers, not the slots.
  EXPECT_EQ(SourceBankRecord::recordNumber(3), 2);
  EXPECT_EQ(SourceBankRecord::recordNumber(152), 151);
  // The target user record gives travelsBlock and avoidsBlock 625 bytes each, against 132 for
  // either content field here, so source and target widths are not interchangeable.
  expectLayout({pin("content", SourceTravelsRecord::content, 0, 132)}, SourceTravelsRecord::kLength,
               132);
  expectLayout({pin("content", SourceAvoidsRecord::content, 0, 132)}, SourceAvoidsRecord::kLength,
               132);
}

// What the source spreads over the player, bank, travels and avoids records has same-themed fields
// inside this one record. bankBalance is eight bytes where the source balance has six, yet amount
// keeps its six bytes, so the two money-like widths must not be treated alike.
TEST(PlayerLayout, TargetUserRecordFollowsItsTable) {
  using R = TargetUserRecord;
  // numberH and numberI drop from two bytes to one, so values above what a byte holds no longer
  // fit, while numberK and numberL grow to four. The reserved rows keep the sum whole: reserved1
  // covers 90 to 92, which is what puts travelsBlock at 93, and 93 + 625 = 718 starts avoidsBlock.
  expectLayout(
      {
          pin("textA", R::textA, 0, 42),
          pin("textB", R::textB, 42, 42),
          pin("dayStamp", R::dayStamp, 84, 2),
          pin("partyRef", R::partyRef, 86, 2),
          pin("numberA", R::numberA, 88, 2),
          pin("reserved1", R::reserved1, 90, 3),
          pin("travelsBlock", R::travelsBlock, 93, 625),
          pin("avoidsBlock", R::avoidsBlock, 718, 625),
          pin("reserved2", R::reserved2, 1343, 20),
          pin("bankBalance", R::bankBalance, 1363, 8),
          pin("reserved3", R::reserved3, 1371, 26),
          pin("flagA", R::flagA, 1397, 1),
          pin("flagB", R::flagB, 1398, 1),
          pin("flagC", R::flagC, 1399, 1),
          pin("reserved4", R::reserved4, 1400, 1),
          pin("locationSector", R::locationSector, 1401, 2),
          pin("numberH", R::numberH, 1403, 1),
          pin("numberI", R::numberI, 1404, 1),
          pin("inUse", R::inUse, 1405, 1),
          pin("locationDetail", R::locationDetail, 1406, 2),
          pin("secondSector", R::secondSector, 1408, 2),
          pin("numberK", R::numberK, 1410, 4),
          pin("numberL", R::numberL, 1414, 4),
          pin("playerNumber", R::playerNumber, 1418, 2),
          pin("amount", R::amount, 1420, 6),
      },
      R::kLength, 1426);
}

// This record mixes same-named fields from the source player and ship records, and similar names
// are distinct fields: numberB is four bytes at 89, shipNumberB one byte at 112.
TEST(PlayerLayout, TargetShipRecordFollowsItsTable) {
  using R = TargetShipRecord;
  // Widths do not follow one rule. shipNumberA grows to four bytes, B to G, J and K shrink to one,
  // and H, I, L, M and N stay at two. The zeroed and reserved rows hold later offsets in place;
  // the last, 153 + 3, reaches the length of 156.
  expectLayout(
      {
          pin("textA", R::textA, 0, 46),
          pin("textB", R::textB, 46, 31),
          pin("zeroedA", R::zeroedA, 77, 11),
          pin("inUse", R::inUse, 88, 1),
          pin("numberB", R::numberB, 89, 4),
          pin("numberC", R::numberC, 93, 4),
          pin("numberD", R::numberD, 97, 1),
          pin("numberE", R::numberE, 98, 1),
          pin("numberF", R::numberF, 99, 1),
          pin("numberG", R::numberG, 100, 1),
          pin("numberJ", R::numberJ, 101, 1),
          pin("locationSector", R::locationSector, 102, 2),
          pin("locationDetail", R::locationDetail, 104, 2),
          pin("ownerNumber", R::ownerNumber, 106, 2),
          pin("shipNumberA", R::shipNumberA, 108, 4),
          pin("shipNumberB", R::shipNumberB, 112, 1),
          pin("shipNumberC", R::shipNumberC, 113, 1),
          pin("shipFlagA", R::shipFlagA, 114, 1),
          pin("shipNumberD", R::shipNumberD, 115, 1),
          pin("locationFlag", R::locationFlag, 116, 1),
          pin("shipNumberE", R::shipNumberE, 117, 1),
          pin("shipNumberF", R::shipNumberF, 118, 1),
          pin("shipNumberG", R::shipNumberG, 119, 1),
          pin("zeroedB", R::zeroedB, 120, 1),
          pin("reserved1", R::reserved1, 121, 6),
          pin("shipNumberH", R::shipNumberH, 127, 2),
          pin("shipNumberI", R::shipNumberI, 129, 2),
          pin("shipNumberJ", R::shipNumberJ, 131, 1),
          pin("shipNumberK", R::shipNumberK, 132, 1),
          pin("shipNumberL", R::shipNumberL, 133, 2),
          pin("shipNumberM", R::shipNumberM, 135, 2),
          pin("shipNumberN", R::shipNumberN, 137, 2),
          pin("shipFlagB", R::shipFlagB, 139, 1),
          pin("shipFlagC", R::shipFlagC, 140, 1),
          pin("shipFlagD", R::shipFlagD, 141, 1),
          pin("zeroedC", R::zeroedC, 142, 2),
          pin("reserved2", R::reserved2, 144, 8),
          pin("zeroedD", R::zeroedD, 152, 1),
          pin("reserved3", R::reserved3, 153, 3),
      },
      R::kLength, 156);
}

}  // namespace
}  // namespace slconvert
