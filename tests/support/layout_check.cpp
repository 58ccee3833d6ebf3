/*
 * Prints field types by name and tests a record's pins in two passes: first each pin against its
 * table numbers, then the whole list in a walk that must cover the record. The walk holds pointers
 * into the caller's pins. The checks do not stop at a failure, so one run shows all mismatches.
 */
#include "support/layout_check.h"

#include <algorithm>

namespace slconvert::testing {

std::ostream& operator<<(std::ostream& out, FieldType type) {
  switch (type) {
    case FieldType::kUInt8:
      return out << "UInt8Field";
    case FieldType::kInt16:
      return out << "Int16Field";
    case FieldType::kInt32:
      return out << "Int32Field";
    case FieldType::kReal6:
      return out << "Real6Field";
    case FieldType::kFloat64:
      return out << "Float64Field";
    case FieldType::kBlock:
      return out << "BlockField";
  }
  // Reached by a value outside the enumeration.
  return out << "unknown field type";
}

void expectLayout(const std::vector<FieldPin>& pins, std::size_t length, std::size_t expectedLength,
                  PinOrder order) {
  EXPECT_EQ(length, expectedLength) << "record length";
  std::vector<const FieldPin*> walk;
  for (const FieldPin& p : pins) {
    EXPECT_EQ(p.layoutName, p.name) << "the name the layout gives " << p.name;
    EXPECT_EQ(p.offset, p.tableOffset) << p.name;
    EXPECT_EQ(p.width, p.tableWidth) << p.name;
    if (p.tableType) {
      EXPECT_EQ(p.type, *p.tableType) << p.name;
    }
    walk.push_back(&p);
  }
  if (order == PinOrder::kAnyOrder) {
    std::stable_sort(walk.begin(), walk.end(),
                     [](const FieldPin* a, const FieldPin* b) { return a->offset < b->offset; });
  }
  std::size_t next = 0;
  for (const FieldPin* p : walk) {
    EXPECT_EQ(p->offset, next) << p->name << " does not follow the field before it";
    // A field at offset 4 with width 2 requires the next at 6: 7 is a gap, 5 an overlap.
    next = p->offset + p->width;
  }
  EXPECT_EQ(next, expectedLength) << "where the last field ends";
}

}  // namespace slconvert::testing
