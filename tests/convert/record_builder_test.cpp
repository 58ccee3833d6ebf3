// The record builder: each rule's result stored in the width of its field,
// one report per rule to the observer, and the step (and dot) after each rule
// when a phase asks for it.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/colour.h"
#include "convert/progress.h"
#include "convert/record_builder.h"
#include "convert/recording_observer.h"
#include "formats/field.h"
#include "support/record_bytes.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::bytesAt;
using testing::RecordingObserver;
using testing::SeenValue;
using testing::textBlock;

// A small record with one field of every kind.
struct TestRecord {
  // The fields end at byte 68 (amount takes 63 to 68), so byte 69 belongs to none and must keep
  // whatever the buffer held.
  static constexpr std::size_t kLength = 70;
  static constexpr Int16Field number{0, "number"};
  static constexpr UInt8Field byte{2, "byte"};
  static constexpr Int32Field wide{3, "wide"};
  static constexpr Real6Field real{7, "real"};
  static constexpr Float64Field balance{13, "balance"};
  // A counted string of 41 characters takes 42 bytes, the length byte first, so the next field
  // starts at 21 + 42 = 63.
  static constexpr BlockField text = countedStringField(21, 41, "text");
  static constexpr Real6Field amount{63, "amount"};
};

// The first byte is the exponent, biased by 129, and the top bit of the last byte is the sign:
// 0x8A gives 2^9, 0x7A the fraction 122/128, so 512 * 1.953125 = 1000; 0xFA is 0x7A with the sign
// bit set.
constexpr Real6 kMinus1000 = {0x8A, 0, 0, 0, 0, 0xFA};
constexpr Real6 k1000 = {0x8A, 0, 0, 0, 0, 0x7A};

const RecordPlace kPlace{"SLUSER.DAT", 18, {ItemKind::kPlayer, 17}};
const SourceRecord kSlot{"SLDATA.DAT", 18};

TEST(RecordBuilderTest, StoresEachResultInTheWidthOfItsField) {
  using R = TestRecord;
  // Filled with 0xEE rather than zero, so that a byte a rule sets to 0 can be told from one never
  // written.
  Block record(R::kLength, 0xEE);
  RecordBuilder builder(record, kPlace, kSlot, nullptr);
  builder.apply(R::number, clamp(-100, 100), -300);
  builder.apply(R::byte, clamp(0, 255), 300);
  // A negative value shows the widening to four bytes: filling the upper two with zeros would
  // leave 65535 instead of -1.
  builder.apply(R::wide, keptOr(-32000, 32000, 0), -1);
  builder.apply(R::real, clamp(30, 32500), 1000);
  // Here the value changes format as well: six-byte real in, eight-byte double out.
  builder.apply(R::balance, amount(), k1000);
  // Length 42 is one above the limit, and blanking must clear the whole field, length byte and
  // characters alike.
  builder.apply(R::text, textOrBlank(1, 41), textBlock(42, 'a'));

  EXPECT_EQ(bytesAt(record, 0, 2), (Block{0x9C, 0xFF}));  // -100
  EXPECT_EQ(bytesAt(record, 2, 1), (Block{0xFF}));
  EXPECT_EQ(bytesAt(record, 3, 4), (Block{0xFF, 0xFF, 0xFF, 0xFF}));  // sign-extended
  EXPECT_EQ(bytesAt(record, 7, 6), (Block{0x8A, 0, 0, 0, 0, 0x7A}));
  EXPECT_EQ(get(ConstBytes(record), R::balance), 1000.0);
  EXPECT_EQ(bytesAt(record, 21, 42), Block(42, 0));
  EXPECT_EQ(bytesAt(record, 63, 7), Block(7, 0xEE)) << "no byte outside the fields set";
}

// The 1.03 record of each report is the one the builder was last told of.
TEST(RecordBuilderTest, ReportsEveryRuleWithItsPlacesValuesAndRepair) {
  using R = TestRecord;
  Block record(R::kLength, 0);
  RecordingObserver observer;
  RecordBuilder builder(record, kPlace, kSlot, &observer);
  const Block longText = textBlock(50, 'a');

  builder.apply(R::number, clamp(0, 60), 61);
  // 50 is the upper bound itself, so it is kept and must not count as a repair.
  builder.apply(R::byte, keptOr(0, 50, 0), 50);
  builder.apply(R::text, textOrBlank(1, 41), longText);
  // The new source holds for each later report until the next call, so it has to be switched back
  // before the note below.
  builder.readingFrom({"GALABANK.DAT", 17});
  builder.apply(R::amount, amount(), kMinus1000);
  builder.readingFrom(kSlot);
  builder.note("location", 3001, 7, true, [] { return "above 0..3000 -> not in use"; });

  // Values compare by type as well as by number: the amount is read as the double -1000.0 but
  // written as the integer 0.
  const std::vector<SeenValue> expected = {
      {"SLUSER.DAT", 18, "player 17", "number", 61, 60, "above 0..60", true, "SLDATA.DAT 18"},
      {"SLUSER.DAT", 18, "player 17", "byte", 50, 50, "0..50", false, "SLDATA.DAT 18"},
      {"SLUSER.DAT", 18, "player 17", "text", longText, Block(42, 0), "length above 1..41 -> blank",
       true, "SLDATA.DAT 18"},
      {"SLUSER.DAT", 18, "player 17", "amount", -1000.0, 0, "below 0..536870912", true,
       "GALABANK.DAT 17"},
      {"SLUSER.DAT", 18, "player 17", "location", 3001, 7, "above 0..3000 -> not in use", true,
       "SLDATA.DAT 18"},
  };
  // Stops the test on a wrong count, since the loop would otherwise index past the end of the
  // reports seen.
  ASSERT_EQ(observer.seen.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(observer.seen[i], expected[i]);
}

TEST(RecordBuilderTest, CountsAStepAfterEachRuleOnlyWhenAsked) {
  using R = TestRecord;
  struct StepCounter final : ProgressObserver {
    void phaseBegun(const PhaseShown&) override {}
    void stepBegins() override { ++begun; }
    void stepDone() override { ++done; }
    void phaseEnded() override {}
    int begun = 0;
    int done = 0;
  } counter;
  Block record(R::kLength, 0);
  PhaseProgress progress(
      &counter,
      {.heading = "Heading", .headingColour = colour::kGreen, .steps = 3, .stepsPerDot = 1});
  // No progress is attached to this builder, so its rule must leave the counter at 0.
  RecordBuilder quiet(record, kPlace, kSlot, nullptr);
  quiet.apply(R::number, clamp(0, 60), 1);
  EXPECT_EQ(counter.done, 0);

  RecordBuilder dotted(record, kPlace, kSlot, nullptr);
  dotted.stepAfterEachRule(progress);
  dotted.apply(R::number, clamp(0, 60), 1);
  dotted.apply(R::text, textOrBlank(1, 41), textBlock(3, 'a'));
  dotted.apply(R::amount, amount(), k1000);
  // A note is no rule of its own and counts no step.
  dotted.note("location", 1, 1, false, [] { return "0..3000"; });
  // Three rules through the second builder give three steps; the first builder's rule and the note
  // add none.
  EXPECT_EQ(counter.done, 3);
  // The builder only tells that a step is done; it does not announce the beginning of one.
  EXPECT_EQ(counter.begun, 0);
}

}  // namespace
}  // namespace slconvert
