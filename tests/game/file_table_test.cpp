// The file table of both games over a file system in memory: which file each
// slot of the file set holds, from which directory, with which record length.
#include "game/file_table.h"
#include "game/game_checks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/memory_file_system.h"
#include "support/record_bytes.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::MemoryFileSystem;

class FileTableTest : public ::testing::Test {
 protected:
  FileTableTest() {
    fs.addDirectory("OLD/");
    fs.addDirectory("NEW/");
  }

  MemoryFileSystem fs;
  FileSet files{fs};
};

TEST_F(FileTableTest, EachFileIsOpenedInItsSlotFromItsDirectoryWithItsRecordLength) {
  const struct {
    GameFile file;
    int slot;
    std::string directory;
    std::string name;
    int recordLength;
  } cases[] = {
      // The file set, in slot order.
      {gamefile::kSlData, 1, "OLD/", "SLDATA.DAT", 126},
      {gamefile::kShipFile, 2, "OLD/", "SHIPFILE.DAT", 115},
      {gamefile::kGalaBank, 3, "OLD/", "GALABANK.DAT", 6},
      {gamefile::kSourceFerrengi, 4, "OLD/", "FERRENGI.DAT", 70},
      {gamefile::kSourceTravels, 5, "OLD/", "TRAVELS.DAT", 132},
      {gamefile::kSourceAvoids, 6, "OLD/", "AVOIDS.DAT", 132},
      {gamefile::kTargetFerrengi, 7, "NEW/", "FERRENGI.DAT", 76},
      {gamefile::kSlUser, 8, "NEW/", "SLUSER.DAT", 1426},
      {gamefile::kSlShip, 9, "NEW/", "SLSHIP.DAT", 156},
      {gamefile::kSlSect, 10, "NEW/", "SLSECT.DAT", 128},
      {gamefile::kSlPort, 11, "NEW/", "SLPORT.DAT", 120},
      {gamefile::kSlPlan, 12, "NEW/", "SLPLAN.DAT", 172},
      // Opened by the phases.
      {gamefile::kSlCfig, 13, "NEW/", "SLCFIG.DAT", 354},
      {gamefile::kScratchTravels, 13, "OLD/", "TRAVELS.DAT", 132},
      {gamefile::kScratchAvoids, 13, "OLD/", "AVOIDS.DAT", 132},
      {gamefile::kMiscellaneousSourceFerrengi, 1, "OLD/", "FERRENGI.DAT", 70},
      {gamefile::kMiscellaneousTargetFerrengi, 2, "NEW/", "FERRENGI.DAT", 76},
  };
  // Each 1.03 file with records of its own bytes.
  for (const auto& c : cases) {
    if (c.directory == "OLD/") {
      fs.putFile(c.directory + c.name,
                 testing::patterned(3 * static_cast<std::size_t>(c.recordLength),
                                    static_cast<std::uint32_t>(c.recordLength)));
    }
  }
  for (const auto& c : cases) {
    const std::string path = c.directory + c.name;
    const auto length = static_cast<std::size_t>(c.recordLength);
    openGameFile(files, c.file, "OLD/", "NEW/");
    ASSERT_TRUE(files.isOpen(c.slot)) << path;
    EXPECT_EQ(files.recordLength(c.slot), c.recordLength) << path;
    if (c.directory == "NEW/") {
      // Record 2 written through the slot lands in the file named when the
      // slot is closed, making it two record lengths long.
      files.write(c.slot, 2, Block(length, 0x5A));
      files.close(c.slot);
      EXPECT_EQ(fs.file(path).size(), 2u * length) << path;
    } else {
      // A 1.03 file is only read: record 2 read through the slot is the
      // second record of the file named.
      Block record(length);
      files.read(c.slot, 2, record);
      EXPECT_EQ(record, testing::bytesAt(fs.file(path), length, length)) << path;
    }
    files.closeAll();
  }

  // openFileSet opens the first twelve, each in its slot.
  const auto lock = openFileSet(files, "OLD/", "NEW/");
  for (int s = 1; s <= 12; ++s) {
    const auto& c = cases[s - 1];
    EXPECT_EQ(files.recordLength(s), c.recordLength) << s;
    EXPECT_EQ(files.identity(s), fs.open(c.directory, c.name, OpenMode::kExistingOnly)->identity())
        << s;
  }
}

}  // namespace
}  // namespace slconvert
