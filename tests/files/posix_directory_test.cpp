// The folders of the machine's own file system, worked in by their
// descriptors without following a link, and the lookup of what a name stands
// for by the rule of names: against real directories, links and faults (a
// full tmpfs, a read-only mount, another file system, the user nobody).
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "encoding/ascii_case.h"
#include "files/backup_folder.h"
#include "files/posix_file_system.h"
#include "files/posix_folder.h"
#include "files/unique_fd.h"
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

// A folder lists its entries in byte order and tells what each is, not
// followed; it opens nothing through a link, makes no file where a link
// leads, and removes a link itself.
TEST_F(PosixDirectoryTest, AFolderFollowsNoLink) {
  writeFile(game + "SLUSER.DAT", text("u"));
  writeFile(game + "b.dat", text("b"));
  writeFile(old + "SLDATA.DAT", text("data"));
  makeDirectory(game + "Backup");
  symlinkTo("nowhere", game + "DANGLING");
  symlinkTo("../old/SLDATA.DAT", game + "LINK.DAT");
  symlinkTo("../old", game + "LINKED");
  ASSERT_EQ(::mkfifo((game + "PIPE").c_str(), 0600), 0);
  const std::unique_ptr<Folder> folder = fs.openFolder(upperCased(game));
  EXPECT_EQ(folder->prefix(), upperCased(game));
  EXPECT_EQ(folder->list(), (std::vector<std::string>{"Backup", "DANGLING", "LINK.DAT", "LINKED",
                                                      "PIPE", "SLUSER.DAT", "b.dat"}));
  const struct {
    const char* name;
    EntryType type;
  } entries[] = {{"SLUSER.DAT", EntryType::kFile},   {"Backup", EntryType::kDirectory},
                 {"DANGLING", EntryType::kLink},     {"LINK.DAT", EntryType::kLink},
                 {"LINKED", EntryType::kLink},       {"PIPE", EntryType::kOther},
                 {"sluser.dat", EntryType::kMissing}};
  for (const auto& e : entries) EXPECT_EQ(folder->status(e.name).type, e.type) << e.name;
  EXPECT_EQ(folder->status("SLUSER.DAT").size, 1u);
  EXPECT_TRUE(folder->status("SLUSER.DAT").ours);

  EXPECT_EQ(std::string(failureOf([&] { folder->openFile("LINK.DAT", FileAccess::kRead); }).what()),
            upperCased(game) + "LINK.DAT: is a symbolic link (error 75)");
  EXPECT_EQ(std::string(failureOf([&] { folder->openFolder("LINKED"); }).what()),
            upperCased(game) + "LINKED: is a symbolic link (error 75)");
  EXPECT_EQ(codeOf([&] { folder->openFolder("SLUSER.DAT"); }), 75);
  EXPECT_EQ(codeOf([&] { folder->openFile("PIPE", FileAccess::kRead); }), 75);
  EXPECT_EQ(codeOf([&] { folder->openFile("Backup", FileAccess::kRead); }), 75);
  EXPECT_EQ(folder->openFile("MISSING.DAT", FileAccess::kRead), nullptr);
  EXPECT_EQ(folder->openFolder("MISSING"), nullptr);
  EXPECT_EQ(codeOf([&] { folder->createFile("DANGLING", 0644); }), 75);
  EXPECT_FALSE(exists(game + "nowhere"));
  EXPECT_EQ(codeOf([&] { folder->createFile("SLUSER.DAT", 0644); }), 75);
  EXPECT_EQ(codeOf([&] { folder->status("a/b"); }), 64);
  EXPECT_EQ(codeOf([&] { folder->status(".."); }), 64);

  // Through a link only to the file of the identity given.
  const FileIdentity data = identityAt(old + "SLDATA.DAT");
  EXPECT_EQ(folder->openLinked("LINK.DAT", data, FileAccess::kRead)->size(), 4u);
  EXPECT_EQ(folder->openLinked("LINK.DAT", identityAt(game + "b.dat"), FileAccess::kRead), nullptr);
  EXPECT_EQ(folder->openLinked("SLUSER.DAT", identityAt(game + "SLUSER.DAT"), FileAccess::kRead),
            nullptr);
  EXPECT_EQ(folder->openLinked("DANGLING", data, FileAccess::kRead), nullptr);

  EXPECT_TRUE(folder->removeFile("LINK.DAT"));
  EXPECT_TRUE(folder->removeFile("LINKED"));
  EXPECT_EQ(codeOf([&] { folder->removeFolder("DANGLING"); }), 75);
  EXPECT_EQ(readFile(old + "SLDATA.DAT"), text("data"));
  EXPECT_EQ(listDirectory(old), std::vector<std::string>{"SLDATA.DAT"});
  EXPECT_EQ(codeOf([&] { fs.openFolder(base + "missing/"); }), 76);
  EXPECT_EQ(codeOf([&] { fs.openFolder(game + "SLUSER.DAT/"); }), 76);
}

// A folder is the directory it opened: renamed away and its name given to a
// link elsewhere, the folder still works in the directory it opened, and
// nothing reaches the place the link leads to.
TEST_F(PosixDirectoryTest, AFolderIsTheDirectoryItOpened) {
  makeDirectory(game + "backup");
  writeFile(game + "backup/SLUSER.DAT", text("kept"));
  const std::unique_ptr<Folder> top = fs.openFolder(game);
  const std::unique_ptr<Folder> folder = top->openFolder("backup");
  const FileIdentity identity = folder->self().identity;
  std::filesystem::rename(game + "backup", game + "moved");
  symlinkTo("../old", game + "backup");
  EXPECT_EQ(folder->self().identity, identity);
  EXPECT_TRUE(folder->removeFile("SLUSER.DAT"));
  folder->createFile("NEW.DAT", 0644);
  EXPECT_EQ(listDirectory(game + "moved"), std::vector<std::string>{"NEW.DAT"});
  EXPECT_TRUE(listDirectory(old).empty());
  EXPECT_EQ(folder->resolvedPath() + "/",
            std::filesystem::canonical(game + "moved").string() + "/");
  EXPECT_EQ(codeOf([&] { top->openFolder("backup"); }), 75);
}

TEST_F(PosixDirectoryTest, AFolderMakesRemovesAndRenamesEntries) {
  writeFile(game + "sluser.dat", text("user"));
  writeFile(game + "SLSHIP.DAT", text("ship"));
  const FileIdentity user = identityAt(game + "sluser.dat");
  const std::unique_ptr<Folder> folder = fs.openFolder(game);
  const std::unique_ptr<Folder> backup = folder->makeFolder("backup", 0700);
  ASSERT_NE(backup, nullptr);
  EXPECT_EQ(folder->makeFolder("backup", 0700), nullptr);
  EXPECT_EQ(folder->makeFolder("sluser.dat", 0700), nullptr);
  EXPECT_EQ(folder->status("backup").stamp.mode & 0777, 0700u);

  folder->rename("sluser.dat", *backup, "sluser.dat");
  EXPECT_EQ(identityAt(game + "backup/sluser.dat"), user);
  writeFile(game + "sluser.dat", text("newer"));
  backup->rename("sluser.dat", *folder, "sluser.dat");  // over the newer one
  EXPECT_EQ(readFile(game + "sluser.dat"), text("user"));
  EXPECT_EQ(codeOf([&] { folder->rename("backup", *folder, "other"); }), 75);
  EXPECT_EQ(codeOf([&] { folder->rename("SLSHIP.DAT", *folder, "backup"); }), 75);

  writeFile(game + "backup/A.DAT", text("a"));
  EXPECT_EQ(codeOf([&] { folder->removeFolder("backup"); }), 75);
  EXPECT_EQ(codeOf([&] { folder->removeFile("backup"); }), 75);
  EXPECT_TRUE(backup->removeFile("A.DAT"));
  EXPECT_FALSE(backup->removeFile("A.DAT"));
  EXPECT_TRUE(folder->removeFolder("backup"));
  EXPECT_FALSE(folder->removeFolder("backup"));
  EXPECT_EQ(listDirectory(game), (std::vector<std::string>{"SLSHIP.DAT", "sluser.dat"}));
  folder->sync();
}

// A file made in a folder gets the bits asked for (less the umask); its
// stamp, set after its last write, is read back to the nanosecond.
TEST_F(PosixDirectoryTest, FilesCarryTheirStamps) {
  const mode_t mask = ::umask(022);
  const std::unique_ptr<Folder> folder = fs.openFolder(game);
  const std::unique_ptr<FolderFile> file = folder->createFile("COPY.DAT", 0666);
  EXPECT_EQ(file->stamp().mode, 0644u);
  file->writeAt(0, text("bytes"));
  const FileStamp stamp{0640, std::int64_t{1'700'000'000} * 1'000'000'000 + 123'456'789};
  file->setStamp(stamp);
  EXPECT_EQ(file->stamp(), stamp);
  EXPECT_EQ(folder->status("COPY.DAT").stamp, stamp);
  const FileStamp before1970{0600, -1'500'000'001};
  file->setStamp(before1970);
  EXPECT_EQ(folder->status("COPY.DAT").stamp, before1970);
  ::umask(mask);
}

// Where a folder lies is told from /proc where it is mounted, and found by
// climbing to the root where it is not, or where the path is longer than
// /proc gives.
TEST_F(PosixDirectoryTest, AFolderTellsWhereItLies) {
  const std::string real = std::filesystem::canonical(game).string();
  EXPECT_EQ(fs.openFolder(game)->resolvedPath(), real);
  // A path of some 5,000 bytes, made and opened a level at a time.
  std::string deep = real;
  UniqueFd at(::open(game.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(at.valid());
  const std::string level(200, 'd');
  for (int i = 0; i < 25; ++i) {
    ASSERT_EQ(::mkdirat(at.get(), level.c_str(), 0755), 0);
    at = UniqueFd(::openat(at.get(), level.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(at.valid());
    deep += "/" + level;
  }
  const std::unique_ptr<Folder> folder =
      openPosixFolder(at.get(), ".", deep, deep + "/", nullptr, "");
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(folder->resolvedPath(), deep);
  const std::string report = runInChild([&]() -> std::string {
    if (std::string failure = testing::mountPrivateTmpfs("/proc", "size=4k"); !failure.empty()) {
      return failure;
    }
    PosixFileSystem childFs;
    return childFs.openFolder(game)->resolvedPath();
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, real);
}

// A file's stamp may be set by its owner (and the superuser) alone, as a
// restore asks before it writes anything.
TEST_F(PosixDirectoryTest, OnlyTheOwnerMaySetAStamp) {
  writeFile(game + "ROOTS.DAT", text("r"));
  EXPECT_TRUE(fs.openFolder(game)->openFile("ROOTS.DAT", FileAccess::kRead)->stampSettable());
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(game.c_str(), 0777), 0);
  ASSERT_EQ(::chmod((game + "ROOTS.DAT").c_str(), 0666), 0);
  const std::string report = runInChild([&]() -> std::string {
    if (std::string failure = testing::dropPrivileges(); !failure.empty()) return failure;
    PosixFileSystem childFs;
    const std::unique_ptr<Folder> folder = childFs.openFolder(game);
    const std::unique_ptr<FolderFile> roots = folder->openFile("ROOTS.DAT", FileAccess::kReadWrite);
    const std::unique_ptr<FolderFile> own = folder->createFile("OWN.DAT", 0644);
    std::string result = std::string("root's ") + (roots->stampSettable() ? "yes" : "no") +
                         ", own " + (own->stampSettable() ? "yes" : "no");
    return result + ", setting root's " +
           std::to_string(codeOf([&] { roots->setStamp(roots->stamp()); }));
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "root's no, own yes, setting root's 75");
}

// Whether another program holds a file open is told of the regular file a
// link in the folder leads to, which a restore may write through; a link to
// anything else is not opened at all.
TEST_F(PosixDirectoryTest, AFolderProbesTheFileALinkLeadsTo) {
  writeFile(old + "HELD.DAT", text("held"));
  symlinkTo("../old/HELD.DAT", game + "SLUSER.DAT");
  symlinkTo("/dev/null", game + "SLSHIP.DAT");
  symlinkTo("nowhere.dat", game + "SLPLAN.DAT");
  ASSERT_EQ(::mkfifo((old + "PIPE").c_str(), 0600), 0);
  symlinkTo("../old/PIPE", game + "SLPORT.DAT");
  const std::unique_ptr<Folder> folder = fs.openFolder(game);
  EXPECT_EQ(folder->fileUse("SLUSER.DAT"), FileUse::kFree);
  {
    const testing::HeldByAnotherProcess holder(old + "HELD.DAT",
                                               testing::HeldByAnotherProcess::Hold::kOpen);
    ASSERT_TRUE(holder.holding());
    EXPECT_EQ(folder->fileUse("SLUSER.DAT"), FileUse::kInUse);
  }
  for (const char* name : {"SLSHIP.DAT", "SLPLAN.DAT", "SLPORT.DAT"}) {
    EXPECT_EQ(folder->fileUse(name), FileUse::kFree) << name;
  }
  EXPECT_EQ(readFile(old + "HELD.DAT"), text("held"));
}

// A file of the 1.03 game that is only read keeps its access time, where the
// user owns it; one of another user's is read all the same.
TEST_F(PosixDirectoryTest, ReadingLeavesTheAccessTimeAsItWas) {
  writeFile(old + "SLDATA.DAT", text("data"));
  const std::string path = old + "SLDATA.DAT";
  const timespec longAgo[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), longAgo, 0), 0);
  Block bytes(4);
  fs.openForReading(old, "SLDATA.DAT")->readAt(0, bytes);
  fs.reopenForReading(old, "SLDATA.DAT")->readAt(0, bytes);
  EXPECT_EQ(bytes, text("data"));
  struct stat status;
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_atim.tv_sec, 1'600'000'000);
  if (::geteuid() != 0) return;
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(old.c_str(), 0755), 0);
  const std::string report = runInChild([&]() -> std::string {
    if (std::string failure = testing::dropPrivileges(); !failure.empty()) return failure;
    PosixFileSystem childFs;
    Block read(4);
    childFs.openForReading(old, "SLDATA.DAT")->readAt(0, read);
    return read == text("data") ? "read" : "not read";
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "read");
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
  const std::unique_ptr<Folder> folder = fs.openFolder(game);
  EXPECT_TRUE(folder->recreatable("aliens.dat"));
  for (const char* name : {"PRIVATE.DAT", "TWICE.DAT", "LINK.DAT", "FOLDER", "MISSING.DAT"}) {
    EXPECT_FALSE(folder->recreatable(name)) << name;
  }
  // Extended attributes, which a new file would not get: the file's own, or
  // an access list the folder gives every new file.
  if (::setxattr((game + "aliens.dat").c_str(), "user.kept", "1", 1, 0) == 0) {
    EXPECT_FALSE(folder->recreatable("aliens.dat")) << "an attribute of its own";
    ASSERT_EQ(::removexattr((game + "aliens.dat").c_str(), "user.kept"), 0);
    EXPECT_TRUE(folder->recreatable("aliens.dat"));
  }
  // The owner's, the group's and others' entries of an access list, as the
  // system keeps it: a version, then a tag, the permissions and an id each.
  const std::array<std::uint8_t, 28> defaults = {2,   0,   0, 0, 1,   0,   6,   0,   255, 255,
                                                 255, 255, 4, 0, 4,   0,   255, 255, 255, 255,
                                                 32,  0,   4, 0, 255, 255, 255, 255};
  if (::setxattr(game.c_str(), "system.posix_acl_default", defaults.data(), defaults.size(), 0) ==
      0) {
    EXPECT_FALSE(folder->recreatable("aliens.dat")) << "a default access list in the folder";
    ASSERT_EQ(::removexattr(game.c_str(), "system.posix_acl_default"), 0);
  }
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown((game + "aliens.dat").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(folder->recreatable("aliens.dat")) << "another user's";
    EXPECT_FALSE(folder->status("aliens.dat").ours);
  }
  ::umask(mask);
}

// A large file moved into a backup leaves an empty file of its spelling, so
// that the conversion writes the file under the name the directory gives it
// and a restore puts the old one back under that name.
TEST_F(PosixDirectoryTest, AFileMovedIntoABackupKeepsItsSpelling) {
  writeFile(game + "aliens.dat", text("old aliens"));
  const std::unique_ptr<Folder> directory = fs.openFolder(game);
  BackupFolder folder = BackupFolder::make(*directory, {2026, 12, 25, 9, 20, 53});
  ASSERT_TRUE(folder.moveIn("aliens.dat"));
  EXPECT_EQ(listDirectory(game), (std::vector<std::string>{"aliens.dat", folder.name()}));
  EXPECT_TRUE(readFile(game + "aliens.dat").empty());
  // The byte copy opens it by the game's name.
  fs.open(game, "ALIENS.DAT", OpenMode::kCreateMissing)->writeAt(0, text("new"));
  EXPECT_EQ(readFile(game + "aliens.dat"), text("new"));
  folder.moveOut("aliens.dat");
  folder.removeRest({});
  EXPECT_EQ(listDirectory(game), std::vector<std::string>{"aliens.dat"});
  EXPECT_EQ(readFile(game + "aliens.dat"), text("old aliens"));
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
    const std::unique_ptr<Folder> folder = childFs.openFolder(small);
    std::unique_ptr<Folder> made;
    std::string result;
    result += "first " + std::to_string(codeOf([&] { made = folder->makeFolder("A", 0755); }));
    result += ", second " + std::to_string(codeOf([&] { folder->makeFolder("B", 0755); }));
    // Onto another file system: rename cannot move it there.
    result += ", across " + std::to_string(codeOf([&] {
                childFs.openFolder(game)->rename("SLUSER.DAT", *made, "SLUSER.DAT");
              }));
    return result;
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "first 0, second 67, across 75");
  EXPECT_EQ(readFile(game + "SLUSER.DAT"), text("u"));
}

// What may not be written is told before anything is: a file whose bits
// refuse it to the user, a folder the user may not change, a read-only
// mount; a missing file passes, and root may write any file.
TEST_F(PosixDirectoryTest, TellsWhatMayNotBeWritten) {
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  writeFile(game + "SLSHIP.DAT", text("s"));
  ASSERT_EQ(::chmod((game + "SLSHIP.DAT").c_str(), 0444), 0);
  const std::string locked = base + "locked/";
  makeDirectory(locked);
  ASSERT_EQ(::chmod(locked.c_str(), 0555), 0);
  // Open to anyone but for its mount.
  const std::string readOnly = base + "ro/";
  makeDirectory(readOnly);
  writeFile(readOnly + "SLUSER.DAT", text("u"));
  ASSERT_EQ(::chmod(readOnly.c_str(), 0777), 0);
  ASSERT_EQ(::chmod((readOnly + "SLUSER.DAT").c_str(), 0666), 0);
  const auto checks = [&](PosixFileSystem& on) {
    const auto failure = [](const std::function<void()>& call) -> std::string {
      try {
        call();
      } catch (const RunError& e) {
        const std::string said = e.what();
        return said.substr(said.rfind(": ") + 2);
      }
      return "ok";
    };
    return failure([&] { on.checkWritable(game, "SLSHIP.DAT"); }) + ", " +
           failure([&] { on.openFolder(game)->checkWritable("SLSHIP.DAT"); }) + ", " +
           failure([&] { on.checkWritable(game, "MISSING.DAT"); }) + ", " +
           failure([&] { on.checkWritable(locked, ""); }) + ", " +
           failure([&] { on.openFolder(locked)->checkWritable(""); }) + ", " +
           failure([&] { on.checkWritable(readOnly, "SLUSER.DAT"); }) + ", " +
           failure([&] { on.openFolder(readOnly)->checkWritable(""); });
  };
  const std::string asRoot = runInChild([&]() -> std::string {
    if (::geteuid() != 0) return "skip: not root";
    if (std::string failure = testing::mountReadOnly(readOnly); !failure.empty()) return failure;
    PosixFileSystem childFs;
    return checks(childFs);
  });
  if (isSkip(asRoot)) GTEST_SKIP() << asRoot;
  EXPECT_EQ(
      asRoot,
      "ok, ok, ok, ok, ok, Read-only file system (error 75), Read-only file system (error 75)");
  const std::string asNobody = runInChild([&]() -> std::string {
    if (std::string failure = testing::mountReadOnly(readOnly); !failure.empty()) return failure;
    if (std::string failure = testing::dropPrivileges(); !failure.empty()) return failure;
    PosixFileSystem childFs;
    return checks(childFs);
  });
  if (isSkip(asNobody)) GTEST_SKIP() << asNobody;
  EXPECT_EQ(asNobody,
            "Permission denied (error 75), Permission denied (error 75), ok, "
            "Permission denied (error 75), Permission denied (error 75), "
            "Read-only file system (error 75), Read-only file system (error 75)");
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
    const std::unique_ptr<Folder> folder = childFs.openFolder(game);
    std::string result;
    result += "make " + std::to_string(codeOf([&] { folder->makeFolder("NEW", 0755); }));
    result += ", create " + std::to_string(codeOf([&] { folder->createFile("NEW.DAT", 0644); }));
    result += ", remove " + std::to_string(codeOf([&] { folder->removeFile("SLUSER.DAT"); }));
    result +=
        ", remove directory " + std::to_string(codeOf([&] { folder->removeFolder("empty"); }));
    result += ", rename " +
              std::to_string(codeOf([&] { folder->rename("SLUSER.DAT", *folder, "OTHER.DAT"); }));
    result +=
        ", open " +
        std::to_string(codeOf([&] { folder->openFile("SLUSER.DAT", FileAccess::kReadWrite); }));
    result += ", list " + std::to_string(codeOf([&] { childFs.openFolder(base + "hidden/"); }));
    result += ", identity " +
              std::to_string(codeOf([&] { childFs.directoryIdentity(base + "hidden/"); }));
    return result;
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report,
            "make 75, create 75, remove 75, remove directory 75, rename 75, open 75, list 75, "
            "identity 0");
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
  // Made by this file system, also through its folders: found by the names
  // that stand for them.
  ASSERT_NE(fs.open(game, "SLSHIP.DAT", OpenMode::kCreateMissing), nullptr);
  EXPECT_EQ(fs.lookUp(game, "slship.dat").name, "SLSHIP.DAT");
  const std::unique_ptr<Folder> folder = fs.openFolder(game);
  ASSERT_NE(folder->makeFolder("Sub", 0755), nullptr);
  EXPECT_EQ(fs.lookUp(game, "SUB").name, "Sub");
  folder->rename("SLSHIP.DAT", *folder, "SlShip.New");
  EXPECT_EQ(fs.lookUp(game, "SLSHIP.DAT").kind, EntryKind::kMissing);
  EXPECT_EQ(fs.lookUp(game, "SLSHIP.NEW").name, "SlShip.New");
  ASSERT_TRUE(folder->removeFile("sluser.dat"));
  EXPECT_EQ(fs.lookUp(game, "SLUSER.DAT").kind, EntryKind::kMissing);
  folder->createFile("Notes.Txt", 0644);
  EXPECT_EQ(fs.lookUp(game, "NOTES.TXT").name, "Notes.Txt");
  ASSERT_TRUE(folder->removeFile("Notes.Txt"));
  // A missing file opened for creation is made once, under the name given.
  ASSERT_NE(fs.open(game, "sluser.dat", OpenMode::kCreateMissing), nullptr);
  ASSERT_NE(fs.open(game, "SLUSER.DAT", OpenMode::kCreateMissing), nullptr);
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
