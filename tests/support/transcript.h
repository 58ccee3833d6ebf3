// Counting what a console printed, for tests that look at a screen's
// transcript rather than at its rows.
#pragma once

#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace slconvert::testing {

// How many times text occurs in transcript, overlapping occurrences counted
// each. Throws std::invalid_argument for an empty text.
inline int countIn(std::string_view transcript, std::string_view text) {
  if (text.empty()) throw std::invalid_argument("counting an empty text");
  int n = 0;
  for (std::size_t at = transcript.find(text); at != std::string_view::npos;
       at = transcript.find(text, at + 1)) {
    ++n;
  }
  return n;
}

}  // namespace slconvert::testing
