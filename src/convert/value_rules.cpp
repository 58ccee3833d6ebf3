/*
 * Carries out the text and amount rules, and words the outcome of number, text and amount rules
 * alike. TextRule writes its target itself through the counted string helpers, while AmountRule
 * only returns the number to store. Each describe takes the outcome an apply returned, so its
 * wording must follow the same cases.
 */
#include "convert/value_rules.h"

#include <cmath>

#include "encoding/counted_string.h"

namespace slconvert {

namespace {

std::string range(std::int32_t lo, std::int32_t hi) {
  return std::to_string(lo) + ".." + std::to_string(hi);
}

// "below lo..hi" or "above lo..hi" for a value the test put outside.
std::string outside(RuleOutcome outcome, const std::string& inside) {
  return (outcome == RuleOutcome::kBelow ? "below " : "above ") + inside;
}

}  // namespace

std::string NumberRule::describe(RuleOutcome outcome) const {
  if (outcome == RuleOutcome::kUnused) return "unused -> " + std::to_string(unusedValue_);
  // apply never reads a flag's bounds, so they are not worded as a range.
  if (kind_ == Kind::kFlag) return "1 if above 0";
  std::string inside = range(lo_, hi_);
  if (hasExtra_) inside += " or " + std::to_string(extra_);
  if (outcome == RuleOutcome::kKept) return inside;
  std::string text = outside(outcome, inside);
  // This is the replacement before scaling: keptOr(1, 5, 2).times(5) reads " -> 2" although 10 is
  // stored.
  if (kind_ == Kind::kKeepOrReplace) text += " -> " + std::to_string(replacement_);
  return text;
}

TextRule::Result TextRule::apply(ConstBytes source, Bytes target) const {
  if (!used_) {
    blankCountedString(target);
    return {RuleOutcome::kUnused, false};
  }
  const std::uint8_t length = countedStringLength(source);
  if (length >= lo_ && length <= hi_) {
    // The length byte is copied unchanged, so hi_ must not exceed target.size() - 1, or it would
    // count characters the target lacks.
    copyCountedString(source, target);
    return {RuleOutcome::kKept, false};
  }
  const RuleOutcome outcome = length < lo_ ? RuleOutcome::kBelow : RuleOutcome::kAbove;
  if (defaultText_.empty()) {
    blankCountedString(target);
    // An empty text stays empty: only a text with characters is lost.
    return {outcome, length != 0};
  }
  buildCountedString(target, defaultText_);
  return {outcome, true};
}

std::string TextRule::describe(RuleOutcome outcome) const {
  if (outcome == RuleOutcome::kUnused) return "unused -> blank";
  const std::string lengths = range(static_cast<std::int32_t>(lo_), static_cast<std::int32_t>(hi_));
  if (outcome == RuleOutcome::kKept) return "length " + lengths;
  return "length " + outside(outcome, lengths) +
         (defaultText_.empty() ? " -> blank" : " -> default");
}

NormalisedAmount normaliseAmount(Real6View stored) {
  const double read = decodeReal6(stored);
  // Tested before the cap, so a negative amount with a high exponent byte still counts as kBelow.
  if (read < 0.0) return {read, 0, RuleOutcome::kBelow};
  // Capping the exponent byte scales the decoded value by a power of two,
  // exactly: the value of the capped bytes, without decoding them again.
  const bool capped = stored[0] > kAmountExponentCap;
  // An exponent byte of 159 gives a shift of 157 - 159 = -2, a quarter of the value read.
  const double bounded = capped ? std::ldexp(read, kAmountExponentCap - stored[0]) : read;
  // Below 2^29 + 1; rounded half to even.
  double whole = std::floor(bounded);
  const double rest = bounded - whole;
  // 2.5 stays at the even 2, while 3.5 goes from the odd 3 to 4.
  if (rest > 0.5 || (rest == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return {read, static_cast<std::int32_t>(whole),
          capped ? RuleOutcome::kAbove : RuleOutcome::kKept};
}

AmountRule::Result AmountRule::apply(Real6View stored) const {
  const NormalisedAmount amount = normaliseAmount(stored);
  // An unused amount is decoded all the same, so that the result still tells what was stored.
  if (!used_) return {amount.read, 0, RuleOutcome::kUnused, false};
  return {amount.read, amount.value, amount.outcome, amount.outcome != RuleOutcome::kKept};
}

std::string AmountRule::describe(RuleOutcome outcome) {
  switch (outcome) {
    case RuleOutcome::kKept:
      return range(0, kMaxAmount);
    case RuleOutcome::kBelow:
    case RuleOutcome::kAbove:
      return outside(outcome, range(0, kMaxAmount));
    case RuleOutcome::kUnused:
      break;
  }
  return "unused -> 0";
}

}  // namespace slconvert
