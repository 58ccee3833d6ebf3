// Builds one 2.05 record in its buffer, one field at a time.
//
// Each apply() call is one line of a phase's table, field <- rule(1.03
// value): it applies the rule, stores the result in the named target field in
// that field's width, and tells the run's value observer, when there is one,
// the field, the 1.03 record the value was read from, the value read, the
// value written and the rule. It is the one place where the conversion learns
// what it repaired.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/progress.h"
#include "convert/value_observer.h"
#include "convert/value_rules.h"
#include "encoding/bytes.h"
#include "encoding/real6.h"
#include "files/file_set.h"
#include "formats/field.h"
#include "game/file_table.h"

namespace slconvert {

// Reads record n of a 1.03 file, open in its slot, into buffer, and returns
// that record as the report names the record a value is read from. The
// phases read every 1.03 record whose values a rule tests through it, so
// that the record read and the record told are one.
SourceRecord readSourceRecord(FileSet& files, const GameFile& file, std::int32_t n, Bytes buffer);

// The builder of one 2.05 record: a view of its buffer, where the record
// goes, the 1.03 record its values are read from, and the run's observer. A
// phase makes one for each record it builds.
class RecordBuilder {
 public:
  // Builds into record, the buffer of the 2.05 record at place, from the
  // values of the 1.03 record from; observer may be null.
  RecordBuilder(Bytes record, const RecordPlace& place, const SourceRecord& from,
                ValueObserver* observer)
      : record_(record), place_(place), from_(from), observer_(observer) {}

  // The values of the rules applied from now on are read from this 1.03
  // record: a 2.05 record fed by more than one (the player's bank balance,
  // the ship's values from the player slot) or a source buffer read again
  // (the second settings record).
  void readingFrom(const SourceRecord& from) { from_ = from; }

  // Counts each rule applied from now on as a step done of the phase's
  // progress: the settings phase, one step and one dot per converted setting.
  void stepAfterEachRule(PhaseProgress& progress) { steps_ = &progress; }

  // field <- rule(x) for a number field: a 16-bit field takes the result, a
  // one-byte field the byte that holds it, a 32-bit field the result widened,
  // a Real6 field its encoding. Returns what the rule's test found.
  template <typename Field>
  RuleOutcome apply(const Field& field, const NumberRule& rule, std::int16_t x) {
    const NumberRule::Result result = rule.apply(x);
    const std::int32_t stored = store(field, result.value);
    if (observer_ != nullptr) reportNumber(field.name, rule, x, stored, result);
    ruleApplied();
    return result.outcome;
  }

  // field <- rule(text) for a counted string field; text is the whole 1.03
  // block, length byte first.
  RuleOutcome apply(const BlockField& field, const TextRule& rule, ConstBytes text) {
    const Bytes target = view(record_, field);
    const TextRule::Result result = rule.apply(text, target);
    if (observer_ != nullptr) reportText(field.name, rule, text, target, result);
    ruleApplied();
    return result.outcome;
  }

  // field <- rule(stored amount) for a Real6 or an 8-byte double field.
  template <typename Field>
  RuleOutcome apply(const Field& field, const AmountRule& rule, Real6View stored) {
    const AmountRule::Result result = rule.apply(stored);
    store(field, result.value);
    if (observer_ != nullptr) reportAmount(field.name, result);
    ruleApplied();
    return result.outcome;
  }

  // Tells the observer of a step that sets several fields from one 1.03
  // value rather than applying one rule to one field (the player's location
  // code). describe() gives the rule's text; it is called only when there is
  // an observer.
  template <typename Describe>
  void note(std::string_view field, std::int32_t read, std::int32_t written, bool repaired,
            const Describe& describe) {
    if (observer_ != nullptr) report(field, read, written, describe(), repaired);
  }

 private:
  // Each stores v in the field's width and returns the number stored.
  std::int32_t store(const Int16Field& field, std::int32_t v) {
    set(record_, field, wrap16(v));
    return wrap16(v);
  }
  std::int32_t store(const UInt8Field& field, std::int32_t v) {
    set(record_, field, oneByte(v));
    return oneByte(v);
  }
  std::int32_t store(const Int32Field& field, std::int32_t v) {
    set(record_, field, v);
    return v;
  }
  // A whole number 0 to 2^29, which the Real6 holds exactly.
  std::int32_t store(const Real6Field& field, std::int32_t v) {
    set(record_, field, encodeReal6(static_cast<double>(v)));
    return v;
  }
  std::int32_t store(const Float64Field& field, std::int32_t v) {
    set(record_, field, static_cast<double>(v));
    return v;
  }

  // The reports, out of line: they are made only when there is an observer.
  void reportNumber(std::string_view field, const NumberRule& rule, std::int16_t x,
                    std::int32_t stored, const NumberRule::Result& result);
  void reportText(std::string_view field, const TextRule& rule, ConstBytes text, ConstBytes stored,
                  const TextRule::Result& result);
  void reportAmount(std::string_view field, const AmountRule::Result& result);
  // repairable: whether the rule can repair a value (texts, amounts and
  // the location code always can).
  void report(std::string_view field, const RuleValue& read, const RuleValue& written,
              std::string rule, bool repaired, bool repairable = true);

  void ruleApplied() {
    if (steps_ != nullptr) steps_->stepDone();
  }

  Bytes record_;
  RecordPlace place_;
  SourceRecord from_;
  ValueObserver* observer_;
  PhaseProgress* steps_ = nullptr;
};

}  // namespace slconvert
