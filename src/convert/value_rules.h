// The value rules every phase applies to 1.03 fields on their way into 2.05
// records. Range tests compare signed 16-bit values with both bounds included.
#pragma once

#include <cstdint>

#include "encoding/counted_string.h"
#include "formats/field.h"

namespace slconvert {

constexpr bool inRange(std::int16_t value, std::int16_t lo, std::int16_t hi) {
  return value >= lo && value <= hi;
}

// Clamp lo..hi: a value above hi becomes hi, then a value below lo becomes lo.
constexpr std::int16_t clampTo(std::int16_t value, std::int16_t lo, std::int16_t hi) {
  if (value > hi) value = hi;
  if (value < lo) value = lo;
  return value;
}

// The value when it lies in lo..hi, else the replacement.
constexpr std::int16_t keptOr(std::int16_t value, std::int16_t lo, std::int16_t hi,
                              std::int16_t replacement) {
  return inRange(value, lo, hi) ? value : replacement;
}

// A 1.03 switch or flag as a 2.05 flag byte: 1 for any value above 0.
constexpr std::uint8_t flagByte(std::int16_t value) {
  return value > 0 ? 1 : 0;
}

// Copies a counted string whole, filler included, when the rule keeps it;
// otherwise blanks the target field with zero bytes.
inline void carryText(ConstBytes source, const BlockField& from, Bytes target, const BlockField& to,
                      bool keep) {
  if (keep) {
    copyCountedString(view(source, from), view(target, to));
  } else {
    blankCountedString(view(target, to));
  }
}

}  // namespace slconvert
