/*
 * Fixes the order of the conversion in one static table, so the span handed out stays valid for
 * the whole run.
 */
#include "convert/phases.h"

#include <array>

namespace slconvert {

std::span<const Phase> conversionPhases() {
  static constexpr std::array<Phase, 6> kPhases = {convertSettings, convertPlayersAndShips,
                                                   convertSectors,  convertPorts,
                                                   convertPlanets,  convertMiscellaneous};
  return kPhases;
}

}  // namespace slconvert
