// The state shared by the phases of a conversion run.
//
// It lives for the whole program: the two directories, the file set, today's
// DayNumber, one record buffer per record kind, the sector-to-port links, and
// the observers of what the phases do (their progress and their value rules).
// The buffers are zero bytes at program start and never cleared afterwards,
// not between records, phases or restarts of the dialog; a phase writes the
// bytes its record layout names and leaves the others as an earlier record of
// the same kind left them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "convert/progress_observer.h"
#include "convert/value_observer.h"
#include "encoding/day_number.h"
#include "files/file_set.h"
#include "formats/game_numbering.h"
#include "formats/source_avoids_record.h"
#include "formats/source_bank_record.h"
#include "formats/source_data_record.h"
#include "formats/source_ferrengi_record.h"
#include "formats/source_ship_record.h"
#include "formats/source_travels_record.h"
#include "formats/target_config_record.h"
#include "formats/target_ferrengi_record.h"
#include "formats/target_planet_record.h"
#include "formats/target_port_record.h"
#include "formats/target_sector_record.h"
#include "formats/target_ship_record.h"
#include "formats/target_user_record.h"

namespace slconvert {

template <std::size_t Length>
using RecordBuffer = std::array<std::uint8_t, Length>;

// One buffer per record kind, each the length of its layout, in the order of
// the file set's slots.
struct RecordBuffers {
  RecordBuffer<SourceDataRecord::kLength> source{};  // every record kind of "SLDATA.DAT"
  RecordBuffer<SourceShipRecord::kLength> sourceShip{};
  RecordBuffer<SourceBankRecord::kLength> sourceBank{};
  RecordBuffer<SourceFerrengiRecord::kLength> sourceFerrengi{};
  RecordBuffer<SourceTravelsRecord::kLength> sourceTravels{};
  RecordBuffer<SourceAvoidsRecord::kLength> sourceAvoids{};
  RecordBuffer<TargetFerrengiRecord::kLength> targetFerrengi{};
  RecordBuffer<TargetUserRecord::kLength> targetUser{};
  RecordBuffer<TargetShipRecord::kLength> targetShip{};
  RecordBuffer<TargetSectorRecord::kLength> targetSector{};
  RecordBuffer<TargetPortRecord::kLength> targetPort{};
  RecordBuffer<TargetPlanetRecord::kLength> targetPlanet{};
  RecordBuffer<TargetConfigRecord::kLength> targetConfig{};
};

struct RunState {
  explicit RunState(FileSystem& fileSystem)
      : files(fileSystem), separator(fileSystem.directorySeparator()) {}

  FileSet files;
  // The file system's directory separator.
  char separator;
  // Directory prefixes: empty for the current directory, otherwise the answer
  // as typed with one separator appended.
  std::string sourceDir;
  std::string targetDir;
  DayNumber today = 0;
  RecordBuffers buffers;
  // Index p (1 to 400) is 1 when some converted sector names port p.
  std::array<std::uint8_t, kPortCount + 1> portLinkFlags{};
  // Told of every value rule the phases apply; none unless a caller sets one.
  ValueObserver* valueObserver = nullptr;
  // Told how far each phase has come, the phases' only output; none unless a
  // caller sets one.
  ProgressObserver* progressObserver = nullptr;
};

}  // namespace slconvert
