// Byte helpers for records built and inspected by hand in the phase tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace slconvert::testing {

// The width bytes of a record from offset on.
inline std::vector<std::uint8_t> bytesAt(const std::vector<std::uint8_t>& record,
                                         std::size_t offset, std::size_t width) {
  return {record.begin() + static_cast<std::ptrdiff_t>(offset),
          record.begin() + static_cast<std::ptrdiff_t>(offset + width)};
}

// A 42-byte text block with the given length byte and characters that differ
// from byte to byte: firstCharacter + 1, firstCharacter + 2, ...
inline std::vector<std::uint8_t> textBlock(std::uint8_t length, std::uint8_t firstCharacter) {
  std::vector<std::uint8_t> block(42);
  block[0] = length;
  for (std::size_t i = 1; i < block.size(); ++i) {
    block[i] = static_cast<std::uint8_t>(firstCharacter + i);
  }
  return block;
}

}  // namespace slconvert::testing
