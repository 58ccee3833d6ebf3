#include "convert/phases.h"

#include <array>

namespace slconvert {

std::span<const Phase> conversionPhases() {
  static constexpr std::array<Phase, 5> kPhases = {convertSettings, convertSectors, convertPorts,
                                                    convertPlanets, convertMiscellaneous};
  return kPhases;
}

}  // namespace slconvert
