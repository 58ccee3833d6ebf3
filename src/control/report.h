// The report of repaired values: one tab-separated line for every 1.03 value
// that the conversion clamped or replaced on its way into a 2.05 field, in
// the order the phases meet them, under a header row.
//
// Columns: file and record of the 2.05 record written, the item it holds
// ("player 17"), the field's name in the record layout, the value read as
// stored in the 1.03 game, the value written, the rule that applied
// ("below 0..536870912"), and the 1.03 file and record the value was read
// from, a space between them ("GALABANK.DAT 17"). What counts as a repair is
// the rules' own word (ValueReport::repaired): a value kept, scaled or
// widened without loss is none, and neither is a field of a free slot or an
// empty text blanked.
//
// Values: a number in decimal; an amount as the decoded six-byte real, in
// the shortest decimal that reads back as the same value; a text as its
// length byte in decimal, a colon, and the characters the length byte names
// (at most the field's capacity), escaped so that a line holds no tab, line
// end or byte outside printable ASCII: a backslash as \\, tab, line feed and
// carriage return as \t, \n and \r, every other byte below 32 and from 127
// on as \x and two upper-case hex digits.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/value_observer.h"
#include "encoding/bytes.h"

namespace slconvert {

// The header row, without line end.
inline constexpr std::string_view kReportHeader =
    "file\trecord\titem\tfield\tread\twritten\trule\tfrom";

// Text characters escaped as the report writes them.
std::string escapedText(ConstBytes characters);

// A value as its column shows it.
std::string reportValue(const RuleValue& value);

// The line of one value, without line end.
std::string reportLine(const ValueReport& report);

// The repaired values of one field of one 2.05 file, over all its records.
struct FieldRepairs {
  std::string_view file;   // e.g. "SLSECT.DAT"
  std::string_view field;  // the field's name in its layout, e.g. "links[2]"
  std::int64_t repairs;
};

// A value observer that keeps the report of a run: the header row, then the
// line of every repaired value, each ended with a line feed; and how many
// values of each field were repaired.
class RepairReport final : public ValueObserver {
 public:
  RepairReport();

  void valueConverted(const ValueReport& report) override;

  // The report so far.
  const std::string& text() const { return text_; }
  // The number of repaired values so far.
  std::int64_t repairs() const { return repairs_; }
  // The fields with a repaired value so far, in the order their first repair
  // came.
  const std::vector<FieldRepairs>& repairsByField() const { return byField_; }

 private:
  std::string text_;
  std::int64_t repairs_ = 0;
  std::vector<FieldRepairs> byField_;
};

}  // namespace slconvert
