// Pins every field of the planet and "FERRENGI.DAT" records of both games to
// its byte offset, width and type.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <vector>

#include "formats/source_ferrengi_record.h"
#include "formats/source_planet_record.h"
#include "formats/target_ferrengi_record.h"
#include "formats/target_planet_record.h"

namespace slconvert {
namespace {

enum class Type { kUInt8, kInt16, kInt32, kReal6, kFloat64, kBlock };

constexpr Type typeOf(UInt8Field) {
  return Type::kUInt8;
}
constexpr Type typeOf(Int16Field) {
  return Type::kInt16;
}
constexpr Type typeOf(Int32Field) {
  return Type::kInt32;
}
constexpr Type typeOf(Real6Field) {
  return Type::kReal6;
}
constexpr Type typeOf(Float64Field) {
  return Type::kFloat64;
}
constexpr Type typeOf(BlockField) {
  return Type::kBlock;
}

struct Row {
  std::string name;
  Type type;
  std::size_t offset;
  std::size_t width;
  Type expectedType;
  std::size_t expectedOffset;
  std::size_t expectedWidth;
};

template <typename F>
Row row(std::string name, F field, Type type, std::size_t offset, std::size_t width) {
  return {std::move(name), typeOf(field), field.offset, field.width, type, offset, width};
}

// Checks each field against its expected place, and that the fields, in the
// order given, cover the record from byte 0 to its length without a gap.
void expectLayout(const std::vector<Row>& rows, std::size_t length, std::size_t expectedLength) {
  EXPECT_EQ(length, expectedLength);
  std::size_t next = 0;
  for (const Row& r : rows) {
    EXPECT_EQ(r.offset, r.expectedOffset) << r.name;
    EXPECT_EQ(r.width, r.expectedWidth) << r.name;
    EXPECT_EQ(r.type, r.expectedType) << r.name;
    EXPECT_EQ(r.offset, next) << r.name << " does not follow the field before it";
    next = r.offset + r.width;
  }
  EXPECT_EQ(next, expectedLength);
}

TEST(PlanetLayout, SourceRecord) {
  using R = SourcePlanetRecord;
  expectLayout({row("text1", R::text1, Type::kBlock, 0, 42),
                row("text2", R::text2, Type::kBlock, 42, 42),
                row("dayStamp", R::dayStamp, Type::kInt16, 84, 2),
                row("quantity1", R::quantity1, Type::kInt16, 86, 2),
                row("quantity2", R::quantity2, Type::kInt16, 88, 2),
                row("quantity3", R::quantity3, Type::kInt16, 90, 2),
                row("quantity4", R::quantity4, Type::kInt16, 92, 2),
                row("quantity5", R::quantity5, Type::kInt16, 94, 2),
                row("quantity6", R::quantity6, Type::kInt16, 96, 2),
                row("percent1", R::percent1, Type::kInt16, 98, 2),
                row("percent2", R::percent2, Type::kInt16, 100, 2),
                row("percent3", R::percent3, Type::kInt16, 102, 2),
                row("unread", R::unread, Type::kBlock, 104, 2),
                row("minuteStamp", R::minuteStamp, Type::kInt16, 106, 2),
                row("quantity7", R::quantity7, Type::kInt16, 108, 2),
                row("kind", R::kind, Type::kInt16, 110, 2),
                row("sector", R::sector, Type::kInt16, 112, 2),
                row("dayB", R::dayB, Type::kInt16, 114, 2),
                row("ownerNumber", R::ownerNumber, Type::kInt16, 116, 2),
                row("quantity8", R::quantity8, Type::kInt16, 118, 2),
                row("amount", R::amount, Type::kReal6, 120, 6)},
               R::kLength, 126);
}

TEST(PlanetLayout, TargetRecord) {
  using R = TargetPlanetRecord;
  expectLayout({row("text1", R::text1, Type::kBlock, 0, 42),
                row("text2", R::text2, Type::kBlock, 42, 42),
                row("dayStamp", R::dayStamp, Type::kInt16, 84, 2),
                row("minuteStamp", R::minuteStamp, Type::kInt16, 86, 2),
                row("quantity1", R::quantity1, Type::kInt32, 88, 4),
                row("quantity2", R::quantity2, Type::kInt32, 92, 4),
                row("quantity3", R::quantity3, Type::kInt32, 96, 4),
                row("quantity4", R::quantity4, Type::kInt32, 100, 4),
                row("quantity5", R::quantity5, Type::kInt32, 104, 4),
                row("quantity6", R::quantity6, Type::kInt32, 108, 4),
                row("percent1", R::percent1, Type::kUInt8, 112, 1),
                row("percent2", R::percent2, Type::kUInt8, 113, 1),
                row("percent3", R::percent3, Type::kUInt8, 114, 1),
                row("extraByte1", R::extraByte1, Type::kUInt8, 115, 1),
                row("quantity7", R::quantity7, Type::kInt32, 116, 4),
                row("kind", R::kind, Type::kUInt8, 120, 1),
                row("sector", R::sector, Type::kInt16, 121, 2),
                row("inUse", R::inUse, Type::kUInt8, 123, 1),
                row("dayB", R::dayB, Type::kInt16, 124, 2),
                row("ownerNumber", R::ownerNumber, Type::kInt16, 126, 2),
                row("quantity8", R::quantity8, Type::kInt16, 128, 2),
                row("amount", R::amount, Type::kFloat64, 130, 8),
                row("extraWord", R::extraWord, Type::kInt16, 138, 2),
                row("extraByte2", R::extraByte2, Type::kUInt8, 140, 1),
                row("zeroFill", R::zeroFill, Type::kBlock, 141, 31)},
               R::kLength, 172);
}

TEST(FerrengiLayout, SourceRecord) {
  using R = SourceFerrengiRecord;
  expectLayout({row("textBlock1", R::textBlock1, Type::kBlock, 0, 26),
                row("textBlock2", R::textBlock2, Type::kBlock, 26, 26),
                row("number1", R::number1, Type::kInt16, 52, 2),
                row("number2", R::number2, Type::kInt16, 54, 2),
                row("number3", R::number3, Type::kInt16, 56, 2),
                row("number4", R::number4, Type::kInt16, 58, 2),
                row("number5", R::number5, Type::kInt16, 60, 2),
                row("number6", R::number6, Type::kInt16, 62, 2),
                row("number7", R::number7, Type::kInt16, 64, 2),
                row("number8", R::number8, Type::kInt16, 66, 2),
                row("number9", R::number9, Type::kInt16, 68, 2)},
               R::kLength, 70);
}

TEST(FerrengiLayout, TargetRecord) {
  using R = TargetFerrengiRecord;
  expectLayout({row("textBlock1", R::textBlock1, Type::kBlock, 0, 26),
                row("textBlock2", R::textBlock2, Type::kBlock, 26, 26),
                row("number1", R::number1, Type::kInt16, 52, 2),
                row("number2", R::number2, Type::kInt32, 54, 4),
                row("number3", R::number3, Type::kInt32, 58, 4),
                row("number4", R::number4, Type::kInt32, 62, 4),
                row("number5", R::number5, Type::kInt16, 66, 2),
                row("number6", R::number6, Type::kInt16, 68, 2),
                row("number7", R::number7, Type::kInt16, 70, 2),
                row("number8", R::number8, Type::kInt16, 72, 2),
                row("number9", R::number9, Type::kInt16, 74, 2)},
               R::kLength, 76);
}

}  // namespace
}  // namespace slconvert
