// The directory operations of the machine's own file system and the lookup
// of what a name stands for: each by the rule of names that open follows,
// against real directories, links and faults (a full tmpfs, another file
// system, the user nobody).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "encoding/ascii_case.h"
#include "files/backup_folder.h"
#include "files/posix_file_system.h"
#include "real_files.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
using testing::exists;
using testing::failureOf;
using testing::identityAt;
using testing::isSkip;
using testing::listDirectory;
using testing::makeDirectory;
using testing::readFile;
using testing::runInChild;
using testing::text;
using testing::writeFile;

void symlinkTo(const std::string& target, const std::string& link) {
  if (::symlink(target.c_str(), link.c_str()) != 0) {
    throw std::runtime_error(link + ": " + std::strerror(errno));
  }
}

class PosixDirectoryTest : public ::testing::Test {
 protected:
  PosixDirectoryTest() {
    makeDirectory(game);
    makeDirectory(old);
  }

  testing::TempDir dir;
  const std::string& base = dir.prefix();
  const std::string game = base + "game/";
  const std::string old = base + "old/";
  PosixFileSystem fs;
};

TEST_F(PosixDirectoryTest, LookUpTellsMissingExistingAndDanglingLinks) {
  writeFile(game + "sldata.dat", text("data"));
  writeFile(old + "SLUSER.DAT", text("user"));
  symlinkTo("sldata.dat", game + "LINKED.DAT");
  symlinkTo("../old/ALIENS.DAT", game + "ALIENS.DAT");
  symlinkTo(old + "SLCORP.DAT", game + "SLCORP.DAT");
  symlinkTo("CHAIN2.DAT", game + "CHAIN1.DAT");  // to a link to a missing file
  symlinkTo("../old/TRAVELS.DAT", game + "CHAIN2.DAT");
  symlinkTo("../nowhere/AVOIDS.DAT", game + "AVOIDS.DAT");
  symlinkTo("LOOP2.DAT", game + "LOOP1.DAT");
  symlinkTo("LOOP1.DAT", game + "LOOP2.DAT");
  makeDirectory(game + "Sub");
  const std::vector<std::string> before = listDirectory(game);
  struct Case {
    std::string name;
    EntryKind kind;
    std::string found;       // the entry's name
    std::string leadsTo;     // kExists: what it leads to
    std::string targetDir;   // kDanglingLink
    std::string targetName;  // kDanglingLink
  };
  const std::vector<Case> cases = {
      {"SHIPFILE.DAT", EntryKind::kMissing, "SHIPFILE.DAT", "", "", ""},
      {"SLDATA.DAT", EntryKind::kExists, "sldata.dat", game + "sldata.dat", "", ""},
      {"linked.dat", EntryKind::kExists, "LINKED.DAT", game + "sldata.dat", "", ""},
      {"SUB", EntryKind::kExists, "Sub", game + "Sub", "", ""},
      {"ALIENS.DAT", EntryKind::kDanglingLink, "ALIENS.DAT", "", old, "ALIENS.DAT"},
      {"SLCORP.DAT", EntryKind::kDanglingLink, "SLCORP.DAT", "", old, "SLCORP.DAT"},
      {"CHAIN1.DAT", EntryKind::kDanglingLink, "CHAIN1.DAT", "", old, "TRAVELS.DAT"},
  };
  for (const Case& c : cases) {
    const FoundEntry found = fs.lookUp(upperCased(game), c.name);
    EXPECT_EQ(found.kind, c.kind) << c.name;
    EXPECT_EQ(found.name, c.found) << c.name;
    if (c.kind == EntryKind::kExists) {
      EXPECT_EQ(found.identity, identityAt(c.leadsTo)) << c.name;
      // A file's length; a directory has none.
      EXPECT_EQ(found.size, c.name == "SUB" ? 0u : 4u) << c.name;
    }
    if (c.kind == EntryKind::kDanglingLink) {
      EXPECT_EQ(found.targetDirectory, identityAt(c.targetDir)) << c.name;
      EXPECT_EQ(found.targetName, c.targetName) << c.name;
    }
  }
  // A link into a missing directory is a path error; a loop is no path.
  EXPECT_EQ(codeOf([&] { fs.lookUp(game, "AVOIDS.DAT"); }), 76);
  EXPECT_EQ(codeOf([&] { fs.lookUp(game, "LOOP1.DAT"); }), 75);
  EXPECT_EQ(codeOf([&] { fs.lookUp(base + "missing/", "SLDATA.DAT"); }), 76);
  EXPECT_EQ(codeOf([&] { fs.lookUp(game, "SUB/SLDATA.DAT"); }), 64);
  // Looking changes nothing, creates nothing through a link.
  EXPECT_EQ(listDirectory(game), before);
  EXPECT_EQ(listDirectory(old), std::vector<std::string>{"SLUSER.DAT"});
}

TEST_F(PosixDirectoryTest, ListsTheEntriesInByteOrder) {
  writeFile(game + "SLUSER.DAT", text("u"));
  writeFile(game + "b.dat", text("b"));
  makeDirectory(game + "Backup");
  symlinkTo("nowhere", game + "DANGLING");
  EXPECT_EQ(fs.listDirectory(upperCased(game)),
            (std::vector<std::string>{"Backup", "DANGLING", "SLUSER.DAT", "b.dat"}));
  EXPECT_EQ(fs.listDirectory(game + "backup"), std::vector<std::string>{});
  EXPECT_EQ(codeOf([&] { fs.listDirectory(base + "missing/"); }), 76);
  EXPECT_EQ(codeOf([&] { fs.listDirectory(game + "SLUSER.DAT/"); }), 76);
  EXPECT_EQ(codeOf([&] { fs.listDirectory(std::string("ga\0me/", 6)); }), 64);
}

TEST_F(PosixDirectoryTest, MakesADirectoryWhereNoEntryStandsForTheName) {
  writeFile(game + "SLUSER.DAT", text("u"));
  makeDirectory(game + "backup-1");
  symlinkTo("nowhere", game + "backup-3");
  struct Case {
    std::string name;
    bool made;
  };
  const Case cases[] = {
      {"backup-2", true},    {"BACKUP-1", false},  // an entry spelled otherwise stands for it
      {"sluser.dat", false}, {"backup-3", false},  // a file, a dangling link
      {"backup-2", false},                         // made just before
  };
  for (const Case& c : cases) EXPECT_EQ(fs.makeDirectory(game, c.name), c.made) << c.name;
  EXPECT_EQ(listDirectory(game),
            (std::vector<std::string>{"SLUSER.DAT", "backup-1", "backup-2", "backup-3"}));
  EXPECT_TRUE(std::filesystem::is_directory(game + "backup-2"));
  EXPECT_EQ(codeOf([&] { fs.makeDirectory(base + "missing/", "backup"); }), 76);
  EXPECT_EQ(codeOf([&] { fs.makeDirectory(game, "a/b"); }), 64);
  EXPECT_EQ(codeOf([&] { fs.makeDirectory(game, ""); }), 64);
}

TEST_F(PosixDirectoryTest, RemovesFilesLinksAndEmptyDirectories) {
  writeFile(game + "sluser.dat", text("u"));
  writeFile(old + "SLDATA.DAT", text("d"));
  symlinkTo("../old/SLDATA.DAT", game + "LINK.DAT");
  makeDirectory(game + "empty");
  makeDirectory(game + "full");
  writeFile(game + "full/A.DAT", text("a"));

  EXPECT_TRUE(fs.removeFile(game, "SLUSER.DAT"));  // found by the rule of names
  EXPECT_FALSE(fs.removeFile(game, "SLUSER.DAT"));
  EXPECT_TRUE(fs.removeFile(game, "LINK.DAT"));  // the link, not what it leads to
  EXPECT_EQ(readFile(old + "SLDATA.DAT"), text("d"));
  EXPECT_EQ(codeOf([&] { fs.removeFile(game, "EMPTY"); }), 75);

  EXPECT_TRUE(fs.removeDirectory(game, "EMPTY"));
  EXPECT_FALSE(fs.removeDirectory(game, "empty"));
  EXPECT_EQ(codeOf([&] { fs.removeDirectory(game, "full"); }), 75);
  EXPECT_EQ(codeOf([&] { fs.removeDirectory(game + "full/", "A.DAT"); }), 75);
  EXPECT_EQ(codeOf([&] { fs.removeFile(base + "missing/", "A.DAT"); }), 76);
  EXPECT_EQ(listDirectory(game), std::vector<std::string>{"full"});
  EXPECT_EQ(listDirectory(game + "full"), std::vector<std::string>{"A.DAT"});
}

TEST_F(PosixDirectoryTest, RenamesWithinADirectoryAndIntoAFolderInIt) {
  writeFile(game + "sluser.dat", text("user"));
  writeFile(game + "SLSHIP.DAT", text("ship"));
  makeDirectory(game + "backup");
  const FileIdentity user = identityAt(game + "sluser.dat");

  // Into the folder, under the name as given, and back over the file the
  // name stands for there (spelled otherwise on disk).
  EXPECT_TRUE(fs.renameFile(game, "SLUSER.DAT", game + "BACKUP/", "SLUSER.DAT"));
  EXPECT_EQ(listDirectory(game + "backup"), std::vector<std::string>{"SLUSER.DAT"});
  EXPECT_EQ(identityAt(game + "backup/SLUSER.DAT"), user);
  writeFile(game + "sluser.dat", text("newer"));
  EXPECT_TRUE(fs.renameFile(game + "backup/", "sluser.dat", game, "SLUSER.DAT"));
  EXPECT_EQ(listDirectory(game), (std::vector<std::string>{"SLSHIP.DAT", "backup", "sluser.dat"}));
  EXPECT_EQ(readFile(game + "sluser.dat"), text("user"));
  // Within the directory, replacing.
  EXPECT_TRUE(fs.renameFile(game, "SLSHIP.DAT", game, "SLUSER.DAT"));
  EXPECT_EQ(readFile(game + "sluser.dat"), text("ship"));
  EXPECT_TRUE(listDirectory(game + "backup").empty());

  EXPECT_FALSE(fs.renameFile(game, "SLSHIP.DAT", game, "OTHER.DAT"));
  EXPECT_EQ(codeOf([&] { fs.renameFile(game, "BACKUP", game, "OTHER"); }), 75);
  EXPECT_EQ(codeOf([&] { fs.renameFile(game, "SLUSER.DAT", game, "BACKUP"); }), 75);
  EXPECT_EQ(codeOf([&] { fs.renameFile(game, "SLUSER.DAT", base + "missing/", "A"); }), 76);
  EXPECT_EQ(listDirectory(game), (std::vector<std::string>{"backup", "sluser.dat"}));
}

// A large file moved into a backup leaves an empty file of its spelling, so
// that the conversion writes the file under the name the directory gives it
// and a restore puts the old one back under that name.
TEST_F(PosixDirectoryTest, AFileMovedIntoABackupKeepsItsSpelling) {
  writeFile(game + "aliens.dat", text("old aliens"));
  BackupFolder folder = BackupFolder::make(fs, game, {2026, 12, 25, 9, 20, 53});
  const BackupRecord record{
      1, "", BackupState::kUnfinished, {{BackupEntry::Kind::kMoved, "aliens.dat", 10}}};
  folder.writeRecord(record, true);
  ASSERT_TRUE(folder.moveIn("aliens.dat"));
  EXPECT_EQ(listDirectory(game), (std::vector<std::string>{"aliens.dat", folder.name()}));
  EXPECT_TRUE(readFile(game + "aliens.dat").empty());
  // The byte copy opens it by the game's name.
  fs.open(game, "ALIENS.DAT", OpenMode::kCreateMissing)->writeAt(0, text("new"));
  EXPECT_EQ(readFile(game + "aliens.dat"), text("new"));

  std::size_t done = 0;
  folder.restore(record, done);
  folder.removeRestored(record);
  EXPECT_EQ(listDirectory(game), std::vector<std::string>{"aliens.dat"});
  EXPECT_EQ(readFile(game + "aliens.dat"), text("old aliens"));
}

// A file may be renamed away and made again only where a new file would be
// its like: a regular file of one name, of this user, of the group and the
// permission bits a file made there gets.
TEST_F(PosixDirectoryTest, RecreatableIsAPlainFileOfThisUsersKind) {
  const mode_t mask = ::umask(022);
  writeFile(game + "aliens.dat", text("a"));
  writeFile(game + "PRIVATE.DAT", text("p"));
  ::chmod((game + "PRIVATE.DAT").c_str(), 0600);
  writeFile(game + "TWICE.DAT", text("t"));
  ASSERT_EQ(::link((game + "TWICE.DAT").c_str(), (game + "AGAIN.DAT").c_str()), 0);
  symlinkTo("aliens.dat", game + "LINK.DAT");
  makeDirectory(game + "FOLDER");
  EXPECT_TRUE(fs.recreatable(game, "ALIENS.DAT"));  // found by the rule of names
  for (const char* name : {"PRIVATE.DAT", "TWICE.DAT", "LINK.DAT", "FOLDER", "MISSING.DAT"}) {
    EXPECT_FALSE(fs.recreatable(game, name)) << name;
  }
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((game + "aliens.dat").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(fs.recreatable(game, "ALIENS.DAT")) << "another user's";
  }
  EXPECT_EQ(codeOf([&] { fs.recreatable(base + "missing/", "A.DAT"); }), 76);
  ::umask(mask);
}

TEST_F(PosixDirectoryTest, DirectoryIdentityTellsOneDirectorySpelledTwoWays) {
  makeDirectory(game + "Sub");
  symlinkTo("game", base + "link");
  const FileIdentity identity = fs.directoryIdentity(game);
  for (const std::string& spelling :
       {upperCased(game), base + "game", base + "link/", base + "game/Sub/../"}) {
    EXPECT_EQ(fs.directoryIdentity(spelling), identity) << spelling;
  }
  EXPECT_NE(fs.directoryIdentity(game + "sub/"), identity);
  EXPECT_NE(fs.directoryIdentity(old), identity);
  writeFile(game + "FILE.DAT", text("f"));
  EXPECT_EQ(codeOf([&] { fs.directoryIdentity(game + "FILE.DAT"); }), 76);
  EXPECT_EQ(codeOf([&] { fs.directoryIdentity(base + "missing/"); }), 76);
  // The current directory, as "".
  struct BackToPrevious {
    std::filesystem::path previous = std::filesystem::current_path();
    ~BackToPrevious() { std::filesystem::current_path(previous); }
  } backToPrevious;
  std::filesystem::current_path(game);
  EXPECT_EQ(fs.directoryIdentity(""), identity);
}

TEST_F(PosixDirectoryTest, SyncsADirectoryThatExists) {
  EXPECT_EQ(codeOf([&] { fs.syncDirectory(upperCased(game)); }), 0);
  EXPECT_EQ(codeOf([&] { fs.syncDirectory(base + "missing/"); }), 76);
}

// Faults that need a child process: each child sets its fault up, runs the
// operations and reports one line of results.
TEST_F(PosixDirectoryTest, FullAndForeignFileSystemsRefuseTheEntry) {
  const std::string small = base + "small/";
  makeDirectory(small);
  writeFile(game + "SLUSER.DAT", text("u"));
  const std::string report = runInChild([&]() -> std::string {
    // Room for the root directory and one entry.
    if (std::string failure = testing::mountPrivateTmpfs(small, "nr_inodes=2"); !failure.empty()) {
      return failure;
    }
    PosixFileSystem childFs;
    std::string result;
    result += "first " + std::to_string(codeOf([&] { childFs.makeDirectory(small, "A"); }));
    result += ", second " + std::to_string(codeOf([&] { childFs.makeDirectory(small, "B"); }));
    // Onto another file system: rename cannot move it there.
    result += ", across " + std::to_string(codeOf([&] {
                childFs.renameFile(game, "SLUSER.DAT", small + "A/", "SLUSER.DAT");
              }));
    return result;
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "first 0, second 67, across 75");
  EXPECT_EQ(readFile(game + "SLUSER.DAT"), text("u"));
}

TEST_F(PosixDirectoryTest, RefusedAccessIs75) {
  // The user nobody may enter what root owns, but not change it or list a
  // directory that may only be searched.
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  writeFile(game + "SLUSER.DAT", text("u"));
  makeDirectory(game + "empty");
  makeDirectory(base + "hidden");
  ASSERT_EQ(::chmod((base + "hidden").c_str(), 0711), 0);
  const std::vector<std::string> before = listDirectory(game);
  const std::string report = runInChild([&]() -> std::string {
    if (std::string failure = testing::dropPrivileges(); !failure.empty()) return failure;
    PosixFileSystem childFs;
    std::string result;
    result += "make " + std::to_string(codeOf([&] { childFs.makeDirectory(game, "NEW"); }));
    result += ", remove " + std::to_string(codeOf([&] { childFs.removeFile(game, "SLUSER.DAT"); }));
    result += ", remove directory " +
              std::to_string(codeOf([&] { childFs.removeDirectory(game, "EMPTY"); }));
    result +=
        ", rename " +
        std::to_string(codeOf([&] { childFs.renameFile(game, "SLUSER.DAT", game, "OTHER.DAT"); }));
    result += ", list " + std::to_string(codeOf([&] { childFs.listDirectory(base + "hidden/"); }));
    result += ", sync " + std::to_string(codeOf([&] { childFs.syncDirectory(base + "hidden/"); }));
    result += ", identity " +
              std::to_string(codeOf([&] { childFs.directoryIdentity(base + "hidden/"); }));
    return result;
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report,
            "make 75, remove 75, remove directory 75, rename 75, list 75, sync 75, identity 0");
  EXPECT_EQ(listDirectory(game), before);
}

// While the run holds the lock of a directory, its listing is kept: the
// names looked up there are matched against one listing, which follows every
// entry this file system makes, removes and renames there. Another program's
// change shows once the lock is given up and a new one taken.
TEST_F(PosixDirectoryTest, TheListingOfALockedDirectoryIsKeptAndFollowsItsOwnChanges) {
  writeFile(game + "sluser.dat", text("user"));
  std::unique_ptr<DirectoryLock> lock = fs.lockDirectory(game);
  EXPECT_EQ(fs.lookUp(game, "SLUSER.DAT").name, "sluser.dat");
  EXPECT_EQ(fs.lookUp(game, "SLSHIP.DAT").kind, EntryKind::kMissing);
  // Made by this file system: found by the names that stand for them.
  ASSERT_NE(fs.open(game, "SLSHIP.DAT", OpenMode::kCreateMissing), nullptr);
  EXPECT_EQ(fs.lookUp(game, "slship.dat").name, "SLSHIP.DAT");
  ASSERT_TRUE(fs.makeDirectory(game, "Sub"));
  EXPECT_EQ(fs.lookUp(game, "SUB").name, "Sub");
  ASSERT_TRUE(fs.renameFile(game, "SLSHIP.DAT", game, "SlShip.New"));
  EXPECT_EQ(fs.lookUp(game, "SLSHIP.DAT").kind, EntryKind::kMissing);
  EXPECT_EQ(fs.lookUp(game, "SLSHIP.NEW").name, "SlShip.New");
  ASSERT_TRUE(fs.removeFile(game, "SLUSER.DAT"));
  EXPECT_EQ(fs.lookUp(game, "SLUSER.DAT").kind, EntryKind::kMissing);
  // A missing file opened for creation is made once, under the name given.
  ASSERT_NE(fs.open(game, "sluser.dat", OpenMode::kCreateMissing), nullptr);
  ASSERT_NE(fs.open(game, "SLUSER.DAT", OpenMode::kCreateMissing), nullptr);
  EXPECT_EQ(fs.listDirectory(game), (std::vector<std::string>{"SlShip.New", "Sub", "sluser.dat"}));
  EXPECT_EQ(listDirectory(game), (std::vector<std::string>{"SlShip.New", "Sub", "sluser.dat"}));
  // Another program's file, spelled otherwise, is found under a new lock.
  writeFile(game + "slsect.dat", text("sect"));
  EXPECT_EQ(fs.lookUp(game, "SLSECT.DAT").kind, EntryKind::kMissing);
  lock.reset();
  lock = fs.lockDirectory(game);
  EXPECT_EQ(fs.lookUp(game, "SLSECT.DAT").name, "slsect.dat");
}

}  // namespace
}  // namespace slconvert
