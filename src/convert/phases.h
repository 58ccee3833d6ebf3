// The six conversion phases, run by the driver in this fixed order. Each works
// on the shared state of the run and reports failures only by throwing
// RunError.
#pragma once

#include <span>

#include "convert/run_state.h"

namespace slconvert {

// "SLDATA.DAT" records 1 and 2 into record 1 of "SLCFIG.DAT".
void convertSettings(RunState& state);
// The 150 player slots into "SLUSER.DAT" and "SLSHIP.DAT" records 3 to 152.
void convertPlayersAndShips(RunState& state);
// The 1000 sectors into "SLSECT.DAT" records 2 to 1001; fills portLinkFlags.
void convertSectors(RunState& state);
// The 400 ports into "SLPORT.DAT" records 2 to 401.
void convertPorts(RunState& state);
// The 150 planets into "SLPLAN.DAT" records 2 to 151; closes every file.
void convertPlanets(RunState& state);
// "FERRENGI.DAT" records 2 to 41, then the copies of "ALIENS.DAT" and
// "SLCORP.DAT"; closes every file.
void convertMiscellaneous(RunState& state);

using Phase = void (*)(RunState&);

// The phases in the order a run takes them.
std::span<const Phase> conversionPhases();

}  // namespace slconvert
