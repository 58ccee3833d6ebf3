// Typed fields of a record layout: an offset, a width and the field's name
// over a byte buffer.
//
// Each record layout is a set of these constants; its fields are read and
// written only through get/set below, which use the little-endian helpers.
// A layout states its length and checks that its last field ends there. The
// name is the field's name in its layout, so that what the conversion does to
// a field can be told by name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "encoding/bytes.h"
#include "encoding/real6.h"

namespace slconvert {

struct UInt8Field {
  std::size_t offset;
  std::string_view name;
  static constexpr std::size_t width = 1;
};
struct Int16Field {
  std::size_t offset;
  std::string_view name;
  static constexpr std::size_t width = 2;
};
struct Int32Field {
  std::size_t offset;
  std::string_view name;
  static constexpr std::size_t width = 4;
};
struct Real6Field {
  std::size_t offset;
  std::string_view name;
  static constexpr std::size_t width = kReal6Width;
};
struct Float64Field {
  std::size_t offset;
  std::string_view name;
  static constexpr std::size_t width = 8;
};
// A run of bytes handled as a whole: a counted string, a text block, an
// opaque block or a reserved range.
struct BlockField {
  std::size_t offset;
  std::size_t width;
  std::string_view name;
};

// A CountedString of capacity N is a block of N + 1 bytes.
constexpr BlockField countedStringField(std::size_t offset, std::size_t capacity,
                                        std::string_view name) {
  return {offset, capacity + 1, name};
}

template <typename F>
constexpr std::size_t endOf(F field) {
  return field.offset + field.width;
}

inline std::uint8_t get(ConstBytes record, UInt8Field f) {
  return loadUInt8(record, f.offset);
}
inline std::int16_t get(ConstBytes record, Int16Field f) {
  return loadInt16(record, f.offset);
}
inline std::int32_t get(ConstBytes record, Int32Field f) {
  return loadInt32(record, f.offset);
}
inline double get(ConstBytes record, Float64Field f) {
  return loadFloat64(record, f.offset);
}

inline void set(Bytes record, UInt8Field f, std::uint8_t v) {
  storeUInt8(record, f.offset, v);
}
inline void set(Bytes record, Int16Field f, std::int16_t v) {
  storeInt16(record, f.offset, v);
}
inline void set(Bytes record, Int32Field f, std::int32_t v) {
  storeInt32(record, f.offset, v);
}
inline void set(Bytes record, Float64Field f, double v) {
  storeFloat64(record, f.offset, v);
}

inline ConstBytes view(ConstBytes record, BlockField f) {
  detail::checkRange(record.size(), f.offset, f.width);
  return record.subspan(f.offset, f.width);
}
inline Bytes view(Bytes record, BlockField f) {
  detail::checkRange(record.size(), f.offset, f.width);
  return record.subspan(f.offset, f.width);
}

inline Real6View view(ConstBytes record, Real6Field f) {
  detail::checkRange(record.size(), f.offset, Real6Field::width);
  return record.subspan(f.offset).first<kReal6Width>();
}
inline void set(Bytes record, Real6Field f, const Real6& v) {
  detail::checkRange(record.size(), f.offset, Real6Field::width);
  for (std::size_t i = 0; i < kReal6Width; ++i) record[f.offset + i] = v[i];
}

}  // namespace slconvert
