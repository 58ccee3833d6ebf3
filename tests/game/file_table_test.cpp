// The file table of both games over a file system in memory: which file each
// slot of the file set holds, from which directory, with which record length;
// and a 1.03 directory without a game.
#include "game/file_table.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "support/memory_file_system.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::codeOf;
using testing::MemoryFileSystem;
using Block = std::vector<std::uint8_t>;

const std::vector<std::string> kSourceNames = {"SLDATA.DAT",   "SHIPFILE.DAT", "GALABANK.DAT",
                                               "FERRENGI.DAT", "TRAVELS.DAT",  "AVOIDS.DAT"};
const std::vector<std::string> kTargetNames = {"FERRENGI.DAT", "SLUSER.DAT", "SLSHIP.DAT",
                                               "SLSECT.DAT",   "SLPORT.DAT", "SLPLAN.DAT"};

// Every file of either game in "OLD/" and "NEW/", with its bytes.
std::map<std::string, Block> everyFile(const MemoryFileSystem& fs) {
  std::map<std::string, Block> found;
  for (const std::string directory : {"OLD/", "NEW/"}) {
    for (const auto& names : {kSourceNames, kTargetNames,
                              std::vector<std::string>{"ALIENS.DAT", "SLCORP.DAT", "SLCFIG.DAT"}}) {
      for (const std::string& name : names) {
        if (fs.exists(directory + name)) found[directory + name] = fs.file(directory + name);
      }
    }
  }
  return found;
}

class FileTableTest : public ::testing::Test {
 protected:
  FileTableTest() {
    fs.addDirectory("OLD/");
    fs.addDirectory("NEW/");
  }

  MemoryFileSystem fs;
  FileSet files{fs};
};

TEST_F(FileTableTest, CreatesMissingFilesBesidesSlDataAndClosesEverySlot) {
  fs.putFile("OLD/SLDATA.DAT", {});
  openFileSet(files, "OLD/", "NEW/");
  for (const std::string& name : kSourceNames) EXPECT_TRUE(fs.exists("OLD/" + name)) << name;
  for (const std::string& name : kTargetNames) EXPECT_TRUE(fs.exists("NEW/" + name)) << name;
  EXPECT_EQ(files.recordLength(slot::kSlUser), 1426);
  EXPECT_EQ(files.recordLength(slot::kSlData), 126);
  EXPECT_EQ(fs.openFiles(), 12);
  files.closeAll();
  EXPECT_EQ(fs.openFiles(), 0);
  files.closeAll();  // nothing open: nothing happens
  EXPECT_EQ(fs.file("OLD/SLDATA.DAT").size(), 0u);
}

TEST_F(FileTableTest, DirectoryWithoutSlDataIsNoGameAndNothingIsCreated) {
  // The other 1.03 files are there, and spellings that are not the name.
  fs.putFile("OLD/SHIPFILE.DAT", Block(115, 1));
  fs.putFile("OLD/SLDATA.DAT.BAK", Block(126, 2));
  fs.putFile("OLD/sldata.dat", Block(126, 3));  // this file system tells case apart
  const auto before = everyFile(fs);
  const RunError error = testing::failureOf([&] { (openFileSet(files, "OLD/", "NEW/")); });
  EXPECT_EQ(error.code(), errorcode::kPathNotFound);
  EXPECT_EQ(error.subject(), "OLD/SLDATA.DAT");
  EXPECT_EQ(error.reason(), "no 1.03 game in this directory");
  EXPECT_EQ(everyFile(fs), before);
  EXPECT_FALSE(fs.exists("OLD/SLDATA.DAT"));
  EXPECT_EQ(fs.openFiles(), 0);
  // A missing 1.03 directory is still told as the missing directory.
  EXPECT_EQ(testing::failureOf([&] { (openFileSet(files, "GONE/", "NEW/")); }).reason(),
            "no such directory");
}

TEST_F(FileTableTest, MissingTargetDirectoryFailsAfterTheSourceFiles) {
  fs.putFile("OLD/SLDATA.DAT", {});
  EXPECT_EQ(codeOf([&] { (openFileSet(files, "OLD/", "MISSING/")); }), 76);
  for (int s = 1; s <= 6; ++s) EXPECT_TRUE(files.isOpen(s)) << s;
  EXPECT_FALSE(files.isOpen(7));
}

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
    EXPECT_EQ(files.identity(s), fs.open(c.directory, c.name, OpenMode::kExistingOnly)->identity())
        << s;
  }
}

}  // namespace
}  // namespace slconvert
