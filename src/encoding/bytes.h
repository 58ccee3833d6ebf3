// Little-endian load and store helpers over record buffers.
//
// Every number in the records of both games is stored least-significant byte
// first, at a fixed offset that may be odd. These helpers are the only way the
// converter reads or writes a number inside a record: no record is ever cast to
// a struct, and no host byte order is assumed.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

namespace slconvert {

using Bytes = std::span<std::uint8_t>;
using ConstBytes = std::span<const std::uint8_t>;

namespace detail {
// A field outside its buffer is a fault of the program, never of the data.
inline void checkRange(std::size_t size, std::size_t offset, std::size_t width) {
  if (offset > size || width > size - offset) throw std::out_of_range("record field out of range");
}
}  // namespace detail

inline std::uint8_t loadUInt8(ConstBytes bytes, std::size_t offset) {
  detail::checkRange(bytes.size(), offset, 1);
  return bytes[offset];
}

inline std::uint16_t loadUInt16(ConstBytes bytes, std::size_t offset) {
  detail::checkRange(bytes.size(), offset, 2);
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}

inline std::int16_t loadInt16(ConstBytes bytes, std::size_t offset) {
  return static_cast<std::int16_t>(loadUInt16(bytes, offset));
}

inline std::uint32_t loadUInt32(ConstBytes bytes, std::size_t offset) {
  detail::checkRange(bytes.size(), offset, 4);
  return static_cast<std::uint32_t>(bytes[offset]) |
         (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
         (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

inline std::int32_t loadInt32(ConstBytes bytes, std::size_t offset) {
  return static_cast<std::int32_t>(loadUInt32(bytes, offset));
}

inline std::uint64_t loadUInt64(ConstBytes bytes, std::size_t offset) {
  return static_cast<std::uint64_t>(loadUInt32(bytes, offset)) |
         (static_cast<std::uint64_t>(loadUInt32(bytes, offset + 4)) << 32);
}

// An IEEE 754 double stored as its 8 bytes, least significant first.
inline double loadFloat64(ConstBytes bytes, std::size_t offset) {
  return std::bit_cast<double>(loadUInt64(bytes, offset));
}

inline void storeUInt8(Bytes bytes, std::size_t offset, std::uint8_t value) {
  detail::checkRange(bytes.size(), offset, 1);
  bytes[offset] = value;
}

inline void storeUInt16(Bytes bytes, std::size_t offset, std::uint16_t value) {
  detail::checkRange(bytes.size(), offset, 2);
  bytes[offset] = static_cast<std::uint8_t>(value);
  bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void storeInt16(Bytes bytes, std::size_t offset, std::int16_t value) {
  storeUInt16(bytes, offset, static_cast<std::uint16_t>(value));
}

inline void storeUInt32(Bytes bytes, std::size_t offset, std::uint32_t value) {
  detail::checkRange(bytes.size(), offset, 4);
  for (std::size_t i = 0; i < 4; ++i)
    bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

inline void storeInt32(Bytes bytes, std::size_t offset, std::int32_t value) {
  storeUInt32(bytes, offset, static_cast<std::uint32_t>(value));
}

inline void storeUInt64(Bytes bytes, std::size_t offset, std::uint64_t value) {
  storeUInt32(bytes, offset, static_cast<std::uint32_t>(value));
  storeUInt32(bytes, offset + 4, static_cast<std::uint32_t>(value >> 32));
}

inline void storeFloat64(Bytes bytes, std::size_t offset, double value) {
  storeUInt64(bytes, offset, std::bit_cast<std::uint64_t>(value));
}

// The low 16 bits of a value, read as signed: the game's 16-bit arithmetic
// (day stamps such as today - 20 wrap around, they never fail).
constexpr std::int16_t wrap16(std::int32_t value) {
  return static_cast<std::int16_t>(value);
}

}  // namespace slconvert
