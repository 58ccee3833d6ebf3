// The sector phase: the 1.03 sectors of "SLDATA.DAT" records 153 to 1152 into
// "SLSECT.DAT" records 2 to 1001, and the ports the sectors name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "convert/phases.h"
#include "formats/source_sector_record.h"
#include "formats/target_sector_record.h"
#include "game/file_table.h"
#include "support/phase_fixture.h"
#include "support/record_bytes.h"

namespace slconvert {
namespace {

using testing::Block;
using S = SourceSectorRecord;
using T = TargetSectorRecord;
using testing::bytesAt;
using testing::putBytes;
using testing::textBlock;

const std::string kSlData = "OLD/SLDATA.DAT";
const std::string kSlSect = "NEW/SLSECT.DAT";

// Tests put their source records first, then run() opens the files and converts, then sector()
// reads the result back. Sector s is source record 152 + s and target record s + 1, so sector 1000
// goes from record 1152 to record 1001.
class SectorsTest : public testing::PhaseFixture {
 protected:
  static Block zeroSector() { return Block(126, 0); }
  // A sector with one valid link, so that a case shows only its own rule.
  static Block plainSector() {
    // Without a link the phase would add one to sector 1, which would mix the link rule into tests
    // of other fields.
    Block r = zeroSector();
    set(r, S::links[0], std::int16_t{2});
    return r;
  }
  void putSector(int s, const Block& r) { putRecord(kSlData, 126, 152 + s, r); }
  Block sector(int s) const { return recordOf(kSlSect, 128, s + 1); }
  void run() {
    openFiles();
    convertSectors(state);
  }
};

TEST_F(SectorsTest, TextsOfOneToFortyOneCharactersAreCopiedWholeOthersBlanked) {
  struct Case {
    std::uint8_t length;
    bool copied;
  };
  // Both texts follow the same rule here, and an empty text counts as blank: lengths 1 and 41 are
  // the outermost ones kept.
  const Case cases[] = {{0, false}, {1, true}, {20, true}, {41, true}, {42, false}, {255, false}};
  int s = 1;
  for (const Case& c : cases) {
    Block r = plainSector();
    // The two texts use different letters, so a swap of the fields would fail the comparison.
    const Block text1 = textBlock(c.length, 'A'), text2 = textBlock(c.length, 'a');
    putBytes(r, S::text1.offset, text1);
    putBytes(r, S::text2.offset, text2);
    putSector(s++, r);
  }
  run();
  s = 1;
  for (const Case& c : cases) {
    const Block out = sector(s++);
    ASSERT_EQ(out.size(), 128u);
    const Block text1 = bytesAt(out, 0, 42), text2 = bytesAt(out, 42, 42);
    EXPECT_EQ(text1, c.copied ? textBlock(c.length, 'A') : Block(42, 0)) << "length " << +c.length;
    EXPECT_EQ(text2, c.copied ? textBlock(c.length, 'a') : Block(42, 0)) << "length " << +c.length;
  }
}

TEST_F(SectorsTest, LinksOutsideTheSectorsBecomeGapsAndNoLinkLeadsToSectorOne) {
  struct Case {
    std::int16_t links[6];
    std::int16_t expected[6];
  };
  // Links from 1 to 1000 stay in their own entry and others become 0 in place, without closing the
  // gap: 0, 5, 2000, 7 gives 0, 5, 0, 7. Entry 1 becomes 1 only if none of the six survives; a
  // single link in entry 6 is enough to prevent that.
  const Case cases[] = {
      {{1001, 0, -1, 2000, -32768, 32767}, {1, 0, 0, 0, 0, 0}},
      {{0, 5, 2000, 7, -3, 0}, {0, 5, 0, 7, 0, 0}},
      {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}},
      {{0, 0, 0, 0, 0, 1000}, {0, 0, 0, 0, 0, 1000}},
      {{1, 1000, 999, 2, 0, 0}, {1, 1000, 999, 2, 0, 0}},
      {{-1000, -1, 0, 1001, 0, 0}, {1, 0, 0, 0, 0, 0}},
  };
  int s = 1;
  for (const Case& c : cases) {
    Block r = zeroSector();
    for (std::size_t i = 0; i < 6; ++i) set(r, S::links[i], c.links[i]);
    putSector(s++, r);
  }
  run();
  s = 1;
  for (const Case& c : cases) {
    const Block out = sector(s);
    for (std::size_t i = 0; i < 6; ++i) {
      EXPECT_EQ(loadInt16(out, 84 + 2 * i), c.expected[i]) << "sector " << s << " entry " << i + 1;
    }
    ++s;
  }
}

TEST_F(SectorsTest, PortNumbersAreKeptOrClearedAndNamedPortsFlagged) {
  struct Case {
    std::int16_t port;
    std::int16_t expected;
  };
  // Kept are 0 to 400 and the special value -2; its neighbours -1 and -3 become 0. Port 7 appears
  // twice to show that a flag stays 1 when several sectors name the same port.
  const Case cases[] = {{400, 400}, {401, 0},    {-2, -2}, {-1, 0}, {0, 0}, {1, 1},
                        {32767, 0}, {-32768, 0}, {-3, 0},  {7, 7},  {7, 7}, {-400, 0}};
  int s = 1;
  for (const Case& c : cases) {
    Block r = plainSector();
    set(r, S::portNumber, c.port);
    putSector(s++, r);
  }
  run();
  s = 1;
  for (const Case& c : cases) {
    EXPECT_EQ(loadInt16(sector(s++), 96), c.expected) << "port number " << c.port;
  }
  // Index 0 is checked too: sectors whose port number is or becomes 0, and the one with -2, must
  // not set a flag.
  for (std::size_t p = 0; p <= 400; ++p) {
    const bool named = p == 1 || p == 7 || p == 400;
    EXPECT_EQ(state.portLinkFlags[p], named ? 1 : 0) << "port " << p;
  }
}

TEST_F(SectorsTest, CountAIsLimitedAndWithoutItOwnerModeAndValueAreNone) {
  const Real6 k1000 = {0x8A, 0, 0, 0, 0, 0x7A};
  const Real6 kZero{};
  struct Case {
    std::int16_t countA, ownerA, modeA;
    Real6 valueA;
    std::int32_t expectedCount;
    std::int16_t expectedOwner;
    std::uint8_t expectedMode;
    Real6 expectedValue;
  };
  // The count decides first. Owner -61 lies outside -60..151 and becomes -1 beside a count of 1,
  // but 0 beside a count of -5, where mode and value are cleared as well. With a count above zero
  // the mode is limited to 0..2, so 3 becomes 2 and -1 becomes 0.
  const Case cases[] = {
      {30001, 5, 1, k1000, 30000, 5, 1, k1000},     {32767, 151, 2, k1000, 30000, 151, 2, k1000},
      {30000, -60, 0, k1000, 30000, -60, 0, k1000}, {1, -61, 3, k1000, 1, -1, 2, k1000},
      {1, 152, -1, k1000, 1, -1, 0, k1000},         {2, -32768, 32767, kZero, 2, -1, 2, kZero},
      {3, 32767, -32768, k1000, 3, -1, 0, k1000},   {0, 77, 2, k1000, 0, 0, 0, kZero},
      {-5, -61, 3, k1000, 0, 0, 0, kZero},          {-32768, 152, 1, k1000, 0, 0, 0, kZero},
  };
  int s = 1;
  for (const Case& c : cases) {
    Block r = plainSector();
    set(r, S::countA, c.countA);
    set(r, S::ownerA, c.ownerA);
    set(r, S::modeA, c.modeA);
    set(r, S::valueA, c.valueA);
    putSector(s++, r);
  }
  run();
  s = 1;
  for (const Case& c : cases) {
    const Block out = sector(s++);
    const std::string name = "countA " + std::to_string(c.countA);
    // The 16-bit source count is widened to 32 bits in the target, bytes 99 to 102, so the owner
    // follows at 103.
    EXPECT_EQ(loadInt32(out, 99), c.expectedCount) << name;
    EXPECT_EQ(loadInt16(out, 103), c.expectedOwner) << name;
    EXPECT_EQ(out[115], c.expectedMode) << name;
    EXPECT_EQ(bytesAt(out, 116, 6), Block(c.expectedValue.begin(), c.expectedValue.end())) << name;
  }
}

TEST_F(SectorsTest, CountBIsLimitedAndWithoutItOwnerBIsNone) {
  struct Case {
    std::int16_t countB, ownerB;
    std::uint8_t expectedCount;
    std::int16_t expectedOwner;
  };
  // Count B is limited to 99 and stored in one byte. An owner of -61 gives -1 beside a count of 1
  // but 0 beside a count of 0, because a missing count overrides the owner rule.
  const Case cases[] = {
      {100, 10, 99, 10}, {99, 151, 99, 151}, {1, -60, 1, -60}, {1, -61, 1, -1},
      {1, 152, 1, -1},   {32767, 0, 99, 0},  {0, -61, 0, 0},   {-5, 77, 0, 0},
  };
  int s = 1;
  for (const Case& c : cases) {
    Block r = plainSector();
    set(r, S::countB, c.countB);
    set(r, S::ownerB, c.ownerB);
    putSector(s++, r);
  }
  run();
  s = 1;
  for (const Case& c : cases) {
    const Block out = sector(s++);
    EXPECT_EQ(out[105], c.expectedCount) << "countB " << c.countB;
    EXPECT_EQ(loadInt16(out, 113), c.expectedOwner) << "countB " << c.countB;
  }
}

TEST_F(SectorsTest, ValueAIsCarriedOverAsAWholeAmount) {
  struct Case {
    Real6 stored;
    Real6 expected;
  };
  // An exponent byte above 157 (0x9D) is read as 157, which stands for 2^28. With a full mantissa
  // the value lies just below 2^29 and rounds up to it, hence 0x9E in the result. Halves round to
  // the even neighbour, so 2.5 goes down and 3.5 goes up.
  const Case cases[] = {
      {{0x8A, 0, 0, 0, 0, 0x7A}, {0x8A, 0, 0, 0, 0, 0x7A}},                    // 1000
      {{0x9D, 0, 0xF8, 0xFF, 0xFF, 0x7F}, {0x9D, 0, 0xF8, 0xFF, 0xFF, 0x7F}},  // 2^29 - 1
      {{0xC8, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, {0x9E, 0, 0, 0, 0, 0}},           // exponent 200: 2^29
      {{0xC8, 0, 0, 0, 0, 0}, {0x9D, 0, 0, 0, 0, 0}},                          // as 157: 2^28
      {{0x82, 0, 0, 0, 0, 0x20}, {0x82, 0, 0, 0, 0, 0}},                       // 2.5 to 2
      {{0x82, 0, 0, 0, 0, 0x60}, {0x83, 0, 0, 0, 0, 0}},                       // 3.5 to 4
      {{0x8A, 0, 0, 0, 0, 0xFA}, {0, 0, 0, 0, 0, 0}},                          // -1000
      {{0x00, 0, 0, 0, 0, 0x01}, {0, 0, 0, 0, 0, 0}},                          // tiny
  };
  int s = 1;
  for (const Case& c : cases) {
    // A count of at least 1 is needed here, since a sector without count A loses its value
    // whatever the amount rule gives.
    Block r = plainSector();
    set(r, S::countA, std::int16_t{1});
    set(r, S::valueA, c.stored);
    putSector(s++, r);
  }
  run();
  s = 1;
  for (const Case& c : cases) {
    const Block out = sector(s);
    EXPECT_EQ(bytesAt(out, 116, 6), Block(c.expected.begin(), c.expected.end())) << "sector " << s;
    ++s;
  }
}

// Sector 1 sets every field, worked out by hand; sector 2 is all zero bytes
// and must keep nothing of sector 1 nor of the buffer's earlier content.
TEST_F(SectorsTest, ConvertsWholeRecordsByteForByte) {
  Block r(126, 0);
  r[0] = 3;  // text1 "Sol", filler kept
  r[1] = 'S', r[2] = 'o', r[3] = 'l';
  for (std::size_t i = 4; i < 42; ++i) r[i] = 'x';
  r[42] = 42;  // text2 too long
  for (std::size_t i = 43; i < 84; ++i) r[i] = 'Q';
  const std::uint8_t links[] = {0x02, 0x00, 0x00, 0x00, 0xE9, 0x03,   // 2, 0, 1001
                                0xE7, 0x03, 0xFD, 0xFF, 0xE8, 0x03};  // 999, -3, 1000
  putBytes(r, 84, links);
  r[96] = 0x2C, r[97] = 0x01;                                         // port 300
  // Bytes that the conversion does not read get a pattern of their own, so that one copied by
  // mistake shows up against the expected record.
  for (std::size_t i = 98; i < 104; ++i) r[i] = 0xAA;                 // not read
  r[104] = 0x39, r[105] = 0x30;                                       // countA 12345
  // In the source owner B comes before owner A, while in the target owner A is at 103 and owner B
  // at 113; the differing values -61 and -60 reveal a mix-up.
  r[106] = 0xC3, r[107] = 0xFF;                                       // ownerB -61
  r[108] = 0x96, r[109] = 0x00;                                       // countB 150
  r[110] = 0xC4, r[111] = 0xFF;                                       // ownerA -60
  for (std::size_t i = 112; i < 118; ++i) r[i] = 0xBB;                // not read
  r[118] = 0x07, r[119] = 0x00;                                       // modeA 7
  const std::uint8_t value[] = {0x8F, 0x00, 0x00, 0x00, 0xE8, 0x7D};  // 32500
  putBytes(r, 120, value);
  putSector(1, r);
  putSector(2, Block(126, 0));
  // Records 2 and 3 receive sectors 1 and 2. The old 0xEE content must be overwritten in full,
  // including the bytes expected to be 0.
  putRecord(kSlSect, 128, 1, Block(128, 0xEE));
  putRecord(kSlSect, 128, 2, Block(128, 0xEE));
  putRecord(kSlSect, 128, 3, Block(128, 0xEE));
  // No rule sets target bytes 98, 106 to 112 and 122 to 127. They are expected as 0, so a buffer
  // that was not cleared before use would leave 0xDD there.
  state.buffers.targetSector.fill(0xDD);

  run();

  Block expected(128, 0);
  putBytes(expected, 0, bytesAt(r, 0, 42));
  // 1001 and -3 have become 0 in their places, while 1000, the highest sector, is kept.
  const std::uint8_t expectedLinks[] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                        0xE7, 0x03, 0x00, 0x00, 0xE8, 0x03};
  putBytes(expected, 84, expectedLinks);
  expected[96] = 0x2C, expected[97] = 0x01;
  expected[99] = 0x39, expected[100] = 0x30, expected[101] = 0x00, expected[102] = 0x00;
  expected[103] = 0xC4, expected[104] = 0xFF;  // ownerA -60
  expected[105] = 99;                          // countB
  // Count B was 150 and so above zero, which is why the invalid owner -61 gives -1, two 0xFF
  // bytes, and not 0.
  expected[113] = 0xFF, expected[114] = 0xFF;  // ownerB -1
  expected[115] = 2;                           // modeA
  putBytes(expected, 116, value);
  EXPECT_EQ(sector(1), expected);

  Block empty(128, 0);
  // Six zero links trigger the fallback, so this is the only byte of an all-zero sector that is
  // not 0.
  empty[84] = 1;  // the link to sector 1
  EXPECT_EQ(sector(2), empty);
  EXPECT_EQ(sector(1000), empty);  // past the end of "SLDATA.DAT"
}

// A pass that runs again (after the dialog restarted) knows only the links
// of its own sectors.
TEST_F(SectorsTest, EveryPassStartsWithNoPortLinks) {
  Block r = plainSector();
  set(r, S::portNumber, std::int16_t{9});
  putSector(1, r);
  run();
  // The first pass must really have set flag 9, otherwise finding it 0 after the second pass would
  // prove nothing.
  ASSERT_EQ(state.portLinkFlags[9], 1);

  // The files are closed before the source record is replaced, because run() opens them again for
  // the second pass.
  state.files.closeAll();
  set(r, S::portNumber, std::int16_t{10});
  putSector(1, r);
  run();
  EXPECT_EQ(state.portLinkFlags[9], 0);
  EXPECT_EQ(state.portLinkFlags[10], 1);
  // The count covers the whole array, so a flag left over at an index not checked above would fail
  // too.
  EXPECT_EQ(std::count(state.portLinkFlags.begin(), state.portLinkFlags.end(), 1), 1);
}

}  // namespace
}  // namespace slconvert
