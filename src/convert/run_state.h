// The state shared by the phases of a conversion run.
//
// It lives for the whole program: the two directories, the file set, today's
// DayNumber, one record buffer per record kind and the sector-to-port links.
// The buffers are zero bytes at program start and never cleared afterwards,
// not between records, phases or restarts of the dialog; a phase writes the
// bytes its record layout names and leaves the others as an earlier record of
// the same kind left them.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "convert/value_observer.h"
#include "encoding/day_number.h"
#include "files/file_set.h"
#include "files/file_table.h"
#include "formats/game_numbering.h"

namespace slconvert {

template <int Length>
using RecordBuffer = std::array<std::uint8_t, static_cast<std::size_t>(Length)>;

// One buffer per record kind, in the order of the file set's slots.
struct RecordBuffers {
  RecordBuffer<recordlength::kSlData> source{};  // every record kind of "SLDATA.DAT"
  RecordBuffer<recordlength::kShipFile> sourceShip{};
  RecordBuffer<recordlength::kGalaBank> sourceBank{};
  RecordBuffer<recordlength::kSourceFerrengi> sourceFerrengi{};
  RecordBuffer<recordlength::kTravels> sourceTravels{};
  RecordBuffer<recordlength::kAvoids> sourceAvoids{};
  RecordBuffer<recordlength::kTargetFerrengi> targetFerrengi{};
  RecordBuffer<recordlength::kSlUser> targetUser{};
  RecordBuffer<recordlength::kSlShip> targetShip{};
  RecordBuffer<recordlength::kSlSect> targetSector{};
  RecordBuffer<recordlength::kSlPort> targetPort{};
  RecordBuffer<recordlength::kSlPlan> targetPlanet{};
  RecordBuffer<recordlength::kSlCfig> targetConfig{};
};

struct RunState {
  RunState(Console& console, FileSystem& fileSystem) : console(console), files(fileSystem) {}

  Console& console;
  FileSet files;
  // Directory prefixes: empty for the current directory, otherwise the answer
  // upper-cased with one separator appended.
  std::string sourceDir;
  std::string targetDir;
  DayNumber today = 0;
  RecordBuffers buffers;
  // Index p (1 to 400) is 1 when some converted sector names port p.
  std::array<std::uint8_t, kPortCount + 1> portLinkFlags{};
  // Told of every value rule the phases apply; none unless a caller sets one.
  ValueObserver* valueObserver = nullptr;
};

}  // namespace slconvert
