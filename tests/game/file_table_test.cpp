// The file table of both games over a file system in memory: which file each
// slot of the file set holds, from which directory, with which record length.
#include "game/file_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::codeOf;
using testing::MemoryFileSystem;
using Block = std::vector<std::uint8_t>;

class FileTableTest : public ::testing::Test {
 protected:
  MemoryFileSystem fs;
  FileSet files{fs};
};

TEST_F(FileTableTest, CreatesMissingFilesAndClosesEverySlot) {
  fs.addDirectory("OLD/");
  fs.addDirectory("NEW/");
  openFileSet(files, "OLD/", "NEW/");
  for (const char* name : {"SLDATA.DAT", "SHIPFILE.DAT", "GALABANK.DAT", "FERRENGI.DAT",
                           "TRAVELS.DAT", "AVOIDS.DAT"}) {
    EXPECT_TRUE(fs.exists(std::string("OLD/") + name)) << name;
  }
  for (const char* name :
       {"FERRENGI.DAT", "SLUSER.DAT", "SLSHIP.DAT", "SLSECT.DAT", "SLPORT.DAT", "SLPLAN.DAT"}) {
    EXPECT_TRUE(fs.exists(std::string("NEW/") + name)) << name;
  }
  EXPECT_EQ(files.recordLength(slot::kSlUser), 1426);
  EXPECT_EQ(files.recordLength(slot::kSlData), 126);
  EXPECT_EQ(fs.openFiles(), 12);
  files.closeAll();
  EXPECT_EQ(fs.openFiles(), 0);
  files.closeAll();  // nothing open: nothing happens
  EXPECT_EQ(fs.file("OLD/SLDATA.DAT").size(), 0u);
}

TEST_F(FileTableTest, OpenFileSetStopsAtTheFirstMissingDirectory) {
  fs.addDirectory("OLD/");
  EXPECT_EQ(codeOf([&] { openFileSet(files, "OLD/", "NEW/"); }), 76);
  for (int s = 1; s <= 6; ++s) EXPECT_TRUE(files.isOpen(s)) << s;
  EXPECT_FALSE(files.isOpen(7));
}

TEST_F(FileTableTest, EachFileIsOpenedInItsSlotFromItsDirectoryWithItsRecordLength) {
  fs.addDirectory("OLD/");
  fs.addDirectory("NEW/");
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
  for (const auto& c : cases) {
    const std::string path = c.directory + c.name;
    // Record 2 written through the slot lands in the file named, making it
    // two record lengths long.
    openGameFile(files, c.file, "OLD/", "NEW/");
    ASSERT_TRUE(files.isOpen(c.slot)) << path;
    EXPECT_EQ(files.recordLength(c.slot), c.recordLength) << path;
    files.write(c.slot, 2, Block(static_cast<std::size_t>(c.recordLength), 0x5A));
    files.closeAll();
    EXPECT_EQ(fs.file(path).size(), 2u * static_cast<std::size_t>(c.recordLength)) << path;
  }

  // openFileSet opens the first twelve, each in its slot.
  openFileSet(files, "OLD/", "NEW/");
  for (int s = 1; s <= 12; ++s) {
    const auto& c = cases[s - 1];
    EXPECT_EQ(files.recordLength(s), c.recordLength) << s;
    EXPECT_EQ(files.identity(s), fs.open(c.directory, c.name)->identity()) << s;
  }
}

}  // namespace
}  // namespace slconvert
