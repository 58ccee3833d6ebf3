// A value observer that keeps a copy of everything it is told, for the tests
// of what the rules report.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "convert/value_observer.h"

namespace slconvert::testing {

// A report with its values copied out of the record buffers.
struct SeenValue {
  using Value = std::variant<std::int32_t, double, std::vector<std::uint8_t>>;

  std::string file;
  std::int32_t record;
  std::string item;
  std::string field;
  Value read;
  Value written;
  std::string rule;
  bool repaired;
  std::string from;  // the 1.03 file and record, as the report writes them

  bool operator==(const SeenValue&) const = default;
};

inline SeenValue::Value copied(const RuleValue& value) {
  if (const auto* text = std::get_if<ConstBytes>(&value)) {
    return std::vector<std::uint8_t>(text->begin(), text->end());
  }
  if (const auto* number = std::get_if<double>(&value)) return *number;
  return std::get<std::int32_t>(value);
}

inline std::ostream& operator<<(std::ostream& out, const SeenValue::Value& value) {
  if (const auto* text = std::get_if<std::vector<std::uint8_t>>(&value)) {
    out << "text[" << text->size() << "]";
    for (std::uint8_t b : *text) out << ' ' << static_cast<int>(b);
    return out;
  }
  if (const auto* number = std::get_if<double>(&value)) return out << *number << " (decoded)";
  return out << std::get<std::int32_t>(value);
}

inline std::ostream& operator<<(std::ostream& out, const SeenValue& v) {
  return out << v.file << " " << v.record << " " << v.item << " " << v.field << " read " << v.read
             << " written " << v.written << " rule \"" << v.rule << "\""
             << (v.repaired ? " repaired" : "") << " from " << v.from;
}

class RecordingObserver final : public ValueObserver {
 public:
  void valueConverted(const ValueReport& report) override {
    seen.push_back({std::string(report.place.file), report.place.record,
                    itemName(report.place.item), std::string(report.field), copied(report.read),
                    copied(report.written), report.rule, report.repaired,
                    std::string(report.from.file) + " " + std::to_string(report.from.record)});
  }

  // The reports of one field of one record, in the order they came.
  std::vector<SeenValue> of(const std::string& file, std::int32_t record,
                            const std::string& field) const {
    std::vector<SeenValue> found;
    for (const SeenValue& v : seen) {
      if (v.file == file && v.record == record && v.field == field) found.push_back(v);
    }
    return found;
  }

  std::vector<SeenValue> seen;
};

}  // namespace slconvert::testing
