// The files of both games: their names, slots and record lengths.
#pragma once

#include <string_view>

#include "files/file_set.h"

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

// Record lengths of every file, in the order of the slots above (then 354
// for "SLCFIG.DAT").
namespace recordlength {
inline constexpr int kSlData = 126;
inline constexpr int kShipFile = 115;
inline constexpr int kGalaBank = 6;
inline constexpr int kSourceFerrengi = 70;
inline constexpr int kTravels = 132;
inline constexpr int kAvoids = 132;
inline constexpr int kTargetFerrengi = 76;
inline constexpr int kSlUser = 1426;
inline constexpr int kSlShip = 156;
inline constexpr int kSlSect = 128;
inline constexpr int kSlPort = 120;
inline constexpr int kSlPlan = 172;
inline constexpr int kSlCfig = 354;
}  // namespace recordlength

// Opens slots 1 to 12 in slot order: six files of the 1.03 game from
// sourceDir, then six of the 2.05 game from targetDir (each created empty
// when missing). A failure leaves the slots opened before it open.
void openFileSet(FileSet& files, std::string_view sourceDir, std::string_view targetDir);

}  // namespace slconvert
