// The file table of both games over a file system in memory: which file each
// slot of the file set holds, from which directory, with which record length;
// a 1.03 directory without a game, the lock of the 2.05 directory, and 2.05
// files that are 1.03 files.
#include "game/file_table.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "convert/phases.h"
#include "support/memory_file_system.h"
#include "support/open_slots.h"
#include "support/phase_fixture.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
using testing::MemoryFileSystem;
using testing::openSlots;

const std::vector<std::string> kSourceNames = {"SLDATA.DAT",   "SHIPFILE.DAT", "GALABANK.DAT",
                                               "FERRENGI.DAT", "TRAVELS.DAT",  "AVOIDS.DAT"};
const std::vector<std::string> kTargetNames = {"FERRENGI.DAT", "SLUSER.DAT", "SLSHIP.DAT",
                                               "SLSECT.DAT",   "SLPORT.DAT", "SLPLAN.DAT"};

// A 1.03 game in "OLD/" with every file the run reads, and a 2.05 game in
// "NEW/", each file with bytes of its own.
void putGames(MemoryFileSystem& fs) {
  std::uint8_t seed = 1;
  for (const auto& [directory, names] :
       {std::pair{"OLD/", kSourceNames}, std::pair{"NEW/", kTargetNames}}) {
    for (const std::string& name : names) fs.putFile(directory + name, Block(9, seed++));
    for (const char* name : {"ALIENS.DAT", "SLCORP.DAT"}) {
      fs.putFile(directory + std::string(name), Block(9, seed++));
    }
  }
  fs.putFile("NEW/SLCFIG.DAT", Block(9, seed));
}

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

TEST_F(FileTableTest, CreatesMissingFilesBesidesSlDataAndHoldsTheLock) {
  fs.putFile("OLD/SLDATA.DAT", {});
  std::unique_ptr<DirectoryLock> lock = openFileSet(files, "OLD/", "NEW/");
  for (const std::string& name : kSourceNames) EXPECT_TRUE(fs.exists("OLD/" + name)) << name;
  for (const std::string& name : kTargetNames) EXPECT_TRUE(fs.exists("NEW/" + name)) << name;
  // The files opened later are looked up, not created.
  for (const char* path :
       {"NEW/SLCFIG.DAT", "OLD/ALIENS.DAT", "NEW/ALIENS.DAT", "OLD/SLCORP.DAT", "NEW/SLCORP.DAT"}) {
    EXPECT_FALSE(fs.exists(path)) << path;
  }
  EXPECT_EQ(files.recordLength(slot::kSlUser), 1426);
  EXPECT_EQ(files.recordLength(slot::kSlData), 126);
  EXPECT_EQ(fs.openFiles(), 12);
  EXPECT_TRUE(fs.isLocked("NEW/"));
  EXPECT_FALSE(fs.isLocked("OLD/"));
  files.closeAll();
  EXPECT_EQ(fs.openFiles(), 0);
  files.closeAll();                  // nothing open: nothing happens
  EXPECT_TRUE(fs.isLocked("NEW/"));  // until the pass gives the lock up
  lock.reset();
  EXPECT_FALSE(fs.isLocked("NEW/"));
  EXPECT_EQ(fs.file("OLD/SLDATA.DAT").size(), 0u);
}

TEST_F(FileTableTest, DirectoryWithoutSlDataIsNoGameAndNothingIsCreated) {
  // The other 1.03 files are there, and spellings that are not the name.
  fs.putFile("OLD/SHIPFILE.DAT", Block(115, 1));
  fs.putFile("OLD/SLDATA.DAT.BAK", Block(126, 2));
  fs.putFile("OLD/sldata.dat", Block(126, 3));  // this file system tells case apart
  const auto before = everyFile(fs);
  const RunError error =
      testing::failureOf([&] { static_cast<void>(openFileSet(files, "OLD/", "NEW/")); });
  EXPECT_EQ(error.code(), errorcode::kPathNotFound);
  EXPECT_EQ(error.subject(), "OLD/SLDATA.DAT");
  EXPECT_EQ(error.reason(), "no 1.03 game in this directory");
  EXPECT_EQ(everyFile(fs), before);
  EXPECT_FALSE(fs.exists("OLD/SLDATA.DAT"));
  EXPECT_EQ(fs.openFiles(), 0);
  EXPECT_FALSE(fs.isLocked("NEW/"));
  // A missing 1.03 directory is still told as the missing directory.
  EXPECT_EQ(
      testing::failureOf([&] { static_cast<void>(openFileSet(files, "GONE/", "NEW/")); }).reason(),
      "no such directory");
}

TEST_F(FileTableTest, MissingTargetDirectoryFailsAfterTheSourceFiles) {
  fs.putFile("OLD/SLDATA.DAT", {});
  EXPECT_EQ(codeOf([&] { static_cast<void>(openFileSet(files, "OLD/", "MISSING/")); }), 76);
  EXPECT_EQ(openSlots(files), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(FileTableTest, SecondConverterFindsTheLockHeldAndCreatesNoTargetFile) {
  putGames(fs);
  fs.addDirectory("OTHER/");
  fs.putFile("OTHER/SLDATA.DAT", {});
  const auto first = openFileSet(files, "OLD/", "NEW/");
  FileSet second(fs);
  const RunError error =
      testing::failureOf([&] { static_cast<void>(openFileSet(second, "OTHER/", "NEW/")); });
  EXPECT_EQ(error.code(), errorcode::kSharingConflict);
  EXPECT_EQ(error.subject(), "NEW/");
  EXPECT_EQ(error.reason(), "another converter is writing this directory");
  EXPECT_EQ(openSlots(second), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  for (const std::string& name : kTargetNames) EXPECT_EQ(fs.openCount("NEW/" + name), 1) << name;
  // Another 2.05 directory is free.
  fs.addDirectory("ELSEWHERE/");
  second.closeAll();
  EXPECT_EQ(codeOf([&] { static_cast<void>(openFileSet(second, "OTHER/", "ELSEWHERE/")); }), 0);
}

TEST_F(FileTableTest, RefusesA205FileThatIsA103FileBeforeAnythingIsWritten) {
  struct Case {
    std::string what;
    std::string targetDir;
    std::vector<std::pair<std::string, std::string>> links;  // 2.05 path, 1.03 file it names
    std::string refused;
  };
  const std::vector<Case> cases = {
      {"the same directory for both games", "OLD/", {}, "OLD/FERRENGI.DAT"},
      {"a hard-linked copy of the 1.03 directory",
       "NEW/",
       {{"NEW/FERRENGI.DAT", "OLD/FERRENGI.DAT"}, {"NEW/ALIENS.DAT", "OLD/ALIENS.DAT"}},
       "NEW/FERRENGI.DAT"},
      {"SLUSER.DAT linked to SLDATA.DAT",
       "NEW/",
       {{"NEW/SLUSER.DAT", "OLD/SLDATA.DAT"}},
       "NEW/SLUSER.DAT"},
      {"SLCFIG.DAT, opened later, linked to SHIPFILE.DAT",
       "NEW/",
       {{"NEW/SLCFIG.DAT", "OLD/SHIPFILE.DAT"}},
       "NEW/SLCFIG.DAT"},
      {"a copy's destination linked to another 1.03 file",
       "NEW/",
       {{"NEW/SLCORP.DAT", "OLD/TRAVELS.DAT"}},
       "NEW/SLCORP.DAT"},
      {"a copy's source linked to a 2.05 file",
       "NEW/",
       {{"OLD/ALIENS.DAT", "NEW/SLPLAN.DAT"}},
       "NEW/SLPLAN.DAT"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem disk;
    disk.addDirectory("OLD/");
    disk.addDirectory("NEW/");
    putGames(disk);
    for (const auto& [path, existing] : c.links) disk.linkFile(path, existing);
    const auto before = everyFile(disk);
    FileSet run(disk);
    std::unique_ptr<DirectoryLock> lock;
    const RunError error =
        testing::failureOf([&] { lock = openFileSet(run, "OLD/", c.targetDir); });
    EXPECT_EQ(error.code(), errorcode::kFileFailure) << c.what;
    EXPECT_EQ(error.subject(), c.refused) << c.what;
    EXPECT_EQ(error.reason(), "is a file of the 1.03 game") << c.what;
    EXPECT_EQ(everyFile(disk), before) << c.what;
    EXPECT_FALSE(disk.isLocked(c.targetDir)) << c.what;
  }
}

TEST_F(FileTableTest, EveryFileAPassOpensIsComparedBeforeTheFirstWrite) {
  // A whole conversion over a file system in memory: every file the phases
  // open after the file set is one the file set opened or looked up, so
  // that none of them can be a 1.03 file found only after records are
  // written.
  testing::FreshRun run;
  std::set<std::string> opened;
  bool converting = false;
  bool written = false;
  std::vector<std::string> unchecked;
  run.fs.setFaultRule([&](MemoryFileSystem::Operation op, const std::string& path) {
    if (op == MemoryFileSystem::Operation::kWrite) written = true;
    if (op != MemoryFileSystem::Operation::kOpen) return 0;
    if (!converting) opened.insert(path);
    if (converting && opened.count(path) == 0) unchecked.push_back(path);
    return 0;
  });
  run.openFiles();
  EXPECT_FALSE(written);
  converting = true;
  for (const Phase phase : conversionPhases()) phase(run.state);
  EXPECT_TRUE(written);
  EXPECT_TRUE(unchecked.empty()) << unchecked.front();
  EXPECT_EQ(opened.size(), 12u + 5u);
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
