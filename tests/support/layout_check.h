// Pins a record layout to its record table: each field's name, offset, width
// and (where the test names one) type, and the fields together covering the
// record from its first byte to its last with no gap or overlap.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/field.h"

namespace slconvert::testing {

enum class FieldType { kUInt8, kInt16, kInt32, kReal6, kFloat64, kBlock };

std::ostream& operator<<(std::ostream& out, FieldType type);

constexpr FieldType typeOf(UInt8Field) {
  return FieldType::kUInt8;
}
constexpr FieldType typeOf(Int16Field) {
  return FieldType::kInt16;
}
constexpr FieldType typeOf(Int32Field) {
  return FieldType::kInt32;
}
constexpr FieldType typeOf(Real6Field) {
  return FieldType::kReal6;
}
constexpr FieldType typeOf(Float64Field) {
  return FieldType::kFloat64;
}
constexpr FieldType typeOf(BlockField) {
  return FieldType::kBlock;
}

// A field as the layout header has it, next to the record table's numbers.
struct FieldPin {
  std::string name;
  std::string_view layoutName;  // the name the layout gives the field
  std::size_t offset;
  std::size_t width;
  FieldType type;
  std::size_t tableOffset;
  std::size_t tableWidth;
  std::optional<FieldType> tableType;  // checked only where the test gives one
};

template <typename F>
FieldPin pin(std::string name, F field, std::size_t tableOffset, std::size_t tableWidth) {
  return {std::move(name), field.name,  field.offset, field.width,
          typeOf(field),   tableOffset, tableWidth,   std::nullopt};
}

template <typename F>
FieldPin pin(std::string name, F field, FieldType tableType, std::size_t tableOffset,
             std::size_t tableWidth) {
  return {std::move(name), field.name,  field.offset, field.width,
          typeOf(field),   tableOffset, tableWidth,   tableType};
}

// Appends a pin for each entry of a list of fields (the links of a sector, the
// unread ranges of a record), named "name[k]" with k counted from 1 as the
// game counts a sector's links, against the table's offset and width pairs in
// the same order.
template <typename F, std::size_t N>
void appendPins(std::vector<FieldPin>& pins, const std::string& name,
                const std::array<F, N>& fields,
                const std::vector<std::pair<std::size_t, std::size_t>>& table) {
  ASSERT_EQ(N, table.size()) << name;
  for (std::size_t i = 0; i < N; ++i) {
    pins.push_back(
        pin(name + "[" + std::to_string(i + 1) + "]", fields[i], table[i].first, table[i].second));
  }
}

// kTableOrder: the pins are listed as the table lists the record, first byte
// first. kAnyOrder: they are put in offset order before the coverage check.
enum class PinOrder { kTableOrder, kAnyOrder };

// Every field carries the name it is pinned under and sits where the table
// puts it, with the table's width and type, the record has the table's
// length, and the fields cover it from its first byte to its last, each
// following the one before it with no gap or overlap.
void expectLayout(const std::vector<FieldPin>& pins, std::size_t length, std::size_t expectedLength,
                  PinOrder order = PinOrder::kTableOrder);

}  // namespace slconvert::testing
