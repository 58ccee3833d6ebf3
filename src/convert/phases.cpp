#include "convert/phases.h"

#include <array>

namespace slconvert {

std::span<const Phase> conversionPhases() {
  static constexpr std::array<Phase, 0> kPhases = {};
  return kPhases;
}

}  // namespace slconvert
