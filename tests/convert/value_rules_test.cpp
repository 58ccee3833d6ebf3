// The value rules on their own: what each rule stores for a value, what its
// test found, whether it repaired the value, and how the report names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "convert/value_rules.h"
#include "support/record_bytes.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::bytesAt;
using testing::countedText;
using testing::textBlock;

std::string hex(const Real6& bytes) {
  std::string out;
  char buf[4];
  for (const std::uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, "%02X ", b);
    out += buf;
  }
  out.pop_back();
  return out;
}

// A value given to a number or amount rule, and what the rule makes of it.
template <typename Rule, typename Input>
struct RuleCase {
  const char* name;
  Rule rule;
  Input x;
  std::int32_t stored;
  RuleOutcome outcome;
  bool repaired;
  const char* described;
};

template <typename Rule, typename Input>
void expectCases(const std::vector<RuleCase<Rule, Input>>& cases) {
  for (const RuleCase<Rule, Input>& c : cases) {
    const auto result = c.rule.apply(c.x);
    EXPECT_EQ(result.value, c.stored) << c.name;
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.repaired, c.repaired) << c.name;
    EXPECT_EQ(c.rule.describe(result.outcome), c.described) << c.name;
  }
}

using NumberCase = RuleCase<NumberRule, std::int16_t>;
using AmountCase = RuleCase<AmountRule, Real6>;

TEST(NumberRuleTest, StoresTestsAndDescribesEachValue) {
  const std::vector<NumberCase> cases = {
      // Clamp: both bounds belong to the range; outside, the bound is stored.
      {"clamp inside", clamp(0, 60), 60, 60, RuleOutcome::kKept, false, "0..60"},
      {"clamp above", clamp(0, 60), 61, 60, RuleOutcome::kAbove, true, "above 0..60"},
      {"clamp below", clamp(0, 60), -5, 0, RuleOutcome::kBelow, true, "below 0..60"},
      // Keep or replace: the replacement, not the bound.
      {"kept at lo", keptOr(11, 1000, 250), 11, 11, RuleOutcome::kKept, false, "11..1000"},
      {"replaced above", keptOr(11, 1000, 250), 1001, 250, RuleOutcome::kAbove, true,
       "above 11..1000 -> 250"},
      {"replaced below", keptOr(11, 1000, 250), 10, 250, RuleOutcome::kBelow, true,
       "below 11..1000 -> 250"},
      // A value outside the range that equals its replacement is not changed.
      {"none stays none", keptOr(2, 151, 0), 0, 0, RuleOutcome::kBelow, false, "below 2..151 -> 0"},
      {"extra value kept", keptOr(0, 400, 0).alsoKeeping(-2), -2, -2, RuleOutcome::kKept, false,
       "0..400 or -2"},
      {"beside the extra value", keptOr(0, 400, 0).alsoKeeping(-2), -1, 0, RuleOutcome::kBelow,
       true, "below 0..400 or -2 -> 0"},
      // A flag: every value is legal.
      {"flag of a negative value", flag(), -3, 0, RuleOutcome::kKept, false, "1 if above 0"},
      {"flag of a large value", flag(), 500, 1, RuleOutcome::kKept, false, "1 if above 0"},
      // Scaling after the test is no repair; the test sees the 1.03 value.
      {"scaled", clamp(60, 6000).times(5), 100, 500, RuleOutcome::kKept, false, "60..6000"},
      {"scaled after a clamp", clamp(60, 6000).times(5), 59, 300, RuleOutcome::kBelow, true,
       "below 60..6000"},
      {"bias byte", clamp(-127, 127).subtractedFrom(128), 0, 128, RuleOutcome::kKept, false,
       "-127..127"},
      {"bias byte above", clamp(-127, 127).subtractedFrom(128), 128, 1, RuleOutcome::kAbove, true,
       "above -127..127"},
      {"bias byte below", clamp(-127, 127).subtractedFrom(128), -128, 255, RuleOutcome::kBelow,
       true, "below -127..127"},
      {"magnitude", keptOr(-10, -1, 0).negated(), -10, 10, RuleOutcome::kKept, false, "-10..-1"},
      {"magnitude replaced", keptOr(-10, -1, 0).negated(), 3, 0, RuleOutcome::kAbove, true,
       "above -10..-1 -> 0"},
      // Unused: the empty value whatever the 1.03 value, and no repair.
      {"unused", keptOr(0, 15, 0).onlyIf(false, 1), 16, 1, RuleOutcome::kUnused, false,
       "unused -> 1"},
      {"unused by default 0", clamp(1, 250).onlyIf(false), 0, 0, RuleOutcome::kUnused, false,
       "unused -> 0"},
      {"used", clamp(1, 250).onlyIf(true), 0, 1, RuleOutcome::kBelow, true, "below 1..250"},
  };
  expectCases(cases);
}

TEST(NumberRuleTest, ClampLowersFirstThenRaises) {
  // With the bounds crossed (a day range that wrapped), the lower bound wins.
  EXPECT_EQ(clamp(0, -5).apply(7).value, 0);
  EXPECT_EQ(clampTo(7, 0, -5), 0);
}

struct TextCase {
  const char* name;
  TextRule rule;
  Block source;
  Block expected;
  RuleOutcome outcome;
  bool repaired;
  const char* described;
};

Block zeros(std::size_t n) {
  return Block(n, 0);
}

TEST(TextRuleTest, KeepsBlanksOrReplacesWholeBlocks) {
  const std::string_view kDefault = "BEWARE OF ZED ORMUN!";
  const std::vector<TextCase> cases = {
      {"kept with its filler", textOrBlank(1, 41), textBlock(41, 'a'), textBlock(41, 'a'),
       RuleOutcome::kKept, false, "length 1..41"},
      {"too long", textOrBlank(1, 41), textBlock(42, 'a'), zeros(42), RuleOutcome::kAbove, true,
       "length above 1..41 -> blank"},
      // An empty text stays empty; only its filler is zeroed.
      {"empty", textOrBlank(1, 41), textBlock(0, 'a'), zeros(42), RuleOutcome::kBelow, false,
       "length below 1..41 -> blank"},
      {"one length only", textOrBlank(28, 28), textBlock(27, 'a'), zeros(42), RuleOutcome::kBelow,
       true, "length below 28..28 -> blank"},
      {"unused", textOrBlank(1, 41).onlyIf(false), textBlock(5, 'a'), zeros(42),
       RuleOutcome::kUnused, false, "unused -> blank"},
      // Into a smaller field: the first bytes of the 1.03 block.
      {"narrowed", textOrDefault(1, 25, kDefault), textBlock(25, 'a'),
       bytesAt(textBlock(25, 'a'), 0, 26), RuleOutcome::kKept, false, "length 1..25"},
      {"default for a long text", textOrDefault(1, 25, kDefault), textBlock(26, 'a'),
       countedText(kDefault, 26), RuleOutcome::kAbove, true, "length above 1..25 -> default"},
      {"default for an empty text", textOrDefault(1, 25, kDefault), textBlock(0, 'a'),
       countedText(kDefault, 26), RuleOutcome::kBelow, true, "length below 1..25 -> default"},
  };
  for (const TextCase& c : cases) {
    Block target(c.expected.size(), 0xEE);
    const TextRule::Result result = c.rule.apply(c.source, target);
    EXPECT_EQ(target, c.expected) << c.name;
    EXPECT_EQ(result.outcome, c.outcome) << c.name;
    EXPECT_EQ(result.repaired, c.repaired) << c.name;
    EXPECT_EQ(c.rule.describe(result.outcome), c.described) << c.name;
  }
}

// The amount rule's policy on the six stored bytes: the value carried over,
// the value as read, and what happened to it.
TEST(NormaliseAmountTest, FollowsTheAmountRule) {
  struct Case {
    Real6 stored;
    std::int32_t expected;
    RuleOutcome outcome;
  };
  const Case cases[] = {
      {{0x82, 0, 0, 0, 0, 0x20}, 2, RuleOutcome::kKept},           // 2.5: half to even
      {{0x82, 0, 0, 0, 0, 0x60}, 4, RuleOutcome::kKept},           // 3.5
      {{0x80, 0, 0, 0, 0, 0x00}, 0, RuleOutcome::kKept},           // 0.5
      {{0x80, 0, 0, 0, 0, 0x40}, 1, RuleOutcome::kKept},           // 0.75
      {{0xC8, 0, 0, 0, 0, 0x00}, 268435456, RuleOutcome::kAbove},  // exponent 200 read as 157
      {{0x9D, 0, 0, 0, 0, 0x00}, 268435456, RuleOutcome::kKept},
      {{0x9D, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
       536870912,
       RuleOutcome::kKept},  // within one half of 2^29
      {{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 536870912, RuleOutcome::kAbove},
      {encodeReal6(600000000), 300000000, RuleOutcome::kAbove},  // exponent 158 lowered to 157
      {{0x8A, 0, 0, 0, 0, 0xFA}, 0, RuleOutcome::kBelow},        // -1000
      {{0x80, 0, 0, 0, 0, 0x80}, 0, RuleOutcome::kBelow},        // -0.5
      {{0xC8, 0, 0, 0, 0, 0x80}, 0, RuleOutcome::kBelow},        // negative and above the cap
      {{0, 0, 0, 0, 0, 0}, 0, RuleOutcome::kKept},
      {{0x8A, 0, 0, 0, 0, 0x7A}, 1000, RuleOutcome::kKept},
  };
  for (const Case& c : cases) {
    const NormalisedAmount amount = normaliseAmount(c.stored);
    EXPECT_EQ(amount.value, c.expected) << hex(c.stored);
    EXPECT_EQ(amount.outcome, c.outcome) << hex(c.stored);
    // The value as stored, exponent and sign as they are.
    EXPECT_EQ(amount.read, decodeReal6(c.stored)) << hex(c.stored);
  }
}

TEST(NormaliseAmountTest, LeavesTheStoredBytesAlone) {
  const Real6 stored{0xC8, 1, 2, 3, 4, 5};
  Real6 copy = stored;
  static_cast<void>(normaliseAmount(copy));
  EXPECT_EQ(copy, stored);
}

// Over any six bytes: the value stays in its range, and is the one the bytes
// with the exponent byte capped decode to, rounded half to even.
TEST(NormaliseAmountTest, NeverLeavesItsRange) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> byte(0, 255);
  for (int i = 0; i < 100000; ++i) {
    Real6 stored;
    for (auto& b : stored) b = static_cast<std::uint8_t>(byte(random));
    const std::int32_t v = normaliseAmount(stored).value;
    ASSERT_GE(v, 0) << hex(stored);
    ASSERT_LE(v, kMaxAmount) << hex(stored);
    Real6 capped = stored;
    capped[0] = std::min(capped[0], kAmountExponentCap);
    const double decoded = decodeReal6(capped);
    ASSERT_EQ(v, decoded < 0 ? 0 : static_cast<std::int32_t>(std::nearbyint(decoded)))
        << hex(stored);
  }
}

TEST(AmountRuleTest, CarriesAmountsOverAsWholeNumbers) {
  const std::vector<AmountCase> cases = {
      {"zero", amount(), {0, 0, 0, 0, 0, 0}, 0, RuleOutcome::kKept, false, "0..536870912"},
      // Rounding a fraction is the conversion's form, not a repair.
      {"half to even",
       amount(),
       {0x82, 0, 0, 0, 0, 0x20},
       2,
       RuleOutcome::kKept,
       false,
       "0..536870912"},
      {"largest",
       amount(),
       {0x9D, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
       kMaxAmount,
       RuleOutcome::kKept,
       false,
       "0..536870912"},
      {"negative",
       amount(),
       {0x8A, 0, 0, 0, 0, 0xFA},
       0,
       RuleOutcome::kBelow,
       true,
       "below 0..536870912"},
      {"exponent above the cap",
       amount(),
       {0xC8, 0, 0, 0, 0, 0},
       268435456,
       RuleOutcome::kAbove,
       true,
       "above 0..536870912"},
      {"unused",
       amount().onlyIf(false),
       {0x8A, 0, 0, 0, 0, 0x7A},
       0,
       RuleOutcome::kUnused,
       false,
       "unused -> 0"},
  };
  expectCases(cases);
}

}  // namespace
}  // namespace slconvert
