// A 1.03 game of patterned bytes, for tests that run the whole conversion
// over damage of every kind: each file of the 1.03 game at the size the
// phases read it, and the 2.05 configuration record.
#pragma once

#include <cstdint>

#include "support/memory_file_system.h"

namespace slconvert::testing {

// Declares "OLD/" and "NEW/" in fs and puts there the six 1.03 files of the
// file set, each with every record the phases read, and the one record of
// the 2.05 "SLCFIG.DAT". They hold patterned bytes of seeds firstSeed,
// firstSeed + 1 and so on, in slot order with "SLCFIG.DAT" last, so that
// many values need repair; the other 2.05 files and the copied files are
// left to the test.
void putPatternedGame(MemoryFileSystem& fs, std::uint32_t firstSeed);

}  // namespace slconvert::testing
