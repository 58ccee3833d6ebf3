// The value rules every phase applies to 1.03 values on their way into 2.05
// fields.
//
// A rule is a named range test with its replacement: clamp, keep-or-replace,
// flag, text-or-blank, text-or-default, and the amount rule of every stored
// amount. Number rules compare signed 16-bit values with both bounds included;
// a text rule tests a counted string's length byte. A phase applies each rule
// to a named target field through RecordBuilder (record_builder.h), which
// stores the result and tells the run's value observer what the rule did.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "encoding/bytes.h"
#include "encoding/day_number.h"
#include "encoding/real6.h"

namespace slconvert {

// Whether lo <= value <= hi, compared as signed 16-bit numbers.
constexpr bool inRange(std::int16_t value, std::int16_t lo, std::int16_t hi) {
  return value >= lo && value <= hi;
}

// Clamp lo..hi: a value above hi becomes hi, then a value below lo becomes lo.
constexpr std::int16_t clampTo(std::int16_t value, std::int16_t lo, std::int16_t hi) {
  if (value > hi) value = hi;
  if (value < lo) value = lo;
  return value;
}

// A value a rule has already brought into 0 to 255, as the one byte that
// holds it.
constexpr std::uint8_t oneByte(std::int32_t value) {
  return static_cast<std::uint8_t>(value);
}

// The day a day stamp out of its range is replaced by: 20 days before today,
// in the game's 16-bit day arithmetic.
constexpr DayNumber replacedDayStamp(DayNumber today) {
  return wrap16(today - 20);
}

// A 2.05 flag byte: 1 for set, 0 for clear.
constexpr std::uint8_t flagByte(bool set) {
  return set ? 1 : 0;
}

// What a rule's test found for the value it was given.
enum class RuleOutcome {
  kKept,    // in range: carried over, perhaps scaled or widened
  kBelow,   // below the range: clamped or replaced
  kAbove,   // above the range: clamped or replaced
  kUnused,  // not carried: its slot is free, or the count it belongs to is none
};

// A rule for a 16-bit 1.03 number: clamp, keep-or-replace or flag, then an
// optional scaling of the result (times 5, 128 - b, the magnitude).
class NumberRule {
 public:
  // What the rule does with a value outside lo..hi: clamps it, replaces it,
  // or (a flag) takes every value as legal.
  enum class Kind : std::uint8_t { kClamp, kKeepOrReplace, kFlag };

  // The number to store, what the test found, and whether the value was
  // repaired: clamped or replaced by a different value.
  struct Result {
    std::int32_t value;
    RuleOutcome outcome;
    bool repaired;
  };

  // Made through clamp(), keptOr() and flag() below.
  constexpr NumberRule(Kind kind, std::int16_t lo, std::int16_t hi, std::int16_t replacement)
      : lo_(lo), hi_(hi), replacement_(replacement), kind_(kind) {}

  // The result is multiplied by factor before it is stored.
  constexpr NumberRule times(std::int16_t factor) const {
    NumberRule rule = *this;
    rule.factor_ = wrap16(factor_ * factor);
    rule.offset_ = wrap16(offset_ * factor);
    return rule;
  }
  // The result r is stored as base - r.
  constexpr NumberRule subtractedFrom(std::int16_t base) const {
    NumberRule rule = *this;
    rule.factor_ = wrap16(-factor_);
    rule.offset_ = wrap16(base - offset_);
    return rule;
  }
  // The result r is stored as -r.
  constexpr NumberRule negated() const { return subtractedFrom(0); }
  // A keep-or-replace rule that also keeps this one value outside its range.
  constexpr NumberRule alsoKeeping(std::int16_t value) const {
    NumberRule rule = *this;
    rule.hasExtra_ = true;
    rule.extra_ = value;
    return rule;
  }
  // When used is false the value is not carried and unusedValue is stored
  // instead, whatever the 1.03 value was: the field of a free slot.
  constexpr NumberRule onlyIf(bool used, std::int16_t unusedValue = 0) const {
    NumberRule rule = *this;
    rule.used_ = used;
    rule.unusedValue_ = unusedValue;
    return rule;
  }

  // The rule applied to the 1.03 value x.
  constexpr Result apply(std::int16_t x) const {
    if (!used_) return {unusedValue_, RuleOutcome::kUnused, false};
    if (kind_ == Kind::kFlag)
      return {offset_ + factor_ * (x > 0 ? 1 : 0), RuleOutcome::kKept, false};
    RuleOutcome outcome = RuleOutcome::kKept;
    if (x > hi_) outcome = RuleOutcome::kAbove;
    if (x < lo_) outcome = RuleOutcome::kBelow;
    if (outcome == RuleOutcome::kKept || (hasExtra_ && x == extra_)) {
      return {offset_ + factor_ * x, RuleOutcome::kKept, false};
    }
    const std::int16_t y = kind_ == Kind::kClamp ? clampTo(x, lo_, hi_) : replacement_;
    return {offset_ + factor_ * y, outcome, y != x};
  }

  // The rule as the report of repaired values names it for this outcome, e.g.
  // "0..60", "above 0..60" or "above 11..1000 -> 250".
  std::string describe(RuleOutcome outcome) const;

  // Whether the rule repairs some value: every rule but a flag.
  constexpr bool canRepair() const { return kind_ != Kind::kFlag; }

 private:
  // Small, since a phase makes one for every field it converts.
  std::int16_t lo_;
  std::int16_t hi_;
  std::int16_t replacement_;
  std::int16_t extra_ = 0;
  std::int16_t unusedValue_ = 0;
  std::int16_t factor_ = 1;
  std::int16_t offset_ = 0;
  Kind kind_;
  bool hasExtra_ = false;
  bool used_ = true;
};

// x clamped to lo..hi.
constexpr NumberRule clamp(std::int16_t lo, std::int16_t hi) {
  return {NumberRule::Kind::kClamp, lo, hi, 0};
}

// x if it lies in lo..hi, else the replacement.
constexpr NumberRule keptOr(std::int16_t lo, std::int16_t hi, std::int16_t replacement) {
  return {NumberRule::Kind::kKeepOrReplace, lo, hi, replacement};
}

// A 1.03 switch or flag as a 2.05 flag byte: 1 for any value above 0. Every
// value is legal, so the rule never repairs.
constexpr NumberRule flag() {
  return {NumberRule::Kind::kFlag, 1, 1, 0};
}

// A rule for a counted string, handled as a whole block: the text is kept,
// filler included, when its length byte lies in lo..hi, and otherwise blanked
// with zero bytes or replaced by a default text.
class TextRule {
 public:
  // What the test found, and whether the text was repaired: a non-empty text
  // blanked, or any text replaced by the default.
  struct Result {
    RuleOutcome outcome;
    bool repaired;
  };

  // Made through textOrBlank() and textOrDefault() below.
  constexpr TextRule(std::size_t lo, std::size_t hi, std::string_view defaultText)
      : lo_(lo), hi_(hi), defaultText_(defaultText) {}

  // When used is false the text is not carried and the field is blanked: the
  // texts of a free slot.
  constexpr TextRule onlyIf(bool used) const {
    TextRule rule = *this;
    rule.used_ = used;
    return rule;
  }

  // Fills target, a counted string of capacity at most the source's: the
  // first target.size() bytes of source when kept, else the blank or the
  // default text.
  Result apply(ConstBytes source, Bytes target) const;

  // The rule as the report names it, e.g. "length 1..41" or
  // "length above 1..25 -> default".
  std::string describe(RuleOutcome outcome) const;

 private:
  std::size_t lo_;
  std::size_t hi_;
  std::string_view defaultText_;  // empty: the text is blanked instead
  bool used_ = true;
};

// The text if its length is lo..hi, else zero bytes.
constexpr TextRule textOrBlank(std::size_t lo, std::size_t hi) {
  return {lo, hi, {}};
}

// The text if its length is lo..hi, else the default text with space filler.
constexpr TextRule textOrDefault(std::size_t lo, std::size_t hi, std::string_view defaultText) {
  return {lo, hi, defaultText};
}

// The largest amount the converter ever writes: 2^29.
inline constexpr std::int32_t kMaxAmount = 536'870'912;

// The highest exponent byte an amount is decoded with: a stored amount with a
// higher one is decoded as if it had this one, which keeps it below 2^29.
inline constexpr std::uint8_t kAmountExponentCap = 157;

// A stored amount as decoded, and as carried over.
struct NormalisedAmount {
  double read;         // the six stored bytes as they decode
  std::int32_t value;  // the whole number carried over, 0 to kMaxAmount
  // kBelow for a negative amount (made 0), kAbove for one whose exponent
  // byte is above the cap, else kKept.
  RuleOutcome outcome;
};

// The one rule by which every stored amount carries over: the exponent byte
// capped at kAmountExponentCap, decoded, rounded half to even, a negative
// result made 0. The six bytes are decoded once; the stored bytes are not
// changed.
NormalisedAmount normaliseAmount(Real6View stored);

// The rule of every stored amount: normaliseAmount, a whole number 0 to
// kMaxAmount. A negative amount (made 0) is below the range; an amount whose
// exponent byte is above the cap (decoded as if it were the cap) is above it.
// Rounding a fraction to the whole number is no repair.
class AmountRule {
 public:
  // The amount as stored, the whole number to store, what the test found,
  // and whether the amount was repaired: made 0 or decoded with a capped
  // exponent.
  struct Result {
    double read;
    std::int32_t value;
    RuleOutcome outcome;
    bool repaired;
  };

  // When used is false the amount is not carried and 0 is stored instead.
  constexpr AmountRule onlyIf(bool used) const {
    AmountRule rule = *this;
    rule.used_ = used;
    return rule;
  }

  // The rule applied to the six stored bytes of a 1.03 amount.
  Result apply(Real6View stored) const;

  // The rule as the report names it, e.g. "below 0..536870912".
  static std::string describe(RuleOutcome outcome);

 private:
  bool used_ = true;
};

// The amount rule, for every stored amount the conversion carries over.
constexpr AmountRule amount() {
  return {};
}

}  // namespace slconvert
