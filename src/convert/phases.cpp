#include "convert/phases.h"

#include <array>

namespace slconvert {

std::span<const Phase> conversionPhases() {
  static constexpr std::array<Phase, 3> kPhases = {convertSettings, convertSectors, convertPorts};
  return kPhases;
}

}  // namespace slconvert
