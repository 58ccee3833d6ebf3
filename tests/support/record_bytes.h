// The byte helpers of the tests, for records and files built and inspected by
// hand: storing a number or bytes at an offset, records of known varying
// bytes, the bytes and values found at an offset, and the text blocks of the
// game's records.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "encoding/bytes.h"

namespace slconvert::testing {

using Block = std::vector<std::uint8_t>;

// Copies bytes into the record from offset on. Throws std::out_of_range when
// they do not fit, so a mistyped offset fails the test instead of growing it.
inline void putBytes(Block& record, std::size_t offset, std::span<const std::uint8_t> bytes) {
  if (offset > record.size() || bytes.size() > record.size() - offset) {
    throw std::out_of_range("bytes put beyond the end of the record");
  }
  std::copy(bytes.begin(), bytes.end(), record.begin() + static_cast<std::ptrdiff_t>(offset));
}
inline void putBytes(Block& record, std::size_t offset, std::initializer_list<std::uint8_t> bytes) {
  putBytes(record, offset, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

// Stores the low 16 bits of value at offset, least significant byte first, so
// that a table may give a field as -1 or as 65535 alike.
inline void put16(Block& record, std::size_t offset, int value) {
  storeInt16(record, offset, wrap16(value));
}

// length bytes that vary from byte to byte and from seed to seed, with no
// simple relation between two seeds or two offsets: a byte moved, dropped or
// taken from a record of another seed shows. The same seed always gives the
// same bytes.
inline Block patterned(std::size_t length, std::uint32_t seed) {
  Block bytes(length);
  for (std::size_t i = 0; i < length; ++i) {
    // A multiplicative hash of seed and offset, mixed so that every bit of
    // both reaches the low byte.
    std::uint32_t x = (seed * 0x9E3779B9U) ^ (static_cast<std::uint32_t>(i) * 0x85EBCA6BU);
    x ^= x >> 16;
    x *= 0x7FEB352DU;
    x ^= x >> 15;
    bytes[i] = static_cast<std::uint8_t>(x);
  }
  return bytes;
}

// The width bytes of a record from offset on. Throws std::out_of_range when
// the record is shorter.
inline Block bytesAt(const Block& record, std::size_t offset, std::size_t width) {
  if (offset > record.size() || width > record.size() - offset) {
    throw std::out_of_range("bytes taken beyond the end of the record");
  }
  return {record.begin() + static_cast<std::ptrdiff_t>(offset),
          record.begin() + static_cast<std::ptrdiff_t>(offset + width)};
}

// Record n (counted from 1) of a file's bytes with the given record length:
// shorter where the bytes end inside it, empty where they end before it.
inline Block recordIn(const Block& file, int recordLength, std::int32_t n) {
  if (recordLength < 1 || n < 1) throw std::invalid_argument("records count from 1");
  const auto length = static_cast<std::size_t>(recordLength);
  const std::size_t start = static_cast<std::size_t>(n - 1) * length;
  if (start >= file.size()) return {};
  return bytesAt(file, start, std::min(length, file.size() - start));
}

// The bytes of a field of a record layout (anything with an offset and a
// width).
template <typename Field>
Block bytesOf(const Block& record, Field field) {
  return bytesAt(record, field.offset, field.width);
}

// The number of width 1 (a one-byte field, unsigned), 2 or 4 (signed,
// little-endian) at offset.
inline std::int32_t valueAt(const Block& record, std::size_t offset, std::size_t width) {
  switch (width) {
    case 1:
      return loadUInt8(record, offset);
    case 2:
      return loadInt16(record, offset);
    case 4:
      return loadInt32(record, offset);
    default:
      throw std::invalid_argument("no number is that wide");
  }
}

// A 42-byte text block with the given length byte and characters that differ
// from byte to byte: firstCharacter + 1, firstCharacter + 2, ...
inline Block textBlock(std::uint8_t length, std::uint8_t firstCharacter) {
  Block block(42);
  block[0] = length;
  for (std::size_t i = 1; i < block.size(); ++i) {
    block[i] = static_cast<std::uint8_t>(firstCharacter + i);
  }
  return block;
}

// A text as a counted string of width bytes holds it when built from the
// text: the length byte, the characters, spaces behind them.
inline Block countedText(std::string_view text, std::size_t width) {
  if (text.size() + 1 > width) throw std::invalid_argument("text longer than its block");
  Block block(width, ' ');
  block[0] = static_cast<std::uint8_t>(text.size());
  std::copy(text.begin(), text.end(), block.begin() + 1);
  return block;
}

}  // namespace slconvert::testing
