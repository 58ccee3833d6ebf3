// Length-prefixed texts of both games: a length byte, then N character bytes
// of which the first L are the text and the rest filler of any content.
//
// A counted string is always handled as its whole block of N + 1 bytes.
#pragma once

#include <cstdint>
#include <string_view>

#include "encoding/bytes.h"

namespace slconvert {

// The length byte of a stored counted string.
inline std::uint8_t countedStringLength(ConstBytes field) {
  return loadUInt8(field, 0);
}

// Copies the first target.size() bytes of the source block unchanged, filler
// included: the whole block for equal capacities, or the first M + 1 bytes
// into a smaller capacity M (the caller has checked the length fits).
void copyCountedString(ConstBytes source, Bytes target);

// An empty text with zero filler: every byte of the block zero.
void blankCountedString(Bytes target);

// The length byte set to the text's length, the text, then spaces up to the
// capacity. The text must fit.
void buildCountedString(Bytes target, std::string_view text);

}  // namespace slconvert
