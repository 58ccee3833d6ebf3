/*
 * Reads 1.03 records and tells the value observer what each rule did; the typed reports all end in
 * report(), which adds the target place and the current source record.
 */
#include "convert/record_builder.h"

#include <utility>

namespace slconvert {

SourceRecord readSourceRecord(FileSet& files, const GameFile& file, std::int32_t n, Bytes buffer) {
  files.read(file.slot, n, buffer);
  return {file.name, n};
}

void RecordBuilder::reportNumber(std::string_view field, const NumberRule& rule, std::int16_t x,
                                 std::int32_t stored, const NumberRule::Result& result) {
  // The number told is the one store() returned, after fitting to the field's width: a port bias
  // of 10, subtracted from 128, is told as 10 read and 118 written.
  report(field, std::int32_t{x}, stored, rule.describe(result.outcome), result.repaired,
         rule.canRepair());
}

void RecordBuilder::reportText(std::string_view field, const TextRule& rule, ConstBytes text,
                               ConstBytes stored, const TextRule::Result& result) {
  report(field, text, stored, rule.describe(result.outcome), result.repaired);
}

void RecordBuilder::reportAmount(std::string_view field, const AmountRule::Result& result) {
  report(field, result.read, result.value, AmountRule::describe(result.outcome), result.repaired);
}

void RecordBuilder::report(std::string_view field, const RuleValue& read, const RuleValue& written,
                           std::string rule, bool repaired, bool repairable) {
  // No null test here: apply() and note() check observer_ before they report, and a new caller
  // must too.
  observer_->valueConverted(
      {place_, from_, field, read, written, std::move(rule), repaired, repairable});
}

}  // namespace slconvert
