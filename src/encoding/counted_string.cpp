/*
 * Fills counted strings, a length byte and then the characters, writing the whole target or
 * throwing before any byte of it changes.
 */
#include "encoding/counted_string.h"

#include <algorithm>
#include <stdexcept>

namespace slconvert {

void copyCountedString(ConstBytes source, Bytes target) {
  if (source.size() < target.size())
    throw std::logic_error("counted string copied into a larger field");
  std::copy_n(source.begin(), target.size(), target.begin());
}

void blankCountedString(Bytes target) {
  std::fill(target.begin(), target.end(), std::uint8_t{0});
}

void buildCountedString(Bytes target, std::string_view text) {
  // The empty test must come first: for an empty target, size() - 1 would wrap round to a huge
  // number.
  if (target.empty() || text.size() > target.size() - 1 || text.size() > 255) {
    throw std::logic_error("text does not fit its counted string");
  }
  target[0] = static_cast<std::uint8_t>(text.size());
  std::fill(target.begin() + 1, target.end(), std::uint8_t{' '});
  std::transform(text.begin(), text.end(), target.begin() + 1,
                 [](char c) { return static_cast<std::uint8_t>(c); });
}

}  // namespace slconvert
