// The settings phase over a file system in memory: the field rules at their
// bounds, the bytes of the configuration record it keeps, and its screen.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "convert/phases.h"
#include "game/file_table.h"
#include "support/open_slots.h"
#include "support/phase_fixture.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::bytesAt;
using testing::patterned;
using testing::put16;
using testing::putBytes;
using testing::valueAt;

// The phase reads two records of 126 bytes from this file: number 1 is recordA and number 2 is
// recordB.
constexpr const char* kSlData = "OLD/SLDATA.DAT";
// The phase writes its result into record 1 here, 354 bytes long. Whether the file exists
// beforehand, and what it holds, is a test condition, because bytes the phase does not write come
// from the old record.
constexpr const char* kSlCfig = "NEW/SLCFIG.DAT";

// The ranges of the configuration record the phase leaves as the file had
// them: {offset, width}.
const std::vector<std::pair<std::size_t, std::size_t>> kKeptRanges = {
    {0, 61}, {63, 61}, {135, 1}, {207, 14}, {222, 17}, {240, 61}, {320, 34}};

// The text of the 2.05 field when the 1.03 text is not taken over.
const Block kDefaultText = testing::countedText("BEWARE OF ZED ORMUN!", 26);

// Each test starts from two valid source records and spoils just the fields it is about, so a
// wrong result points at one rule. Tests edit recordA and recordB first and call convert()
// afterwards, since the records reach the file system only there.
class SettingsPhaseTest : public testing::PhaseFixture {
 protected:
  // Both 1.03 settings records hold a valid value in every field the phase
  // reads; the unread ranges hold a pattern.
  SettingsPhaseTest() : recordA(patterned(126, 5)), recordB(patterned(126, 9)) {
    put16(recordA, 84, 50);                                        // playerRef
    put16(recordA, 86, 1234);                                      // value7
    put16(recordA, 88, 300);                                       // tier1
    put16(recordA, 90, 600);                                       // tier2
    put16(recordA, 92, 800);                                       // tier3
    put16(recordA, 94, 900);                                       // tier4
    // The target order differs from the source order for these bytes: byte5 goes to offset 221,
    // byte6 to 239 and byte8 to 307, while byte7, read from 112, goes to 306.
    put16(recordA, 96, 40);                                        // byte5
    put16(recordA, 98, 50);                                        // byte6
    put16(recordA, 100, 60);                                       // byte8
    put16(recordA, 102, 5000);                                     // value8
    put16(recordA, 104, 1);                                        // switch1
    put16(recordA, 108, 30);                                       // value9
    put16(recordA, 110, 1);                                        // switch3
    put16(recordA, 112, 100);                                      // byte7
    // A six-byte real: the first byte is the exponent, biased by 129, and the top bit of the last
    // byte is the sign. 0x8A is 138, giving 2^9 = 512, and 0x7A gives the factor 1 + 122/128, so
    // 512 * 1.953125 = 1000.
    putBytes(recordA, 120, {0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A});  // amount 1000

    // Fills the whole text field, length byte included, before the next line lays the length and
    // five letters over its start. In the other order the filler would wipe out the text. The
    // filler left behind the letters shows whether the phase copies bytes beyond the text's
    // length.
    putBytes(recordB, 42, Block(42, 0xC3));
    putBytes(recordB, 42, {5, 'H', 'E', 'L', 'L', 'O'});  // messageText
    put16(recordB, 84, 14135);                            // startDay, today - 100
    // The one number here that is scaled: the target holds five times the value, so 100 becomes
    // 500.
    put16(recordB, 88, 100);                              // baseValue
    put16(recordB, 92, 7);                                // byte4
    put16(recordB, 94, 1);                                // switch2
    put16(recordB, 96, 1000);                             // value1
    put16(recordB, 98, 1000);                             // realValue
    put16(recordB, 100, 50);                              // byte1
    put16(recordB, 102, 100);                             // byte2
    // Has to lie from the converted start day, 14135 here, up to today, 14235. A test that moves
    // today or startDay therefore has to consider this field as well.
    put16(recordB, 104, 14225);                           // recentDay, today - 10
    put16(recordB, 106, 50);                              // percentValue
    put16(recordB, 108, 500);                             // value6
    put16(recordB, 110, 100);                             // byte3
    put16(recordB, 112, 400);                             // value5
    put16(recordB, 114, 3000);                            // value2
    put16(recordB, 116, 400);                             // value3
    put16(recordB, 118, 600);                             // value4
  }

  // Stores both settings records, opens the file set as the driver does, runs
  // the phase and returns record 1 of "SLCFIG.DAT".
  Block convert() {
    // Both records are stored again on each call, so a test can change a field and convert again
    // within one test body.
    putRecord(kSlData, 126, 1, recordA);
    putRecord(kSlData, 126, 2, recordB);
    // The file set stays open after the phase, so a second convert() in the same test must not
    // open it again. On the first call the opening comes after the records are stored, so the
    // source file exists by then.
    if (!state.files.isOpen(slot::kSlData)) openFiles();
    convertSettings(state);
    return recordOf(kSlCfig, 354, 1);
  }

  // Edits last for the rest of the test: a loop that changes one field per pass keeps the others
  // as they stand, and a field changed in an earlier pass is not reset.
  Block recordA;
  Block recordB;
};

// One 1.03 number and the 2.05 field it becomes.
struct RuleCase {
  // Serves the test name and the failure text; the offsets decide what is converted. It has to
  // consist of letters, digits and underscores, because googletest accepts no other characters in
  // a test name.
  const char* field;
  int record;  // 1 for settings record A, 2 for B
  std::size_t sourceOffset;
  // Written as a 16-bit number, so it has to lie in -32768..32767 to arrive as given.
  int source;
  std::size_t targetOffset;
  std::size_t targetWidth;  // 1 for a one-byte field, 2 for an int16
  int expected;
};

// googletest finds this overload through the argument's namespace and uses it to print a
// parameter, for example "tier1 10 -> 250", in place of a dump of the struct's bytes.
void PrintTo(const RuleCase& c, std::ostream* os) {
  *os << c.field << " " << c.source << " -> " << c.expected;
}

// Builds the name from field and source value, for example value7_minus32768, because a hyphen is
// not allowed in a test name. Names must be unique within one instantiation, so a field cannot
// appear there twice with the same source value.
std::string caseName(const ::testing::TestParamInfo<RuleCase>& info) {
  // Held as an int, so that negating -32768 below does not overflow.
  const int v = info.param.source;
  return std::string(info.param.field) + "_" + (v < 0 ? "minus" : "") +
         std::to_string(v < 0 ? -v : v);
}

// Adds the parameter to the settings fixture. Each case gets a fresh fixture, so no case sees a
// source record or a configuration file left by another.
class SettingsRuleTest : public SettingsPhaseTest,
                         public ::testing::WithParamInterface<RuleCase> {};

TEST_P(SettingsRuleTest, ConvertsTheValue) {
  const RuleCase& c = GetParam();
  // Replaces one number in an otherwise valid record. Any record number other than 1 selects
  // recordB.
  put16(c.record == 1 ? recordA : recordB, c.sourceOffset, c.source);
  const Block result = convert();
  // Stops the case here if the record is short, before the next line reads at an offset beyond its
  // end.
  ASSERT_EQ(result.size(), 354u);
  EXPECT_EQ(valueAt(result, c.targetOffset, c.targetWidth), c.expected);
}

// Numbers replaced by a default when outside their range.
INSTANTIATE_TEST_SUITE_P(
    DefaultsFromRecordA, SettingsRuleTest,
    ::testing::Values(
        RuleCase{"playerRef", 1, 84, 0, 189, 2, 0}, RuleCase{"playerRef", 1, 84, 1, 189, 2, 0},
        RuleCase{"playerRef", 1, 84, 2, 189, 2, 2}, RuleCase{"playerRef", 1, 84, 151, 189, 2, 151},
        RuleCase{"playerRef", 1, 84, 152, 189, 2, 0}, RuleCase{"playerRef", 1, 84, -2, 189, 2, 0},
        RuleCase{"value7", 1, 86, -1, 197, 2, 0}, RuleCase{"value7", 1, 86, -32768, 197, 2, 0},
        RuleCase{"value7", 1, 86, 0, 197, 2, 0}, RuleCase{"value7", 1, 86, 32767, 197, 2, 32767},
        RuleCase{"tier1", 1, 88, 10, 199, 2, 250}, RuleCase{"tier1", 1, 88, 11, 199, 2, 11},
        RuleCase{"tier1", 1, 88, 1000, 199, 2, 1000}, RuleCase{"tier1", 1, 88, 1001, 199, 2, 250},
        RuleCase{"tier1", 1, 88, -500, 199, 2, 250}, RuleCase{"tier2", 1, 90, 10, 201, 2, 500},
        RuleCase{"tier2", 1, 90, 11, 201, 2, 11}, RuleCase{"tier2", 1, 90, 1001, 201, 2, 500},
        RuleCase{"tier3", 1, 92, 10, 203, 2, 750}, RuleCase{"tier3", 1, 92, 1000, 203, 2, 1000},
        RuleCase{"tier3", 1, 92, 1001, 203, 2, 750}, RuleCase{"tier4", 1, 94, 10, 205, 2, 1000},
        RuleCase{"tier4", 1, 94, 11, 205, 2, 11}, RuleCase{"tier4", 1, 94, 1001, 205, 2, 1000},
        RuleCase{"value8", 1, 102, 0, 301, 2, 32000}, RuleCase{"value8", 1, 102, 1, 301, 2, 1},
        RuleCase{"value8", 1, 102, 32000, 301, 2, 32000},
        RuleCase{"value8", 1, 102, 32001, 301, 2, 32000},
        RuleCase{"value8", 1, 102, -7, 301, 2, 32000}),
    caseName);

// Settings the 2.05 game holds in one byte, and the switches.
INSTANTIATE_TEST_SUITE_P(
    OneByteFromRecordA, SettingsRuleTest,
    ::testing::Values(
        RuleCase{"byte5", 1, 96, 0, 221, 1, 30}, RuleCase{"byte5", 1, 96, 1, 221, 1, 1},
        RuleCase{"byte5", 1, 96, 255, 221, 1, 255}, RuleCase{"byte5", 1, 96, 256, 221, 1, 30},
        RuleCase{"byte5", 1, 96, -1, 221, 1, 30}, RuleCase{"byte6", 1, 98, 0, 239, 1, 30},
        RuleCase{"byte6", 1, 98, 1, 239, 1, 1}, RuleCase{"byte6", 1, 98, 255, 239, 1, 255},
        RuleCase{"byte6", 1, 98, 256, 239, 1, 30}, RuleCase{"byte8", 1, 100, 0, 307, 1, 20},
        RuleCase{"byte8", 1, 100, 1, 307, 1, 1}, RuleCase{"byte8", 1, 100, 255, 307, 1, 255},
        RuleCase{"byte8", 1, 100, 256, 307, 1, 20}, RuleCase{"switch1", 1, 104, -3, 303, 1, 0},
        RuleCase{"switch1", 1, 104, 0, 303, 1, 0}, RuleCase{"switch1", 1, 104, 1, 303, 1, 1},
        RuleCase{"switch1", 1, 104, 500, 303, 1, 1}, RuleCase{"switch1", 1, 104, -32768, 303, 1, 0},
        RuleCase{"switch3", 1, 110, -3, 305, 1, 0}, RuleCase{"switch3", 1, 110, 0, 305, 1, 0},
        RuleCase{"switch3", 1, 110, 1, 305, 1, 1}, RuleCase{"switch3", 1, 110, 500, 305, 1, 1},
        RuleCase{"byte7", 1, 112, -1, 306, 1, 0}, RuleCase{"byte7", 1, 112, 0, 306, 1, 0},
        RuleCase{"byte7", 1, 112, 255, 306, 1, 255}, RuleCase{"byte7", 1, 112, 256, 306, 1, 255},
        RuleCase{"byte7", 1, 112, 32767, 306, 1, 255}),
    caseName);

// Out-of-range input goes to the nearer bound of 0..60, not to a fixed default: -5 gives 0 and 61
// gives 60.
INSTANTIATE_TEST_SUITE_P(ClampsFromRecordA, SettingsRuleTest,
                         ::testing::Values(RuleCase{"value9", 1, 108, -5, 310, 2, 0},
                                           RuleCase{"value9", 1, 108, -32768, 310, 2, 0},
                                           RuleCase{"value9", 1, 108, 0, 310, 2, 0},
                                           RuleCase{"value9", 1, 108, 60, 310, 2, 60},
                                           RuleCase{"value9", 1, 108, 61, 310, 2, 60},
                                           RuleCase{"value9", 1, 108, 32767, 310, 2, 60}),
                         caseName);

// baseValue is held to 60..6000 and multiplied by 5: 59 counts as 60 and gives 300, 6001 counts as
// 6000 and gives 30000. The inputs 7000 and 32767 catch a product taken in 16 bits before the
// limit is applied, since 7000 * 5 = 35000 does not fit an int16. value1 is held to 30..30000 and
// value2 to 30..32500.
INSTANTIATE_TEST_SUITE_P(ClampsFromRecordB, SettingsRuleTest,
                         ::testing::Values(RuleCase{"baseValue", 2, 88, 59, 136, 2, 300},
                                           RuleCase{"baseValue", 2, 88, 60, 136, 2, 300},
                                           RuleCase{"baseValue", 2, 88, 100, 136, 2, 500},
                                           RuleCase{"baseValue", 2, 88, 6000, 136, 2, 30000},
                                           RuleCase{"baseValue", 2, 88, 6001, 136, 2, 30000},
                                           RuleCase{"baseValue", 2, 88, 7000, 136, 2, 30000},
                                           RuleCase{"baseValue", 2, 88, 32767, 136, 2, 30000},
                                           RuleCase{"baseValue", 2, 88, -32768, 136, 2, 300},
                                           RuleCase{"value1", 2, 96, 29, 138, 2, 30},
                                           RuleCase{"value1", 2, 96, 30, 138, 2, 30},
                                           RuleCase{"value1", 2, 96, 30000, 138, 2, 30000},
                                           RuleCase{"value1", 2, 96, 30001, 138, 2, 30000},
                                           RuleCase{"value1", 2, 96, -100, 138, 2, 30},
                                           RuleCase{"value2", 2, 114, 29, 151, 2, 30},
                                           RuleCase{"value2", 2, 114, 30, 151, 2, 30},
                                           RuleCase{"value2", 2, 114, 32500, 151, 2, 32500},
                                           RuleCase{"value2", 2, 114, 32501, 151, 2, 32500}),
                         caseName);

// The source numbers have 16 bits and the targets 8, so the limit must come before the narrowing:
// cutting 256 to its low byte would give 0 where byte2 and byte4 expect 255. percentValue differs
// from its neighbours: outside 0..100 it takes the default 20, so 101 gives 20 and not 100.
// switch2 becomes 1 for a positive number and 0 otherwise.
INSTANTIATE_TEST_SUITE_P(
    OneByteFromRecordB, SettingsRuleTest,
    ::testing::Values(
        RuleCase{"byte4", 2, 92, -1, 162, 1, 0}, RuleCase{"byte4", 2, 92, 0, 162, 1, 0},
        RuleCase{"byte4", 2, 92, 255, 162, 1, 255}, RuleCase{"byte4", 2, 92, 256, 162, 1, 255},
        RuleCase{"switch2", 2, 94, -3, 304, 1, 0}, RuleCase{"switch2", 2, 94, 0, 304, 1, 0},
        RuleCase{"switch2", 2, 94, 1, 304, 1, 1}, RuleCase{"switch2", 2, 94, 500, 304, 1, 1},
        RuleCase{"byte1", 2, 100, 4, 146, 1, 5}, RuleCase{"byte1", 2, 100, 5, 146, 1, 5},
        RuleCase{"byte1", 2, 100, 250, 146, 1, 250}, RuleCase{"byte1", 2, 100, 251, 146, 1, 250},
        RuleCase{"byte2", 2, 102, 1, 147, 1, 2}, RuleCase{"byte2", 2, 102, 2, 147, 1, 2},
        RuleCase{"byte2", 2, 102, 255, 147, 1, 255}, RuleCase{"byte2", 2, 102, 256, 147, 1, 255},
        RuleCase{"percentValue", 2, 106, -1, 150, 1, 20},
        RuleCase{"percentValue", 2, 106, 0, 150, 1, 0},
        RuleCase{"percentValue", 2, 106, 100, 150, 1, 100},
        RuleCase{"percentValue", 2, 106, 101, 150, 1, 20}, RuleCase{"byte3", 2, 110, 0, 161, 1, 1},
        RuleCase{"byte3", 2, 110, 1, 161, 1, 1}, RuleCase{"byte3", 2, 110, 200, 161, 1, 200},
        RuleCase{"byte3", 2, 110, 201, 161, 1, 200}),
    caseName);

// Both ends are needed to tell a default from a clamp, because each default equals one of the
// bounds. For value3, 801 giving 800 could be either, but -1 giving 800 can only be the default.
// For value4, value5 and value6 it is 1001 giving 1 that settles it.
INSTANTIATE_TEST_SUITE_P(
    DefaultsFromRecordB, SettingsRuleTest,
    ::testing::Values(
        RuleCase{"value6", 2, 108, 0, 159, 2, 1}, RuleCase{"value6", 2, 108, 1, 159, 2, 1},
        RuleCase{"value6", 2, 108, 1000, 159, 2, 1000}, RuleCase{"value6", 2, 108, 1001, 159, 2, 1},
        RuleCase{"value5", 2, 112, 0, 157, 2, 1}, RuleCase{"value5", 2, 112, 1, 157, 2, 1},
        RuleCase{"value5", 2, 112, 1000, 157, 2, 1000}, RuleCase{"value5", 2, 112, 1001, 157, 2, 1},
        RuleCase{"value3", 2, 116, -1, 153, 2, 800}, RuleCase{"value3", 2, 116, 0, 153, 2, 0},
        RuleCase{"value3", 2, 116, 800, 153, 2, 800}, RuleCase{"value3", 2, 116, 801, 153, 2, 800},
        RuleCase{"value4", 2, 118, 0, 155, 2, 1}, RuleCase{"value4", 2, 118, 1, 155, 2, 1},
        RuleCase{"value4", 2, 118, 1000, 155, 2, 1000},
        RuleCase{"value4", 2, 118, 1001, 155, 2, 1}),
    caseName);

// Today is 14235; the start day in record B is 14135 unless a case sets it.
INSTANTIATE_TEST_SUITE_P(DaysFromRecordB, SettingsRuleTest,
                         ::testing::Values(RuleCase{"startDay", 2, 84, 14235, 61, 2, 14235},
                                           RuleCase{"startDay", 2, 84, 0, 61, 2, 0},
                                           RuleCase{"startDay", 2, 84, 14236, 61, 2, 14215},
                                           RuleCase{"startDay", 2, 84, -1, 61, 2, 14215},
                                           RuleCase{"recentDay", 2, 104, 14134, 148, 2, 14235},
                                           RuleCase{"recentDay", 2, 104, 14135, 148, 2, 14135},
                                           RuleCase{"recentDay", 2, 104, 14235, 148, 2, 14235},
                                           RuleCase{"recentDay", 2, 104, 14236, 148, 2, 14235},
                                           RuleCase{"recentDay", 2, 104, -1, 148, 2, 14235}),
                         caseName);

// The recent day is checked against the start day as converted, not as
// stored; today - 20 is taken in 16 bits.
TEST_F(SettingsPhaseTest, RecentDayFollowsTheConvertedStartDay) {
  // One run of the phase with its own today. The source days are stored as 16-bit numbers, and the
  // expected days are compared as signed ones.
  struct DayCase {
    DayNumber today;
    int startDay;
    int recentDay;
    int expectedStart;
    int expectedRecent;
  };
  // The second and third rows separate the two possible checks. Stored start 14236 with recent day
  // 14215 would fail against the stored start but passes against the converted 14215. Stored start
  // -1 with recent day 14214 would pass against the stored start but fails against 14215 and
  // becomes today. In the wrapping rows -32760 - 20 = -32780, and adding 65536 gives 32756.
  const DayCase cases[] = {
      {14235, 14236, 14210, 14215, 14235},     // start replaced: today - 25 lies before it
      {14235, 14236, 14215, 14215, 14215},     // today - 20 itself passes
      {14235, -1, 14214, 14215, 14235},        //
      {14235, 14000, 13999, 14000, 14235},     // a kept start day bounds it just the same
      {14235, 14000, 14000, 14000, 14000},     //
      {10, 11, 0, -10, 0},                     // today - 20 below 0
      {-32760, 5, -32760, 32756, -32760},      // today - 20 wraps round to the top
      {-32760, -32760, -32761, 32756, -32760}  // a negative start day is never valid
  };
  for (const DayCase& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "today " << c.today << ", start " << c.startDay << ", recent " << c.recentDay);
    // today and both source days are set before convert(), which stores the records and runs the
    // phase at once. From the second pass on, the configuration file already holds the previous
    // result, so both day fields have to be written anew.
    state.today = c.today;
    put16(recordB, 84, c.startDay);
    put16(recordB, 104, c.recentDay);
    const Block result = convert();
    // Read as signed 16-bit numbers, since some of the expected days are negative, such as -10 and
    // -32760.
    EXPECT_EQ(loadInt16(result, 61), c.expectedStart);
    EXPECT_EQ(loadInt16(result, 148), c.expectedRecent);
  }
}

// The amount is rounded to a whole number, ties going to the even one, and a negative amount
// becomes 0. Exponent bytes above 157 are taken as 157, so the row with 0xC8 = 200 and an empty
// mantissa yields 2^28.
TEST_F(SettingsPhaseTest, AmountIsNormalisedThenStoredAsAReal) {
  struct AmountCase {
    const char* what;
    Block stored;
    Block expected;
  };
  // Traces of the rows: 0x82 with 0x20 is 2 * 1.25 = 2.5 and rounds to 2; 0x82 with 0x60 is 2 *
  // 1.75 = 3.5 and rounds to 4, which moves the exponent to 0x83. The "largest" row lies just
  // under 2^29 and rounds up to it, so its exponent becomes 0x9E, while 2^29 - 1 is already whole
  // and keeps its bytes.
  const AmountCase cases[] = {
      {"zero", {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
      {"1000", {0x8A, 0, 0, 0, 0, 0x7A}, {0x8A, 0, 0, 0, 0, 0x7A}},
      {"2.5 to even", {0x82, 0, 0, 0, 0, 0x20}, {0x82, 0, 0, 0, 0, 0}},
      {"3.5 to even", {0x82, 0, 0, 0, 0, 0x60}, {0x83, 0, 0, 0, 0, 0}},
      {"negative", {0x8A, 0, 0, 0, 0, 0xFA}, {0, 0, 0, 0, 0, 0}},
      {"exponent 200 as 157", {0xC8, 0, 0, 0, 0, 0}, {0x9D, 0, 0, 0, 0, 0}},
      {"largest", {0x9D, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, {0x9E, 0, 0, 0, 0, 0}},
      {"2^29 - 1", {0x9D, 0x00, 0xF8, 0xFF, 0xFF, 0x7F}, {0x9D, 0x00, 0xF8, 0xFF, 0xFF, 0x7F}},
  };
  for (const AmountCase& c : cases) {
    SCOPED_TRACE(c.what);
    putBytes(recordA, 120, c.stored);
    // The six bytes are compared, not a decoded number, so a different encoding of the same value
    // would fail as well.
    EXPECT_EQ(bytesAt(convert(), 191, 6), c.expected);
  }
}

TEST_F(SettingsPhaseTest, RealValueIsClampedThenStoredAsAReal) {
  struct RealCase {
    int source;
    Block expected;
  };
  // The three encodings are 30 = 16 * 1.875 with exponent byte 0x85, 1000 with 0x8A, and 32500 =
  // 16384 * 1.98364... with 0x8F. Inputs just outside a bound must give the same bytes as the
  // bound itself.
  const RealCase cases[] = {
      {-5, {0x85, 0, 0, 0, 0, 0x70}},       {29, {0x85, 0, 0, 0, 0, 0x70}},
      {30, {0x85, 0, 0, 0, 0, 0x70}},       {1000, {0x8A, 0, 0, 0, 0, 0x7A}},
      {32500, {0x8F, 0, 0, 0, 0xE8, 0x7D}}, {32501, {0x8F, 0, 0, 0, 0xE8, 0x7D}},
      {32767, {0x8F, 0, 0, 0, 0xE8, 0x7D}},
  };
  for (const RealCase& c : cases) {
    SCOPED_TRACE(c.source);
    put16(recordB, 98, c.source);
    EXPECT_EQ(bytesAt(convert(), 140, 6), c.expected);
  }
}

TEST_F(SettingsPhaseTest, TextOfOneTo25CharactersIsCopiedOtherwiseTheDefault) {
  // The length byte alone decides. 26, 30 and 41 still fit the 41 characters of the source field
  // but not the 25 of the target, and 255 fits neither. A text that is too long is not cut to 25
  // characters: the default replaces it.
  for (int length : {0, 1, 25, 26, 30, 41, 255}) {
    SCOPED_TRACE(length);
    // Character bytes 1 to 41 of the 1.03 field: 0x41, 0x42, ... 0x69.
    const Block text = testing::textBlock(static_cast<std::uint8_t>(length), 0x40);
    putBytes(recordB, 42, text);
    // 26 bytes are one length byte and 25 character bytes.
    const Block field = bytesAt(convert(), 163, 26);
    if (length >= 1 && length <= 25) {
      // The length byte and the first 25 character bytes, filler included.
      EXPECT_EQ(field, bytesAt(text, 0, 26));
    } else {
      // The default has 20 characters, so its length byte is 20 and five blanks fill the field.
      // The comparison covers those blanks too.
      EXPECT_EQ(field, kDefaultText);
    }
  }
}

TEST_F(SettingsPhaseTest, KeepsEveryUnwrittenByteOfTheExistingRecord) {
  // The two records carry different patterns, so bytes taken from the wrong record would show up
  // in the kept ranges.
  const Block existing = patterned(354, 101);
  const Block secondRecord = patterned(354, 77);
  putRecord(kSlCfig, 354, 1, existing);
  putRecord(kSlCfig, 354, 2, secondRecord);
  const Block result = convert();
  // The kept ranges come to 249 bytes, which leaves 105 for the phase to write. A field added to
  // the phase must be taken out of kKeptRanges, or this loop fails.
  for (const auto& [offset, width] : kKeptRanges) {
    EXPECT_EQ(bytesAt(result, offset, width), bytesAt(existing, offset, width))
        << "kept range at " << offset;
  }
  // Written fields hold the converted values, not the old bytes.
  EXPECT_EQ(loadInt16(result, 189), 50);
  EXPECT_EQ(result[303], 1);
  // Two records of 354 bytes: the phase must neither cut the file after record 1 nor add to it.
  // The size is asserted first because the next line reads record 2.
  ASSERT_EQ(fs.file(kSlCfig).size(), 708u);
  EXPECT_EQ(recordOf(kSlCfig, 354, 2), secondRecord);
}

TEST_F(SettingsPhaseTest, PresetsTakeTheirFixedValuesWhateverTheRecordHeld) {
  // Bytes of 0xFF read as -1, or as 255 in a single byte, which matches none of the expected
  // presets. A preset left unwritten is therefore noticed.
  Block existing(354, 0xFF);
  // Gives this field the plausible value 7 in place of -1, to show that 3 is stored even over a
  // number that looks deliberate.
  existing[316] = 7;  // presetValue9
  existing[317] = 0;
  putRecord(kSlCfig, 354, 1, existing);
  const Block result = convert();
  EXPECT_EQ(loadInt16(result, 124), 1000);
  // A single byte between two-byte numbers, which is why the four numbers after it start at odd
  // offsets. This first group of presets fills bytes 124 to 134 without a gap.
  EXPECT_EQ(result[126], 45);
  EXPECT_EQ(loadInt16(result, 127), 200);
  EXPECT_EQ(loadInt16(result, 129), 800);
  EXPECT_EQ(loadInt16(result, 131), 400);
  EXPECT_EQ(loadInt16(result, 133), 200);
  // The second group runs from 308 to 319, but bytes 310 and 311 are left out here: they hold
  // value9, which is converted from recordA and is no preset.
  EXPECT_EQ(loadInt16(result, 308), 0);
  EXPECT_EQ(loadInt16(result, 312), 1);
  EXPECT_EQ(loadInt16(result, 314), 0);
  EXPECT_EQ(loadInt16(result, 316), 3);
  EXPECT_EQ(loadInt16(result, 318), 0);
}

TEST_F(SettingsPhaseTest, MissingOrEmptyConfigurationGivesOneRecordWithZeroKeptRanges) {
  // The missing file has to come first, because the first convert() creates the file. The second
  // pass then replaces it with an empty one.
  for (bool emptyFile : {false, true}) {
    SCOPED_TRACE(emptyFile ? "empty file" : "missing file");
    if (emptyFile) fs.putFile(kSlCfig, {});
    // The record buffer may hold bytes of an earlier record; the read must
    // replace them with zero bytes where the file ends.
    state.buffers.targetConfig.fill(0xEE);
    const Block result = convert();
    // The file must end up with exactly one whole record, although there was nothing to read from
    // it.
    ASSERT_EQ(fs.file(kSlCfig).size(), 354u);
    for (const auto& [offset, width] : kKeptRanges) {
      EXPECT_EQ(bytesAt(result, offset, width), Block(width, 0)) << "kept range at " << offset;
    }
    EXPECT_EQ(loadInt16(result, 124), 1000);
  }
}

TEST_F(SettingsPhaseTest, UnreadSourceRangesPlayNoPart) {
  // This run creates the configuration file, so its kept ranges are zero. The second run at the
  // end of the test finds that record and keeps those zeros, which makes a comparison of the whole
  // records valid.
  const Block withPattern = convert();
  // Unread ranges of record A: 0-83, 106-107, 114-119; of record B: 0-41,
  // 86-87, 90-91, 120-125.
  for (const auto& [offset, width] :
       std::vector<std::pair<std::size_t, std::size_t>>{{0, 84}, {106, 2}, {114, 6}}) {
    // recordA gets 0xFF and recordB below gets zero, both unlike the pattern of the first run. If
    // the phase used one of these bytes, the two results could differ.
    putBytes(recordA, offset, Block(width, 0xFF));
  }
  for (const auto& [offset, width] :
       std::vector<std::pair<std::size_t, std::size_t>>{{0, 42}, {86, 2}, {90, 2}, {120, 6}}) {
    putBytes(recordB, offset, Block(width, 0x00));
  }
  EXPECT_EQ(convert(), withPattern);
}

TEST_F(SettingsPhaseTest, ClosesTheConfigurationFileAfterThePhase) {
  convert();
  EXPECT_FALSE(state.files.isOpen(slot::kScratch));
  // The expected count is one opening for the whole phase, although it both takes over the old
  // record and writes the new one.
  EXPECT_EQ(fs.openCount(kSlCfig), 1);
  // The driver's file set stays open.
  EXPECT_EQ(testing::openSlots(state.files),
            (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  EXPECT_TRUE(state.files.isOpen(slot::kSlData));
}

// A damaged 1.03 game over an existing 2.05 configuration: every byte of the
// result worked out from the record tables.
TEST_F(SettingsPhaseTest, ConvertsADamagedGameByteForByte) {
  // A pattern that repeats every 64 bytes and stays within 0x80..0xBF. The expected record below
  // starts from the same pattern, so kept bytes need no entry of their own, and a byte that is
  // wrongly overwritten or skipped differs from its neighbours.
  Block existing(354);
  for (std::size_t i = 0; i < existing.size(); ++i)
    existing[i] = static_cast<std::uint8_t>(0x80 + i % 64);
  putRecord(kSlCfig, 354, 1, existing);

  put16(recordA, 84, 152);     // playerRef
  put16(recordA, 86, 32767);   // value7
  put16(recordA, 88, 10);      // tier1
  put16(recordA, 90, 1000);    // tier2
  put16(recordA, 92, 1001);    // tier3
  put16(recordA, 94, 11);      // tier4
  put16(recordA, 96, 256);     // byte5
  put16(recordA, 98, 255);     // byte6
  put16(recordA, 100, 0);      // byte8
  put16(recordA, 102, 32001);  // value8
  put16(recordA, 104, 500);    // switch1
  put16(recordA, 108, 61);     // value9
  put16(recordA, 110, -3);     // switch3
  put16(recordA, 112, 300);    // byte7
  // amount, exponent byte 200: decoded as 157, 323947206.5, which rounds to
  // the even 323947206
  putBytes(recordA, 120, {0xC8, 0x00, 0x34, 0x56, 0x78, 0x1A});

  // Changes the length byte alone; the letters and filler of the valid text stay, so it is the
  // length of 30 that brings in the default.
  recordB[42] = 30;            // messageText too long
  put16(recordB, 84, 14236);   // startDay, today + 1
  put16(recordB, 88, 59);      // baseValue
  put16(recordB, 92, -1);      // byte4
  put16(recordB, 94, 1);       // switch2
  put16(recordB, 96, 30001);   // value1
  put16(recordB, 98, 32500);   // realValue
  put16(recordB, 100, 4);      // byte1
  put16(recordB, 102, 256);    // byte2
  // Today - 25 would be a fine recent day for an older start, but the start day above is replaced
  // by today - 20 = 14215. 14210 lies before that, so today is stored.
  put16(recordB, 104, 14210);  // recentDay, today - 25
  put16(recordB, 106, 101);    // percentValue
  put16(recordB, 108, 1000);   // value6
  put16(recordB, 110, 201);    // byte3
  put16(recordB, 112, 0);      // value5
  put16(recordB, 114, 29);     // value2
  put16(recordB, 116, 801);    // value3
  put16(recordB, 118, 1);      // value4

  Block expected(354);
  for (std::size_t i = 0; i < expected.size(); ++i)
    expected[i] = static_cast<std::uint8_t>(0x80 + i % 64);
  putBytes(expected, 61, {0x87, 0x37});  // startDay 14215 = today - 20
  // The first group of presets, low byte first: 1000, the single byte 45, then 200, 800, 400 and
  // 200.
  putBytes(expected, 124, {0xE8, 0x03, 0x2D, 0xC8, 0x00, 0x20, 0x03, 0x90, 0x01, 0xC8, 0x00});
  // The source 59 is raised to 60 and multiplied by 5.
  putBytes(expected, 136, {0x2C, 0x01});                          // scaledValue 300
  putBytes(expected, 138, {0x30, 0x75});                          // value1 30000
  putBytes(expected, 140, {0x8F, 0x00, 0x00, 0x00, 0xE8, 0x7D});  // realValue 32500
  putBytes(expected, 146, {0x05, 0xFF});                          // byte1 5, byte2 255
  putBytes(expected, 148, {0x9B, 0x37});                          // recentDay 14235 = today
  putBytes(expected, 150, {0x14});                                // percentValue 20
  // value2 30, value3 800, value4 1, value5 1 and value6 1000. The target runs in this order,
  // although value6 and value5 come before value2 in recordB.
  putBytes(expected, 151, {0x1E, 0x00, 0x20, 0x03, 0x01, 0x00, 0x01, 0x00, 0xE8, 0x03});
  putBytes(expected, 161, {0xC8, 0x00});  // byte3 200, byte4 0
  putBytes(expected, 163, {0x14, 'B', 'E', 'W', 'A', 'R', 'E', ' ', 'O', 'F', ' ', 'Z', 'E',
                           'D',  ' ', 'O', 'R', 'M', 'U', 'N', '!', ' ', ' ', ' ', ' ', ' '});
  putBytes(expected, 189, {0x00, 0x00});                          // playerRef 0
  putBytes(expected, 191, {0x9D, 0x00, 0x30, 0x56, 0x78, 0x1A});  // amount, exponent 157
  // value7 32767 kept, tier1 default 250, tier2 1000 kept, tier3 default 750 and tier4 11 kept.
  putBytes(expected, 197, {0xFF, 0x7F, 0xFA, 0x00, 0xE8, 0x03, 0xEE, 0x02, 0x0B, 0x00});
  putBytes(expected, 221, {0x1E});  // byte5 30
  putBytes(expected, 239, {0xFF});  // byte6 255
  // value8 32000, then switch1 1, switch2 1, switch3 0, byte7 255 and byte8 20. switch2 comes from
  // recordB, the others from recordA, so this run of bytes needs both records.
  putBytes(expected, 301, {0x00, 0x7D, 0x01, 0x01, 0x00, 0xFF, 0x14});
  // Presets around one converted number: 0, then value9 cut from 61 to 60, then 1, 0, 3 and 0.
  putBytes(expected, 308, {0x00, 0x00, 0x3C, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00});

  const Block result = convert();
  ASSERT_EQ(result.size(), 354u);
  // Compared byte by byte rather than as a whole, so each failure names its offset and several
  // wrong fields show in one run.
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(result[i], expected[i]) << "byte " << i;
  EXPECT_EQ(fs.file(kSlCfig).size(), 354u);
}

// A sound 1.03 game into a new 2.05 directory: every value passes unchanged
// and every kept byte is zero.
TEST_F(SettingsPhaseTest, ConvertsASoundGameIntoANewFileByteForByte) {
  // Zero stands for the kept ranges here, since there is no older configuration to take them from.
  Block expected(354, 0);
  putBytes(expected, 61, {0x37, 0x37});  // startDay 14135
  putBytes(expected, 124, {0xE8, 0x03, 0x2D, 0xC8, 0x00, 0x20, 0x03, 0x90, 0x01, 0xC8, 0x00});
  putBytes(expected, 136, {0xF4, 0x01});                          // scaledValue 500
  putBytes(expected, 138, {0xE8, 0x03});                          // value1 1000
  putBytes(expected, 140, {0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A});  // realValue 1000
  putBytes(expected, 146, {0x32, 0x64});                          // byte1 50, byte2 100
  putBytes(expected, 148, {0x91, 0x37});                          // recentDay 14225
  putBytes(expected, 150, {0x32});                                // percentValue 50
  // value2 3000, value3 400, value4 600, value5 400, value6 500
  putBytes(expected, 151, {0xB8, 0x0B, 0x90, 0x01, 0x58, 0x02, 0x90, 0x01, 0xF4, 0x01});
  putBytes(expected, 161, {0x64, 0x07});  // byte3 100, byte4 7
  putBytes(expected, 163, {0x05, 'H', 'E', 'L', 'L', 'O'});
  // The field takes all 25 character bytes whatever the text's length: five letters and 20 bytes
  // from behind them. A copy that stopped after the text would leave zeros here.
  putBytes(expected, 169, Block(20, 0xC3));                       // the 1.03 filler
  putBytes(expected, 189, {0x32, 0x00});                          // playerRef 50
  putBytes(expected, 191, {0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A});  // amount 1000
  // value7 1234, tier1 300, tier2 600, tier3 800, tier4 900
  putBytes(expected, 197, {0xD2, 0x04, 0x2C, 0x01, 0x58, 0x02, 0x20, 0x03, 0x84, 0x03});
  putBytes(expected, 221, {0x28});  // byte5 40
  putBytes(expected, 239, {0x32});  // byte6 50
  // value8 5000, switch1, switch2, switch3, byte7 100, byte8 60
  putBytes(expected, 301, {0x88, 0x13, 0x01, 0x01, 0x01, 0x64, 0x3C});
  // The same presets as over an existing file, with value9 passing as 30 at offset 310.
  putBytes(expected, 308, {0x00, 0x00, 0x1E, 0x00, 0x01, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00});

  const Block result = convert();
  ASSERT_EQ(result.size(), 354u);
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(result[i], expected[i]) << "byte " << i;
  // The new file holds one record and nothing after it.
  EXPECT_EQ(fs.file(kSlCfig).size(), 354u);
}

}  // namespace
}  // namespace slconvert
