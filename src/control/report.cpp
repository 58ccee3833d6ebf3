#include "control/report.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <system_error>
#include <variant>

#include "base/escaped_bytes.h"
#include "encoding/counted_string.h"

namespace slconvert {

namespace {

// The shortest decimal, without exponent, that reads back as the value.
std::string decimal(double value) {
  // A six-byte real is at most about 1.7e38, a sign, 39 digits and a point;
  // the smallest is about 2.9e-39, 40 digits after the point.
  std::array<char, 128> digits{};
  const auto [end, error] =
      std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
  if (error != std::errc()) return "?";
  return {digits.data(), end};
}

// The length byte, a colon, and the characters it names, as far as the
// block holds them.
std::string textValue(ConstBytes block) {
  const std::uint8_t length = countedStringLength(block);
  const std::size_t shown = std::min<std::size_t>(length, block.size() - 1);
  return std::to_string(length) + ":" + escapedText(block.subspan(1, shown));
}

}  // namespace

std::string escapedText(ConstBytes characters) {
  std::string text;
  for (const std::uint8_t c : characters) appendEscaped(text, c, kReportEscapes);
  return text;
}

std::string reportValue(const RuleValue& value) {
  if (const auto* text = std::get_if<ConstBytes>(&value)) return textValue(*text);
  if (const auto* amount = std::get_if<double>(&value)) return decimal(*amount);
  return std::to_string(std::get<std::int32_t>(value));
}

std::string reportLine(const ValueReport& report) {
  std::string line(report.place.file);
  for (const std::string& column :
       {std::to_string(report.place.record), itemName(report.place.item), std::string(report.field),
        reportValue(report.read), reportValue(report.written), report.rule,
        std::string(report.from.file) + " " + std::to_string(report.from.record)}) {
    line += '\t';
    line += column;
  }
  return line;
}

RepairReport::RepairReport() : text_(std::string(kReportHeader) + "\n") {}

void RepairReport::valueConverted(const ValueReport& report) {
  if (!report.repaired) return;
  ++repairs_;
  text_ += reportLine(report);
  text_ += '\n';
  // The names are the file table's and the layouts' own, which outlive the run.
  const auto same = [&report](const FieldRepairs& f) {
    return f.field == report.field && f.file == report.place.file;
  };
  const auto found = std::find_if(byField_.begin(), byField_.end(), same);
  if (found != byField_.end()) {
    ++found->repairs;
  } else {
    byField_.push_back({report.place.file, report.field, 1});
  }
}

}  // namespace slconvert
