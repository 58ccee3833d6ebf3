/*
 * Opens the game files of slots 1 to 12 from one constant table, whose rows each keep a file's
 * slot, directory choice, name and record length together.
 */
#include "files/file_table.h"

#include <array>

namespace slconvert {

namespace {
struct FileSetEntry {
  int slot;
  // Picks the prefix: true takes sourceDir, false targetDir. FERRENGI.DAT has a row of each kind,
  // with records of 70 and 76 bytes.
  bool inSource;
  std::string_view name;
  int recordLength;
};

// Rows are opened from top to bottom. The size must match them: a missing row would leave a zeroed
// entry with slot 0 and an empty name.
constexpr std::array<FileSetEntry, 12> kFileSet = {{
    {slot::kSlData, true, filename::kSlData, recordlength::kSlData},
    {slot::kShipFile, true, filename::kShipFile, recordlength::kShipFile},
    {slot::kGalaBank, true, filename::kGalaBank, recordlength::kGalaBank},
    {slot::kSourceFerrengi, true, filename::kFerrengi, recordlength::kSourceFerrengi},
    {slot::kSourceTravels, true, filename::kTravels, recordlength::kTravels},
    {slot::kSourceAvoids, true, filename::kAvoids, recordlength::kAvoids},
    {slot::kTargetFerrengi, false, filename::kFerrengi, recordlength::kTargetFerrengi},
    {slot::kSlUser, false, filename::kSlUser, recordlength::kSlUser},
    {slot::kSlShip, false, filename::kSlShip, recordlength::kSlShip},
    {slot::kSlSect, false, filename::kSlSect, recordlength::kSlSect},
    {slot::kSlPort, false, filename::kSlPort, recordlength::kSlPort},
    {slot::kSlPlan, false, filename::kSlPlan, recordlength::kSlPlan},
}};
}  // namespace

// Slots 1 to 12 must be free on entry, since an occupied one throws 55; slots 1 and 2 also serve
// the byte copy.
void openFileSet(FileSet& files, std::string_view sourceDir, std::string_view targetDir) {
  for (const FileSetEntry& entry : kFileSet) {
    files.open(entry.slot, entry.inSource ? sourceDir : targetDir, entry.name, entry.recordLength);
  }
}

}  // namespace slconvert
