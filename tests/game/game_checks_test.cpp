// The opening of a pass over a file system in memory: the 1.03 game opened
// for reading only, the lock of the 2.05 directory, every refusal made before
// anything in the 2.05 directory changes (by the dry run alike), and the plan
// of the 2.05 files a pass writes.
#include "game/game_checks.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "convert/phases.h"
#include "files/dry_run_file_system.h"
#include "game/file_table.h"
#include "support/memory_file_system.h"
#include "support/open_slots.h"
#include "support/phase_fixture.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
using testing::failureOf;
using testing::MemoryFileSystem;
using testing::openSlots;

// FERRENGI.DAT, ALIENS.DAT and SLCORP.DAT stand in this list and in the next, so a bare name does
// not tell which game a file belongs to. The tests always put the directory before it.
const std::vector<std::string> kSourceNames = {"SLDATA.DAT",   "SHIPFILE.DAT", "GALABANK.DAT",
                                               "FERRENGI.DAT", "TRAVELS.DAT",  "AVOIDS.DAT",
                                               "ALIENS.DAT",   "SLCORP.DAT"};
// The order matters here: the plan's names are compared with this list as a whole, so a file that
// is first written at another point of the pass has to move here too.
const std::vector<std::string> kTargetNames = {"SLCFIG.DAT",   "SLUSER.DAT", "SLSHIP.DAT",
                                               "SLSECT.DAT",   "SLPORT.DAT", "SLPLAN.DAT",
                                               "FERRENGI.DAT", "ALIENS.DAT", "SLCORP.DAT"};
// The files openTargetFiles creates. SLCFIG.DAT, ALIENS.DAT and SLCORP.DAT are left out because
// they are not made at that step. These six names are also the reason the open slots grow from 6
// to 12.
const std::vector<std::string> kTargetFileSet = {"FERRENGI.DAT", "SLUSER.DAT", "SLSHIP.DAT",
                                                 "SLSECT.DAT",   "SLPORT.DAT", "SLPLAN.DAT"};

// A 1.03 game in "OLD/" with every file the run reads, and a 2.05 game in
// "NEW/" with every file it writes, each file with bytes of its own.
void putGames(MemoryFileSystem& fs) {
  // The seed runs on from one list to the next, 1 to 8 for the 1.03 files and 9 to 17 for the 2.05
  // files. OLD/ALIENS.DAT and NEW/ALIENS.DAT therefore get different seeds, and a mix-up between
  // the games shows in a comparison of bytes.
  std::uint8_t seed = 1;
  for (const std::string& name : kSourceNames) fs.putFile("OLD/" + name, Block(9, seed++));
  for (const std::string& name : kTargetNames) fs.putFile("NEW/" + name, Block(9, seed++));
}

// Both directories exist but are empty, so each test puts in the files it needs. The file set is
// declared after the file system it works on: members are destroyed in reverse order, and an open
// memory file still counts itself down in the file system when it closes.
class GameChecksTest : public ::testing::Test {
 protected:
  GameChecksTest() {
    fs.addDirectory("OLD/");
    fs.addDirectory("NEW/");
  }

  MemoryFileSystem fs;
  FileSet files{fs};
};

TEST_F(GameChecksTest, OpensTheOldGameForReadingAndCreatesNothingBeforeTheFirstChange) {
  // SLDATA.DAT is the one file on the disk, which is the least that passes for a 1.03 game. The
  // other source slots have to open without it.
  fs.putFile("OLD/SLDATA.DAT", Block(126, 1));
  const auto before = fs.files();
  OpenedGames opened = openGames(files, "OLD/", "NEW/");
  // The 1.03 slots are open, the missing files among them as empty ones;
  // nothing is created in either directory.
  EXPECT_EQ(openSlots(files), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // The snapshot holds paths and bytes, so even a new file of no length would make it differ.
  EXPECT_EQ(fs.files(), before);
  // Six slots are open but just one of them has a file behind it, SLDATA.DAT. A second open file
  // would mean that a missing one was created.
  EXPECT_EQ(fs.openFiles(), 1);
  EXPECT_TRUE(fs.isLocked("NEW/"));
  EXPECT_FALSE(fs.isLocked("OLD/"));
  for (const PlannedFile& file : opened.checked.plan.files) {
    EXPECT_EQ(file.kind, EntryKind::kMissing) << file.name;
  }

  // The first change: the 2.05 files of the file set, created empty.
  openTargetFiles(files, "OLD/", "NEW/");
  // Slots 7 to 12 are the six files of kTargetFileSet. The source slots stay open beside them.
  EXPECT_EQ(openSlots(files), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}));
  for (const std::string& name : kTargetFileSet) EXPECT_TRUE(fs.exists("NEW/" + name)) << name;
  for (const std::string& name : kSourceNames) {
    EXPECT_EQ(fs.exists("OLD/" + name), name == "SLDATA.DAT") << name;
    // openCount counts opens with write access alone; opens for reading are counted apart. Zero
    // for SLDATA.DAT thus means it was never opened for writing, not that it was never opened.
    EXPECT_EQ(fs.openCount("OLD/" + name), 0) << name << " opened with write access";
  }
  EXPECT_FALSE(fs.exists("NEW/SLCFIG.DAT"));  // the settings phase's own
  files.closeAll();
  EXPECT_TRUE(fs.isLocked("NEW/"));  // until the pass gives the lock up
  // Destroying the lock object is what frees the directory. Closing the file set leaves it held,
  // as the check before this one shows.
  opened.lock.reset();
  EXPECT_FALSE(fs.isLocked("NEW/"));
  EXPECT_EQ(fs.file("OLD/SLDATA.DAT"), Block(126, 1));
}

TEST_F(GameChecksTest, DirectoryWithoutSlDataIsNoGameAndNothingIsOpened) {
  // The other 1.03 files are there, and spellings that are not the name.
  fs.putFile("OLD/SHIPFILE.DAT", Block(115, 1));
  fs.putFile("OLD/SLDATA.DAT.BAK", Block(126, 2));
  // Paths are compared byte by byte here, so this is a third file and not a second spelling of
  // SLDATA.DAT. A search that ignored case would wrongly accept it.
  fs.putFile("OLD/sldata.dat", Block(126, 3));  // this file system tells case apart
  const auto before = fs.files();
  const RunError error = failureOf([&] { static_cast<void>(openGames(files, "OLD/", "NEW/")); });
  EXPECT_EQ(error.code(), errorcode::kPathNotFound);
  EXPECT_EQ(error.subject(), "OLD/SLDATA.DAT");
  EXPECT_EQ(error.reason(), "no 1.03 game in this directory");
  EXPECT_EQ(fs.files(), before);
  // No file is open and no lock is held, so the refusal comes before the first slot is opened and
  // not after a clean-up that forgot one of them.
  EXPECT_EQ(fs.openFiles(), 0);
  EXPECT_FALSE(fs.isLocked("NEW/"));
  // A missing 1.03 directory is still told as the missing directory.
  EXPECT_EQ(failureOf([&] { static_cast<void>(openGames(files, "GONE/", "NEW/")); }).reason(),
            "no such directory");
}

TEST_F(GameChecksTest, MissingTargetDirectoryFailsAfterTheSourceFiles) {
  // An empty SLDATA.DAT is enough: the test for a game asks whether the file is there, not what it
  // holds.
  fs.putFile("OLD/SLDATA.DAT", {});
  EXPECT_EQ(codeOf([&] { static_cast<void>(openGames(files, "OLD/", "MISSING/")); }), 76);
  // The source slots are still open after the failure. This pins the order of the steps, sources
  // first and the 2.05 directory after them, and shows that the caller has to close the slots.
  EXPECT_EQ(openSlots(files), (std::vector<int>{1, 2, 3, 4, 5, 6}));
}

TEST_F(GameChecksTest, SecondConverterFindsTheLockHeldAndChangesNothing) {
  putGames(fs);
  fs.addDirectory("OTHER/");
  fs.putFile("OTHER/SLDATA.DAT", {});
  // The result has to be kept in a variable, because the lock lives as long as the object that
  // owns it. Thrown away, it would leave NEW/ free and the second run would not be refused.
  const auto first = openFileSet(files, "OLD/", "NEW/");
  const auto before = fs.files();
  // A second file set over the same file system stands for a second converter on the same disk.
  // Locks are kept in the file system, so each run meets the other's.
  FileSet second(fs);
  const RunError error = failureOf([&] { static_cast<void>(openGames(second, "OTHER/", "NEW/")); });
  EXPECT_EQ(error.code(), errorcode::kSharingConflict);
  EXPECT_EQ(error.subject(), "NEW/");
  EXPECT_EQ(error.reason(), "another converter is writing this directory");
  // The second run got as far as its own 1.03 files, so the lock is asked for after the sources
  // are open and before any 2.05 file is.
  EXPECT_EQ(openSlots(second), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(fs.files(), before);
  for (const std::string& name : kTargetFileSet) {
    // The one open is the first run's. A count of 2 would mean that the second run had opened the
    // file in spite of the lock.
    EXPECT_EQ(fs.openCount("NEW/" + name), 1) << name;
  }
  // Another 2.05 directory is free.
  fs.addDirectory("ELSEWHERE/");
  // The refused attempt left its source slots open, so they are closed before the same file set is
  // used again.
  second.closeAll();
  EXPECT_EQ(codeOf([&] { static_cast<void>(openFileSet(second, "OTHER/", "ELSEWHERE/")); }), 0);
}

// Every refusal of the checks, each made before anything in either
// directory is created, written or truncated, and by a dry run alike.
TEST_F(GameChecksTest, EveryRefusalComesBeforeAnyChangeAndTheDryRunRefusesAlike) {
  // One refusal: setUp alters a disk that putGames has filled, and the last three members are what
  // the error must carry. The subject is empty where two files clash, since the reason then names
  // both.
  struct Case {
    std::string what;
    std::function<void(MemoryFileSystem&)> setUp;
    std::string targetDir;
    int code;
    std::string subject;
    std::string reason;
  };
  const std::string ofTheOldGame = "is a file of the 1.03 game";
  // Where both games are one directory, the file named is FERRENGI.DAT. It is the first name in
  // kTargetNames that is also in kSourceNames; SLCFIG.DAT to SLPLAN.DAT come before it but do not
  // exist in OLD/.
  const std::vector<Case> cases = {
      {"the same directory for both games", [](MemoryFileSystem&) {}, "OLD/", 75,
       "OLD/FERRENGI.DAT", ofTheOldGame},
      {"the same directory by another name",
       [](MemoryFileSystem& fs) { fs.linkSymbolic("SAME/", "OLD/"); }, "SAME/", 75,
       "SAME/FERRENGI.DAT", ofTheOldGame},
      {"the same directory holding only SLDATA.DAT",
       [](MemoryFileSystem& fs) {
         // With FERRENGI.DAT gone there is no file whose identity could be compared, so this
         // refusal has to rest on the directory and the name.
         for (const std::string& name : kSourceNames) {
           if (name != "SLDATA.DAT") fs.removeFile("OLD/", name);
         }
       },
       "OLD/", 75, "OLD/FERRENGI.DAT", ofTheOldGame},
      {"a hard-linked copy of the 1.03 directory",
       [](MemoryFileSystem& fs) {
         // A hard link makes both paths share one node. The paths differ and so do the
         // directories, and the file's identity is what gives it away.
         fs.linkFile("NEW/FERRENGI.DAT", "OLD/FERRENGI.DAT");
         fs.linkFile("NEW/ALIENS.DAT", "OLD/ALIENS.DAT");
       },
       "NEW/", 75, "NEW/FERRENGI.DAT", ofTheOldGame},
      {"SLUSER.DAT linked to SLDATA.DAT",
       [](MemoryFileSystem& fs) {
         // linkSymbolic adds a link without taking away a file of that name, so the file goes
         // first and the name stands for one entry.
         fs.removeFile("NEW/", "SLUSER.DAT");
         fs.linkSymbolic("NEW/SLUSER.DAT", "OLD/SLDATA.DAT");
       },
       "NEW/", 75, "NEW/SLUSER.DAT", ofTheOldGame},
      {"SLCFIG.DAT, opened by a phase, linked to SHIPFILE.DAT",
       [](MemoryFileSystem& fs) { fs.linkFile("NEW/SLCFIG.DAT", "OLD/SHIPFILE.DAT"); }, "NEW/", 75,
       "NEW/SLCFIG.DAT", ofTheOldGame},
      {"a copy's destination linked to another 1.03 file",
       [](MemoryFileSystem& fs) { fs.linkFile("NEW/SLCORP.DAT", "OLD/TRAVELS.DAT"); }, "NEW/", 75,
       "NEW/SLCORP.DAT", ofTheOldGame},
      {"a copy's source linked to a 2.05 file",
       [](MemoryFileSystem& fs) { fs.linkFile("OLD/ALIENS.DAT", "NEW/SLPLAN.DAT"); }, "NEW/", 75,
       "NEW/SLPLAN.DAT", ofTheOldGame},
      {"a link to a missing 1.03 file",
       [](MemoryFileSystem& fs) {
         // The link now leads to nothing, and there is no identity to compare. What remains is the
         // directory and name where an open would create the file, and that is a name of the 1.03
         // game.
         fs.removeFile("OLD/", "SHIPFILE.DAT");
         fs.removeFile("NEW/", "SLUSER.DAT");
         fs.linkSymbolic("NEW/SLUSER.DAT", "OLD/SHIPFILE.DAT");
       },
       "NEW/", 75, "NEW/SLUSER.DAT", ofTheOldGame},
      {"a link to a missing 1.03 file spelled in lower case",
       [](MemoryFileSystem& fs) {
         fs.removeFile("OLD/", "ALIENS.DAT");
         fs.removeFile("NEW/", "ALIENS.DAT");
         // Neither spelling exists in OLD/. The refusal shows that names are matched without
         // regard to case even though this file system tells case apart.
         fs.linkSymbolic("NEW/ALIENS.DAT", "OLD/aliens.dat");
       },
       "NEW/", 75, "NEW/ALIENS.DAT", ofTheOldGame},
      {"a link to a missing file of another name in the 1.03 directory",
       [](MemoryFileSystem& fs) {
         // NOTES.TXT is no name of the 1.03 game, so the reason is a different one: creating the
         // file would still put something new into the 1.03 directory.
         fs.removeFile("NEW/", "SLPORT.DAT");
         fs.linkSymbolic("NEW/SLPORT.DAT", "OLD/NOTES.TXT");
       },
       "NEW/", 75, "NEW/SLPORT.DAT", "is a link into the 1.03 directory"},
      {"two 2.05 names of one file",
       [](MemoryFileSystem& fs) {
         // Both names lead to one node after this. The message names SLUSER.DAT first because it
         // comes before SLSHIP.DAT in the plan, not because it was there first.
         fs.removeFile("NEW/", "SLSHIP.DAT");
         fs.linkFile("NEW/SLSHIP.DAT", "NEW/SLUSER.DAT");
       },
       "NEW/", 75, "", "NEW/SLUSER.DAT and NEW/SLSHIP.DAT are the same file"},
      {"a link from one 2.05 file to another",
       [](MemoryFileSystem& fs) {
         fs.removeFile("NEW/", "SLCFIG.DAT");
         fs.linkSymbolic("NEW/SLCFIG.DAT", "NEW/SLSECT.DAT");
       },
       "NEW/", 75, "", "NEW/SLCFIG.DAT and NEW/SLSECT.DAT are the same file"},
      {"a link from one missing 2.05 file to another",
       [](MemoryFileSystem& fs) {
         // Neither file exists. The clash is found by comparing the place the link leads to with
         // the place where SLSECT.DAT would be created.
         fs.removeFile("NEW/", "SLCFIG.DAT");
         fs.removeFile("NEW/", "SLSECT.DAT");
         fs.linkSymbolic("NEW/SLCFIG.DAT", "NEW/SLSECT.DAT");
       },
       "NEW/", 75, "", "NEW/SLCFIG.DAT and NEW/SLSECT.DAT are the same file"},
      {"a copy's destination linked to a 2.05 file",
       [](MemoryFileSystem& fs) {
         fs.removeFile("NEW/", "ALIENS.DAT");
         fs.linkSymbolic("NEW/ALIENS.DAT", "NEW/SLUSER.DAT");
       },
       "NEW/", 75, "", "NEW/SLUSER.DAT and NEW/ALIENS.DAT are the same file"},
      {"two links to one missing file elsewhere",
       [](MemoryFileSystem& fs) {
         // The directory has to exist. A link into a missing directory makes the lookup itself
         // fail with another error, and the clash would not be reached.
         fs.addDirectory("ELSE/");
         for (const char* name : {"ALIENS.DAT", "SLCORP.DAT"}) {
           fs.removeFile("NEW/", name);
           fs.linkSymbolic("NEW/" + std::string(name), "ELSE/COPY.DAT");
         }
       },
       "NEW/", 75, "", "NEW/ALIENS.DAT and NEW/SLCORP.DAT are the same file"},
      {"a 2.05 file that another program holds open",
       [](MemoryFileSystem& fs) { fs.setFileUse("NEW/SLSECT.DAT", FileUse::kInUse); }, "NEW/", 70,
       "NEW/SLSECT.DAT", "in use by another program"},
  };
  for (const Case& c : cases) {
    // Each case runs twice, on a new disk each time, so nothing a real run did can affect the dry
    // run.
    for (const bool dryRun : {false, true}) {
      const std::string what = c.what + (dryRun ? " (dry run)" : "");
      MemoryFileSystem disk;
      disk.addDirectory("OLD/");
      disk.addDirectory("NEW/");
      putGames(disk);
      c.setUp(disk);
      const auto before = disk.files();
      DryRunFileSystem inMemory(disk);
      // The cast gives both arms of the conditional the type FileSystem&, so the file set works on
      // the object itself and no copy is made.
      FileSet run(dryRun ? static_cast<FileSystem&>(inMemory) : disk);
      const RunError error =
          failureOf([&] { static_cast<void>(openGames(run, "OLD/", c.targetDir)); });
      EXPECT_EQ(error.code(), c.code) << what;
      EXPECT_EQ(error.subject(), c.subject) << what;
      EXPECT_EQ(error.reason(), c.reason) << what;
      EXPECT_EQ(disk.files(), before) << what;
      // A dry run keeps its new files in memory, where the comparison of the disk would not see
      // them, so they are checked apart.
      EXPECT_TRUE(inMemory.filesMadeInMemory().empty()) << what;
      // isLocked follows links, so for "SAME/" this asks about the lock of "OLD/".
      EXPECT_FALSE(disk.isLocked(c.targetDir)) << what;
      for (const std::string& name : kSourceNames) {
        EXPECT_EQ(disk.openCount("OLD/" + name), 0) << what << ": " << name;
      }
    }
  }
}

TEST_F(GameChecksTest, AFileWhoseUseCannotBeToldIsTakenAsFree) {
  putGames(fs);
  fs.setFileUse("NEW/SLUSER.DAT", FileUse::kCannotTell);
  // The code 0 stands for a call that did not fail. The same set-up with FileUse::kInUse is
  // refused in the cases above.
  EXPECT_EQ(codeOf([&] { static_cast<void>(openFileSet(files, "OLD/", "NEW/")); }), 0);
}

TEST_F(GameChecksTest, ThePlanHoldsEvery205FileInTheOrderOfItsFirstWrite) {
  fs.putFile("OLD/SLDATA.DAT", Block(126, 1));
  // The files differ in length, 4278 and 5000 bytes, so the sizes in the plan cannot pass by being
  // swapped.
  fs.putFile("NEW/SLUSER.DAT", Block(1426 * 3, 2));
  fs.putFile("NEW/ALIENS.DAT", Block(5000, 3));
  fs.addDirectory("ELSE/");
  // ELSE/ exists and CORP.DAT does not, which makes this a dangling link. The plan has to tell it
  // from a missing file.
  fs.linkSymbolic("NEW/SLCORP.DAT", "ELSE/CORP.DAT");  // leads to a missing file
  const OpenedGames opened = openGames(files, "OLD/", "NEW/");
  const TargetPlan& plan = opened.checked.plan;
  EXPECT_EQ(plan.targetDir, "NEW/");
  std::vector<std::string> names;
  for (const PlannedFile& file : plan.files) {
    names.push_back(file.name);
    EXPECT_EQ(file.directory, "NEW/") << file.name;
    const bool exists = file.name == "SLUSER.DAT" || file.name == "ALIENS.DAT";
    EXPECT_EQ(file.exists(), exists) << file.name;
    EXPECT_EQ(file.kind, exists                      ? EntryKind::kExists
                         : file.name == "SLCORP.DAT" ? EntryKind::kDanglingLink
                                                     : EntryKind::kMissing)
        << file.name;
    if (exists) {
      EXPECT_EQ(file.size, fs.file("NEW/" + file.name).size()) << file.name;
      EXPECT_EQ(file.identity, fs.lookUp("NEW/", file.name).identity) << file.name;
    } else {
      // A dangling link has no size of its own, so it counts as 0 just as a missing file does.
      EXPECT_EQ(file.size, 0u) << file.name;
    }
  }
  EXPECT_EQ(names, kTargetNames);

  // What the checks found of both games: the files that exist by identity,
  // every game name in its game's directory whether it exists or not, and
  // where a 2.05 link leads.
  const FoundGames& games = opened.checked.games;
  EXPECT_EQ(games.holdingFile(fs.lookUp("OLD/", "SLDATA.DAT").identity), GameDirectory::kSource);
  EXPECT_EQ(games.holdingFile(fs.lookUp("NEW/", "SLUSER.DAT").identity), GameDirectory::kTarget);
  // This file is put in after the checks and lies in the 1.03 directory. It is still not found,
  // because files are known by their own identity and not by where they lie.
  fs.putFile("OLD/OTHER.DAT", {});
  EXPECT_EQ(games.holdingFile(fs.lookUp("OLD/", "OTHER.DAT").identity), std::nullopt);
  const FileIdentity oldDir = fs.directoryIdentity("OLD/");
  const FileIdentity newDir = fs.directoryIdentity("NEW/");
  // SHIPFILE.DAT does not exist and is asked for in lower case: the name is held either way.
  EXPECT_EQ(games.holdingName(oldDir, "shipfile.dat"), GameDirectory::kSource);
  EXPECT_EQ(games.holdingName(oldDir, "SLCORP.DAT"), GameDirectory::kSource);
  EXPECT_EQ(games.holdingName(newDir, "SLPLAN.DAT"), GameDirectory::kTarget);
  EXPECT_EQ(games.holdingName(newDir, "SlCfig.Dat"), GameDirectory::kTarget);
  // ELSE/ belongs to neither game. The name is held because the link NEW/SLCORP.DAT would create
  // its file there.
  EXPECT_EQ(games.holdingName(fs.directoryIdentity("ELSE/"), "corp.dat"), GameDirectory::kTarget);
  EXPECT_EQ(games.holdingName(newDir, "REPAIRS.TSV"), std::nullopt);
  // The names are held per directory: SLUSER.DAT is a 2.05 name and means nothing in the 1.03
  // directory.
  EXPECT_EQ(games.holdingName(oldDir, "SLUSER.DAT"), std::nullopt);
}

TEST_F(GameChecksTest, EveryFileAPassOpensWasCheckedBeforeTheFirstChange) {
  // A whole conversion over a file system in memory: the opening of the pass
  // changes nothing, and every file the pass opens afterwards is one that it
  // opened or looked up then, so that none of them can be a 1.03 file found
  // only after records are written.
  testing::FreshRun run;
  putGames(run.fs);
  const auto before = run.fs.files();
  std::set<std::string> checked;
  bool opening = true;
  bool changed = false;
  std::vector<std::string> unchecked;
  // The rule is asked before each operation and lets it through by returning 0, so it serves here
  // as an observer and injects no fault.
  run.fs.setFaultRule([&](MemoryFileSystem::Operation op, const std::string& path) {
    using Op = MemoryFileSystem::Operation;
    // A file created by an open sets neither of these two operations off. The comparison of the
    // files with the snapshot covers that case.
    if (op == Op::kWrite || op == Op::kSetSize) changed = true;
    if (op != Op::kOpen && op != Op::kLookUp) return 0;
    if (opening) checked.insert(path);
    // Paths are recorded as they were asked for, before links are followed. A file that is opened
    // later under another spelling would be reported.
    if (!opening && checked.count(path) == 0) unchecked.push_back(path);
    return 0;
  });
  OpenedGames opened = openGames(run.state.files, "OLD/", "NEW/");
  EXPECT_FALSE(changed);
  EXPECT_EQ(run.fs.files(), before);
  // That is 8 + 9 = 17 different paths. A larger number would mean that some other path was
  // touched, a smaller one that a game file went unchecked.
  EXPECT_EQ(checked.size(), kSourceNames.size() + kTargetNames.size());
  opening = false;
  openTargetFiles(run.state.files, "OLD/", "NEW/");
  for (const Phase phase : conversionPhases()) phase(run.state);
  // This shows that the rule did see the pass write. Without it, an empty list of unchecked files
  // could come from a rule that was never asked.
  EXPECT_TRUE(changed);
  // The message is built only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(unchecked.empty()) << unchecked.front();
}

}  // namespace
}  // namespace slconvert
