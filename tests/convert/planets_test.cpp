// The planet phase over a file system in memory: 1.03 planet slots in
// "OLD/SLDATA.DAT" (records 1553 to 1702), 2.05 planets in "NEW/SLPLAN.DAT".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "convert/phases.h"
#include "encoding/bytes.h"
#include "support/open_slots.h"
#include "support/phase_fixture.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::bytesAt;
using testing::putBytes;
using testing::valueAt;

// Builds 126-byte source records at literal offsets, runs convertPlanets over them and compares
// the 172-byte records that come out, whole or field by field. A test stores its planets with
// putPlanet, calls run() and reads the results back through planetFor. validPlanet and
// expectedValid form a pair, the second being the converted image of the first, so a change to one
// needs the matching change in the other. Further tests cover the choice between used and free
// slots, number ranges, texts, amounts and the closing of the files, also when a flush fails.
const std::string kSlData = "OLD/SLDATA.DAT";
const std::string kSlPlan = "NEW/SLPLAN.DAT";
// The bounds of dayStamp and dayB move with this day. Some expected bytes are literals worked out
// from it, such as 0x87 0x37 for 14215, so they must change along with it.
constexpr std::int16_t kToday = 14235;  // as the fixture sets it

// A 1.03 planet slot built at literal offsets.
struct SourcePlanet {
  // Starts as zeros, so a field that a test doesn't set holds 0 and not garbage.
  Block bytes = Block(126, 0);

  // Returns the planet itself so that calls can be chained. The value must lie in -32768 to 32767,
  // or the cast stores a different number than the test names.
  SourcePlanet& number(std::size_t offset, int value) {
    storeInt16(bytes, offset, static_cast<std::int16_t>(value));
    return *this;
  }
  // A counted string of capacity 41: the length byte, then 41 bytes of which
  // the first are the text's and the rest the given filler.
  SourcePlanet& text(std::size_t offset, std::uint8_t length, const std::string& chars,
                     std::uint8_t filler) {
    // The length is stored as given and not taken from chars, so a test can claim impossible
    // lengths such as 0, 42 or 255.
    bytes[offset] = length;
    // Writes the full capacity whatever the length says. With the length byte a text takes 42
    // bytes: the one at 0 ends at 41, and the next starts at 42.
    for (std::size_t i = 0; i < 41; ++i) {
      bytes[offset + 1 + i] = i < chars.size() ? static_cast<std::uint8_t>(chars[i]) : filler;
    }
    return *this;
  }
  // Overwrites as many bytes as b holds, so offset plus size must stay within 126. An amount at
  // 120 fills the last six.
  SourcePlanet& raw(std::size_t offset, const Block& b) {
    putBytes(bytes, offset, b);
    return *this;
  }
};

// A planet whose every field is in range, so a converted field and a zeroed
// one are told apart.
SourcePlanet validPlanet(int sector) {
  SourcePlanet p;
  p.text(0, 3, "SOL", 0x11).text(42, 2, "IO", 0x22);
  p.number(84, kToday - 1);
  p.number(86, 100).number(88, 200).number(90, 300).number(92, 400).number(94, 500).number(96, 600);
  p.number(98, 10).number(100, 20).number(102, 30);
  // These two bytes have no place in the new record. Being nonzero, they would show up in a
  // comparison if they were carried over.
  p.raw(104, {0xAB, 0xCD});
  p.number(106, 720).number(108, 700).number(110, 3).number(112, sector);
  p.number(114, 50).number(116, 7).number(118, 800);
  p.raw(120, {0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A});  // 1000
  return p;
}

// What validPlanet becomes: with all fields converted (inUse 1), or with the
// fields after the sector test zero (a sector out of range: inUse 0).
Block expectedValid(int sector, bool inUse) {
  // Bytes not set below, such as 115 and 138 to 171, are expected to be zero.
  Block e(172, 0);
  e[0] = 3;
  e[1] = 'S';
  e[2] = 'O';
  e[3] = 'L';
  for (std::size_t i = 4; i < 42; ++i) e[i] = 0x11;
  e[42] = 2;
  e[43] = 'I';
  e[44] = 'O';
  for (std::size_t i = 45; i < 84; ++i) e[i] = 0x22;
  storeInt16(e, 84, kToday - 1);
  // The layout changes here: the minute stamp moves from source offset 106 to 86, and the six
  // quantities after it widen from 16 to 32 bits.
  storeInt16(e, 86, 720);
  storeInt32(e, 88, 100);
  storeInt32(e, 92, 200);
  storeInt32(e, 96, 300);
  storeInt32(e, 100, 400);
  storeInt32(e, 104, 500);
  storeInt32(e, 108, 600);
  e[112] = 10;
  e[113] = 20;
  e[114] = 30;
  storeInt32(e, 116, 700);
  e[120] = 3;
  // An odd offset, because the one-byte kind at 120 comes right before it with no padding.
  storeInt16(e, 121, static_cast<std::int16_t>(sector));
  if (inUse) {
    e[123] = 1;
    storeInt16(e, 124, 50);
    storeInt16(e, 126, 7);
    storeInt16(e, 128, 800);
    putBytes(e, 130, {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x8F, 0x40});  // 1000.0
  }
  return e;
}

class PlanetsTest : public testing::PhaseFixture {
 protected:
  void putPlanet(std::int32_t r, const SourcePlanet& p) { putRecord(kSlData, 126, r, p.bytes); }
  // The 2.05 record written for 1.03 record r.
  Block planetFor(std::int32_t r) const { return recordOf(kSlPlan, 172, r - 1551); }
  // Planets have to be stored before this call, since it opens the files and converts them in one
  // go.
  void run() {
    openFiles();
    convertPlanets(state);
  }
};

TEST_F(PlanetsTest, ConvertsAWholeRecordByteForByte) {
  // Mixes values in range, on a limit and just past one, so a single record shows copying,
  // limiting and the new layout together. For example, quantity1 12000 becomes 10000 and percent2
  // -1 becomes 0.
  SourcePlanet p;
  p.text(0, 5, "ALPHA", 0xA5).text(42, 41, std::string(41, 'B'), 0x00);
  p.number(84, kToday - 5);                                            // 14230
  p.number(86, 12000).number(88, -5).number(90, 10000).number(92, 0);  // quantity1 to 4
  p.number(94, 1).number(96, 9999);                                    // quantity5, 6
  p.number(98, 101).number(100, -1).number(102, 55);                   // percent1 to 3
  p.raw(104, {0xDE, 0xAD});
  p.number(106, 1440).number(108, 32501).number(110, 7).number(112, 1000);
  p.number(114, kToday + 11).number(116, -60).number(118, 32501);
  p.raw(120, {0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A});  // 1000
  putPlanet(1560, p);
  run();

  // Spelled out as literal bytes rather than through the store helpers, so a mistake in a helper's
  // byte order can't hide on both sides.
  Block expected;
  expected.push_back(5);
  for (char c : std::string("ALPHA")) expected.push_back(static_cast<std::uint8_t>(c));
  expected.insert(expected.end(), 36, 0xA5);
  expected.push_back(41);
  expected.insert(expected.end(), 41, 'B');
  const Block rest{
      0x96, 0x37,                                      // 84 dayStamp 14230
      0xA0, 0x05,                                      // 86 minuteStamp 1440
      0x10, 0x27, 0x00, 0x00,                          // 88 quantity1 10000
      0x00, 0x00, 0x00, 0x00,                          // 92 quantity2 0
      0x10, 0x27, 0x00, 0x00,                          // 96 quantity3 10000
      0x00, 0x00, 0x00, 0x00,                          // 100 quantity4 0
      0x01, 0x00, 0x00, 0x00,                          // 104 quantity5 1
      0x0F, 0x27, 0x00, 0x00,                          // 108 quantity6 9999
      0x64, 0x00, 0x37,                                // 112 percent1 100, percent2 0, percent3 55
      0x00,                                            // 115 extraByte1
      0xF4, 0x7E, 0x00, 0x00,                          // 116 quantity7 32500
      0x06,                                            // 120 kind 6
      0xE8, 0x03,                                      // 121 sector 1000
      0x01,                                            // 123 inUse
      0xA5, 0x37,                                      // 124 dayB 14245
      0xC4, 0xFF,                                      // 126 ownerNumber -60
      0xF4, 0x7E,                                      // 128 quantity8 32500
      0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x8F, 0x40,  // 130 amount 1000.0
      0x00, 0x00,                                      // 138 extraWord
      0x00,                                            // 140 extraByte2
  };
  expected.insert(expected.end(), rest.begin(), rest.end());
  expected.insert(expected.end(), 31, 0x00);  // 141 to 171
  // Guards the hand-written table: 84 bytes of text, 57 listed and 31 zeros make 172.
  ASSERT_EQ(expected.size(), 172u);
  EXPECT_EQ(planetFor(1560), expected);
}

// kFree gives a record of zeros. kFreedBySector keeps the fields converted before the sector test
// and zeroes the sector and what follows it.
enum class Outcome { kInUse, kFree, kFreedBySector };

struct InUseCase {
  // Becomes the suffix of the test's name, so it must be unique and hold only letters, digits or
  // underscores.
  const char* name;
  std::int32_t record;
  int sector;
  Outcome outcome;
};

// GoogleTest finds this by argument lookup and prints the case's name on failure instead of the
// raw bytes of the struct.
void PrintTo(const InUseCase& c, std::ostream* os) {
  *os << c.name;
}

// PlanetsTest is a plain fixture, so the parameter interface has to be added as a second base.
class PlanetInUseTest : public PlanetsTest, public ::testing::WithParamInterface<InUseCase> {};

TEST_P(PlanetInUseTest, DecidesWhichFieldsCarryOver) {
  const InUseCase& c = GetParam();
  // A planet in the slot before leaves its values in the target buffer; none
  // of them may reach the record under test.
  if (c.record > 1553) putPlanet(c.record - 1, validPlanet(9));
  if (c.outcome == Outcome::kFree) {
    // The texts have valid lengths and the other bytes are nonzero, so any field copied from a
    // free slot would break the comparison with zeros.
    SourcePlanet junk;
    junk.bytes.assign(126, 0x5A);
    junk.text(0, 5, "JUNKY", 0x5A).text(42, 6, "JUNKED", 0x5A).number(112, c.sector);
    putPlanet(c.record, junk);
  } else {
    putPlanet(c.record, validPlanet(c.sector));
  }
  run();
  switch (c.outcome) {
    case Outcome::kFree:
      EXPECT_EQ(planetFor(c.record), Block(172, 0));
      break;
    case Outcome::kInUse:
      EXPECT_EQ(planetFor(c.record), expectedValid(c.sector, true));
      break;
    case Outcome::kFreedBySector:
      // Sector 0 is passed because an out-of-range sector is itself stored as zero, not limited to
      // 1000.
      EXPECT_EQ(planetFor(c.record), expectedValid(0, false));
      break;
  }
  if (c.record > 1553) {
    // The neighbour must also come out whole, so freeing a slot may not disturb the record written
    // before it.
    EXPECT_EQ(planetFor(c.record - 1), expectedValid(9, true));
  }
}

// A sector of 0 or less frees a slot outright, except in the first slot, 1553. There 0 counts as
// in range, while -5 fails the sector test and leaves a partly filled record. Above 1000 the
// result is the same in any slot tested, and 1 and 1000 are the limits that still pass.
INSTANTIATE_TEST_SUITE_P(
    Slots, PlanetInUseTest,
    ::testing::Values(InUseCase{"FirstSlotSector0", 1553, 0, Outcome::kInUse},
                      InUseCase{"FirstSlotSectorMinus5", 1553, -5, Outcome::kFreedBySector},
                      InUseCase{"FirstSlotSector1001", 1553, 1001, Outcome::kFreedBySector},
                      InUseCase{"Sector0", 1600, 0, Outcome::kFree},
                      InUseCase{"SectorMinus5", 1600, -5, Outcome::kFree},
                      InUseCase{"LastSlotSectorMinus32768", 1702, -32768, Outcome::kFree},
                      InUseCase{"Sector1001", 1570, 1001, Outcome::kFreedBySector},
                      InUseCase{"Sector32767", 1570, 32767, Outcome::kFreedBySector},
                      InUseCase{"Sector1000", 1554, 1000, Outcome::kInUse},
                      InUseCase{"Sector1", 1702, 1, Outcome::kInUse}),
    [](const ::testing::TestParamInfo<InUseCase>& info) { return std::string(info.param.name); });

// Source and target offsets are listed separately because fields move and change width: quantity1
// goes from two bytes at 86 to four at 88.
struct FieldCase {
  const char* field;
  std::size_t sourceOffset;
  int sourceValue;
  std::size_t targetOffset;
  std::size_t targetWidth;
  std::int32_t expected;
};

// Each case sits in a slot of its own of one run, in a planet otherwise in
// range and in use.
TEST_F(PlanetsTest, TestsEachNumberAgainstItsRange) {
  // Out-of-range numbers are handled in three ways. Quantities, percents, kind and dayB go to the
  // nearest limit. minuteStamp and ownerNumber become 0, so 152 gives 0 and not 151. dayStamp
  // falls back to today - 20 on either side, so even today + 1 gives 14215.
  const std::vector<FieldCase> cases = {
      {"dayStamp today - 21", 84, kToday - 21, 84, 2, kToday - 20},
      {"dayStamp today + 1", 84, kToday + 1, 84, 2, kToday - 20},
      {"dayStamp 0", 84, 0, 84, 2, kToday - 20},
      {"dayStamp today - 20", 84, kToday - 20, 84, 2, kToday - 20},
      {"dayStamp today - 19", 84, kToday - 19, 84, 2, kToday - 19},
      {"dayStamp today", 84, kToday, 84, 2, kToday},
      {"minuteStamp 1440", 106, 1440, 86, 2, 1440},
      {"minuteStamp 0", 106, 0, 86, 2, 0},
      {"minuteStamp 1441", 106, 1441, 86, 2, 0},
      {"minuteStamp -1", 106, -1, 86, 2, 0},
      {"quantity1 12000", 86, 12000, 88, 4, 10000},
      {"quantity1 -5", 86, -5, 88, 4, 0},
      {"quantity1 10000", 86, 10000, 88, 4, 10000},
      {"quantity2 -32768", 88, -32768, 92, 4, 0},
      {"quantity3 10001", 90, 10001, 96, 4, 10000},
      {"quantity4 32767", 92, 32767, 100, 4, 10000},
      {"quantity5 9999", 94, 9999, 104, 4, 9999},
      {"quantity6 -1", 96, -1, 108, 4, 0},
      {"percent1 101", 98, 101, 112, 1, 100},
      {"percent1 100", 98, 100, 112, 1, 100},
      {"percent2 -1", 100, -1, 113, 1, 0},
      {"percent3 300", 102, 300, 114, 1, 100},
      {"quantity7 32501", 108, 32501, 116, 4, 32500},
      {"quantity7 32500", 108, 32500, 116, 4, 32500},
      {"quantity7 -32768", 108, -32768, 116, 4, 0},
      {"kind 7", 110, 7, 120, 1, 6},
      {"kind 6", 110, 6, 120, 1, 6},
      {"kind -1", 110, -1, 120, 1, 0},
      {"kind 262", 110, 262, 120, 1, 6},
      {"dayB today + 11", 114, kToday + 11, 124, 2, kToday + 10},
      {"dayB today + 10", 114, kToday + 10, 124, 2, kToday + 10},
      {"dayB 0", 114, 0, 124, 2, 0},
      {"dayB -1", 114, -1, 124, 2, 0},
      {"ownerNumber -61", 116, -61, 126, 2, 0},
      {"ownerNumber 152", 116, 152, 126, 2, 0},
      {"ownerNumber -60", 116, -60, 126, 2, -60},
      {"ownerNumber 151", 116, 151, 126, 2, 151},
      {"quantity8 32501", 118, 32501, 128, 2, 32500},
      {"quantity8 32767", 118, 32767, 128, 2, 32500},
      {"quantity8 -1", 118, -1, 128, 2, 0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SourcePlanet p = validPlanet(5);
    p.number(cases[i].sourceOffset, cases[i].sourceValue);
    // Starts at 1554 to avoid the first slot's special treatment. Slots run to 1702, so at most
    // 149 cases fit in one run.
    putPlanet(1554 + static_cast<std::int32_t>(i), p);
  }
  run();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FieldCase& c = cases[i];
    const Block record = planetFor(1554 + static_cast<std::int32_t>(i));
    ASSERT_EQ(record.size(), 172u) << c.field;
    EXPECT_EQ(valueAt(record, c.targetOffset, c.targetWidth), c.expected) << c.field;
    // A bad number is corrected without freeing the planet; only the sector decides that.
    EXPECT_EQ(record[123], 1) << c.field;
  }
}

TEST_F(PlanetsTest, KeepsTextsOfLength1To41Whole) {
  struct TextCase {
    std::size_t offset;
    std::uint8_t length;
    bool kept;
  };
  // The stored text is the same in each case and only the length byte varies, with 1 and 41 as the
  // accepted limits for both fields.
  const std::vector<TextCase> cases = {
      {0, 0, false},  {0, 1, true},  {0, 41, true},  {0, 42, false},  {0, 255, false},
      {42, 0, false}, {42, 1, true}, {42, 41, true}, {42, 42, false}, {42, 200, false},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SourcePlanet p = validPlanet(5);
    p.text(cases[i].offset, cases[i].length, "TEXT", 0xC3);
    putPlanet(1554 + static_cast<std::int32_t>(i), p);
  }
  run();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const TextCase& c = cases[i];
    const auto r = 1554 + static_cast<std::int32_t>(i);
    const Block record = planetFor(r);
    ASSERT_EQ(record.size(), 172u);
    const Block text = bytesAt(record, c.offset, 42);
    Block expected(42, 0);
    if (c.kept) {
      // Taken from the source record, since an accepted field is copied as all 42 bytes. With
      // length 1 the unused "EXT" is carried as well.
      expected = bytesAt(recordOf(kSlData, 126, r), c.offset, 42);
      EXPECT_EQ(expected[0], c.length);
      EXPECT_EQ(expected[41], 0xC3);  // the filler is carried too
    }
    // The length is widened to int because a one-byte integer would be streamed as a character.
    EXPECT_EQ(text, expected) << "offset " << c.offset << " length " << int{c.length};
  }
}

TEST_F(PlanetsTest, CarriesAmountsAsWholeDoubles) {
  struct AmountCase {
    Block stored;
    double expected;
  };
  // The first byte is the exponent, offset by 129, and the top bit of the last byte is the sign.
  // Exponent 157 thus gives 2 to the 28th, or 268435456. The second case lies just under 2 to the
  // 29th and rounds up to it; a negative amount becomes 0.
  const std::vector<AmountCase> cases = {
      {{0xC8, 0x00, 0x00, 0x00, 0x00, 0x00}, 268435456.0},  // exponent byte 200 read as 157
      {{0x9D, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 536870912.0},
      {{0x82, 0x00, 0x00, 0x00, 0x00, 0x20}, 2.0},  // 2.5, half to even
      {{0x8A, 0x00, 0x00, 0x00, 0x00, 0xFA}, 0.0},  // -1000
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0.0},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SourcePlanet p = validPlanet(5);
    p.raw(120, cases[i].stored);
    putPlanet(1554 + static_cast<std::int32_t>(i), p);
  }
  run();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Block record = planetFor(1554 + static_cast<std::int32_t>(i));
    ASSERT_EQ(record.size(), 172u);
    // Exact equality is fine here, as the expected values are whole numbers that a double holds
    // exactly.
    EXPECT_EQ(loadFloat64(record, 130), cases[i].expected) << "case " << i;
  }
}

// With no planet in "SLDATA.DAT" every slot reads as zero bytes: the first is
// in use all the same, with only its stamp (0 is out of range, so today - 20)
// and the flag set; every other slot is free and all zero bytes.
TEST_F(PlanetsTest, TheFirstSlotIsInUseEvenAsZeroBytes) {
  run();
  Block first(172, 0);
  first[84] = 0x87;  // 14215
  first[85] = 0x37;
  first[123] = 1;
  EXPECT_EQ(planetFor(1553), first);
  for (std::int32_t r = 1554; r <= 1702; ++r) {
    EXPECT_EQ(planetFor(r), Block(172, 0)) << "record " << r;
  }
}

TEST_F(PlanetsTest, ClosesEveryFileAtItsEnd) {
  run();
  // Checks both sides: no slot is left open in the converter's own table, and the file system
  // counts no open file.
  EXPECT_EQ(testing::openSlots(state.files), std::vector<int>{});
  EXPECT_EQ(fs.openFiles(), 0);
}

TEST_F(PlanetsTest, ClosesTheFilesBeforeTheEmptyLines) {
  // Only a flush of the new planet file fails; other operations return 0 and go on, so the
  // conversion itself runs to its end.
  fs.setFaultRule([](testing::MemoryFileSystem::Operation op, const std::string& path) {
    return op == testing::MemoryFileSystem::Operation::kFlush && path == kSlPlan
               ? errorcode::kDiskFull
               : 0;
  });
  // Opened outside codeOf, so the code caught below can only come from convertPlanets.
  openFiles();
  EXPECT_EQ(testing::codeOf([&] { convertPlanets(state); }), errorcode::kDiskFull)
      << "the failing close did not reach the caller";
  // All fifty dots are out but nothing follows them, which shows that the close fails before the
  // empty lines are printed.
  EXPECT_EQ(console.transcript(), "Moving Planet Records\n" + std::string(50, '.'));
  // Even the file whose flush failed must not stay open.
  EXPECT_EQ(fs.openFiles(), 0);
}

}  // namespace
}  // namespace slconvert
