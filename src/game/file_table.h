// The files of both games: their names, the slots they are opened in, the
// directory that holds them and their record lengths, which are the lengths
// of their record layouts.
#pragma once

#include <array>
#include <span>
#include <string_view>

#include "files/file_set.h"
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

namespace filename {
// 1.03 game, in the 1.03 directory.
inline constexpr std::string_view kSlData = "SLDATA.DAT";
inline constexpr std::string_view kShipFile = "SHIPFILE.DAT";
inline constexpr std::string_view kGalaBank = "GALABANK.DAT";
inline constexpr std::string_view kTravels = "TRAVELS.DAT";
inline constexpr std::string_view kAvoids = "AVOIDS.DAT";
// In both directories.
inline constexpr std::string_view kFerrengi = "FERRENGI.DAT";
inline constexpr std::string_view kAliens = "ALIENS.DAT";
inline constexpr std::string_view kSlCorp = "SLCORP.DAT";
// 2.05 game, in the 2.05 directory.
inline constexpr std::string_view kSlUser = "SLUSER.DAT";
inline constexpr std::string_view kSlShip = "SLSHIP.DAT";
inline constexpr std::string_view kSlSect = "SLSECT.DAT";
inline constexpr std::string_view kSlPort = "SLPORT.DAT";
inline constexpr std::string_view kSlPlan = "SLPLAN.DAT";
inline constexpr std::string_view kSlCfig = "SLCFIG.DAT";
}  // namespace filename

// The slots of the file set, as the phases name them.
namespace slot {
inline constexpr int kSlData = 1;
inline constexpr int kShipFile = 2;
inline constexpr int kGalaBank = 3;
inline constexpr int kSourceFerrengi = 4;
inline constexpr int kSourceTravels = 5;
inline constexpr int kSourceAvoids = 6;
inline constexpr int kTargetFerrengi = 7;
inline constexpr int kSlUser = 8;
inline constexpr int kSlShip = 9;
inline constexpr int kSlSect = 10;
inline constexpr int kSlPort = 11;
inline constexpr int kSlPlan = 12;
inline constexpr int kScratch = 13;  // "SLCFIG.DAT", then each travels and avoids read
// The miscellaneous phase and the byte copy reuse the first two slots.
inline constexpr int kCopySource = 1;
inline constexpr int kCopyTarget = 2;
}  // namespace slot

// One way a file of the games is opened: in which slot, from which
// directory, with which record length.
struct GameFile {
  int slot;
  std::string_view name;
  GameDirectory directory;
  int recordLength;
};

// The record length of a layout as the file set takes it.
template <typename Layout>
constexpr int recordLengthOf() {
  static_assert(Layout::kLength >= 1 && Layout::kLength <= FileSet::kMaxRecordLength);
  return static_cast<int>(Layout::kLength);
}

// A file of the 1.03 game, in records of the layout.
template <typename Layout>
constexpr GameFile sourceFile(int slot, std::string_view name) {
  return {slot, name, GameDirectory::kSource, recordLengthOf<Layout>()};
}

// A file of the 2.05 game, in records of the layout.
template <typename Layout>
constexpr GameFile targetFile(int slot, std::string_view name) {
  return {slot, name, GameDirectory::kTarget, recordLengthOf<Layout>()};
}

namespace gamefile {
// The file set, slots 1 to 12: six files of the 1.03 game, then six of the
// 2.05 game. "SLDATA.DAT" holds every record kind of its layouts.
inline constexpr GameFile kSlData = sourceFile<SourceDataRecord>(slot::kSlData, filename::kSlData);
inline constexpr GameFile kShipFile =
    sourceFile<SourceShipRecord>(slot::kShipFile, filename::kShipFile);
inline constexpr GameFile kGalaBank =
    sourceFile<SourceBankRecord>(slot::kGalaBank, filename::kGalaBank);
inline constexpr GameFile kSourceFerrengi =
    sourceFile<SourceFerrengiRecord>(slot::kSourceFerrengi, filename::kFerrengi);
inline constexpr GameFile kSourceTravels =
    sourceFile<SourceTravelsRecord>(slot::kSourceTravels, filename::kTravels);
inline constexpr GameFile kSourceAvoids =
    sourceFile<SourceAvoidsRecord>(slot::kSourceAvoids, filename::kAvoids);
inline constexpr GameFile kTargetFerrengi =
    targetFile<TargetFerrengiRecord>(slot::kTargetFerrengi, filename::kFerrengi);
inline constexpr GameFile kSlUser = targetFile<TargetUserRecord>(slot::kSlUser, filename::kSlUser);
inline constexpr GameFile kSlShip = targetFile<TargetShipRecord>(slot::kSlShip, filename::kSlShip);
inline constexpr GameFile kSlSect =
    targetFile<TargetSectorRecord>(slot::kSlSect, filename::kSlSect);
inline constexpr GameFile kSlPort = targetFile<TargetPortRecord>(slot::kSlPort, filename::kSlPort);
inline constexpr GameFile kSlPlan =
    targetFile<TargetPlanetRecord>(slot::kSlPlan, filename::kSlPlan);

// Opened by the phases themselves. The settings phase holds the
// configuration in the scratch slot; the players-and-ships phase reads each
// slot's travels and avoids record there.
inline constexpr GameFile kSlCfig =
    targetFile<TargetConfigRecord>(slot::kScratch, filename::kSlCfig);
inline constexpr GameFile kScratchTravels =
    sourceFile<SourceTravelsRecord>(slot::kScratch, filename::kTravels);
inline constexpr GameFile kScratchAvoids =
    sourceFile<SourceAvoidsRecord>(slot::kScratch, filename::kAvoids);
// The miscellaneous phase converts "FERRENGI.DAT" record by record in the
// first two slots, after the file set is closed.
inline constexpr GameFile kMiscellaneousSourceFerrengi =
    sourceFile<SourceFerrengiRecord>(slot::kCopySource, filename::kFerrengi);
inline constexpr GameFile kMiscellaneousTargetFerrengi =
    targetFile<TargetFerrengiRecord>(slot::kCopyTarget, filename::kFerrengi);
}  // namespace gamefile

// The files the miscellaneous phase copies byte for byte from the 1.03
// directory into the 2.05 directory, in the order of the copies.
inline constexpr std::array<std::string_view, 2> kCopiedFiles = {filename::kAliens,
                                                                 filename::kSlCorp};

// The file set in slot order.
inline constexpr std::array<GameFile, 12> kFileSet = {
    gamefile::kSlData,         gamefile::kShipFile,      gamefile::kGalaBank,
    gamefile::kSourceFerrengi, gamefile::kSourceTravels, gamefile::kSourceAvoids,
    gamefile::kTargetFerrengi, gamefile::kSlUser,        gamefile::kSlShip,
    gamefile::kSlSect,         gamefile::kSlPort,        gamefile::kSlPlan,
};

// Every file of the 1.03 game that a pass reads, in the order it opens them
// first: the file set's six, then the sources of the byte copies.
inline constexpr std::array<std::string_view, 8> kSourceFiles = {
    filename::kSlData,  filename::kShipFile, filename::kGalaBank, filename::kFerrengi,
    filename::kTravels, filename::kAvoids,   filename::kAliens,   filename::kSlCorp,
};

// Every file of the 2.05 game that a pass writes, each once, in the order of
// its first write: the configuration (settings phase), the players and
// ships, sectors, ports and planets, "FERRENGI.DAT" (miscellaneous phase),
// then the destinations of the byte copies.
inline constexpr std::array<std::string_view, 9> kTargetFiles = {
    filename::kSlCfig, filename::kSlUser,   filename::kSlShip, filename::kSlSect, filename::kSlPort,
    filename::kSlPlan, filename::kFerrengi, filename::kAliens, filename::kSlCorp,
};

// Whether name is one of names as the rule of names finds a file: the same
// letters, whatever their case.
bool isNamedIn(std::span<const std::string_view> names, std::string_view name);

// Opens the file in its slot with its record length, from sourceDir or
// targetDir as its directory says, as a file of that game (FileSet::open: a
// 2.05 file is created empty when missing, a missing 1.03 file reads as an
// empty one). Throws like FileSet::open.
void openGameFile(FileSet& files, const GameFile& file, std::string_view sourceDir,
                  std::string_view targetDir);

}  // namespace slconvert
