// The record files on the machine's own file system: name lookup, the codes
// of real failures, 2.05 files that are 1.03 files, the directory lock, and
// faults set up for real in child processes (a full tmpfs, an exhausted inode
// table, a file size limit, another user, a read-only mount, a running
// program). The record-file rules over it are in file_set_test.cpp.
#include "files/posix_file_system.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "encoding/ascii_case.h"
#include "files/file_set.h"
#include "real_files.h"
#include "support/existing_file_openers.h"
#include "support/run_error_code.h"

extern char** environ;

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
using testing::exists;
using testing::isSkip;
using testing::listDirectory;
using testing::makeDirectory;
using testing::patterned;
using testing::readFile;
using testing::runInChild;
using testing::text;
using testing::writeFile;

class PosixFileSystemTest : public ::testing::Test {
 protected:
  // The first bytes of the file that opening directory + name finds.
  std::string contentAt(const std::string& directory, const std::string& name) {
    std::unique_ptr<OpenFile> file = fs.open(directory, name, OpenMode::kCreateMissing);
    Block buffer(64);
    buffer.resize(file->readAt(0, buffer));
    return std::string(buffer.begin(), buffer.end());
  }

  testing::TempDir dir;
  const std::string& base = dir.prefix();
  PosixFileSystem fs;
  FileSet files{fs};
};

TEST_F(PosixFileSystemTest, FindsTheSpellingGivenThenUpperCaseThenTheOneMatch) {
  // A lower-case game directory under an upper-cased absolute prefix.
  makeDirectory(base + "game");
  writeFile(base + "game/sldata.dat", text("lower"));
  EXPECT_EQ(contentAt(upperCased(base) + "GAME/", "SLDATA.DAT"), "lower");
  // Links are followed, in the prefix and as the file.
  ASSERT_EQ(::symlink("game", (base + "link").c_str()), 0);
  ASSERT_EQ(::symlink("sldata.dat", (base + "game/shipfile.dat").c_str()), 0);
  EXPECT_EQ(contentAt(base + "LINK/", "SHIPFILE.DAT"), "lower");

  // Entries of one directory, each file holding its own name; or, for
  // directories, a "FILE.DAT" that does.
  struct Case {
    std::vector<std::string> entries;
    bool directories;
    std::string given;
    std::string found;   // empty: ambiguous
    std::string reason;  // for an ambiguous name
  };
  const std::vector<std::string> three = {"sldata.dat", "Sldata.dat", "SLDATA.DAT"};
  const std::vector<std::string> spellings = {"new", "New", "NEW"};
  const std::vector<Case> cases = {
      // The spelling given wins, whichever it is.
      {three, false, "SLDATA.DAT", "SLDATA.DAT", ""},
      {three, false, "sldata.dat", "sldata.dat", ""},
      {three, false, "Sldata.dat", "Sldata.dat", ""},
      {spellings, true, "new", "new", ""},
      {spellings, true, "New", "New", ""},
      {{"game", "Game"}, true, "game", "game", ""},
      // Else the one spelled upper-case, over every other spelling.
      {three, false, "sLdAtA.dAt", "SLDATA.DAT", ""},
      {spellings, true, "nEw", "NEW", ""},
      // Else the one entry that matches ignoring case.
      {{"sldata.dat"}, false, "SLDATA.DAT", "sldata.dat", ""},
      {{"Game", "other"}, true, "gAmE", "Game", ""},
      // Several, and none spelled as given or upper-case: ambiguous.
      {{"sldata.dat", "Sldata.dat"},
       false,
       "SLDATA.DAT",
       "",
       "ambiguous: matches Sldata.dat and sldata.dat"},
      {{"sldata.dat", "Sldata.dat", "sLdata.dat"},
       false,
       "sLDATA.DAT",
       "",
       "ambiguous: matches Sldata.dat, sLdata.dat and sldata.dat"},
      {{"game", "Game"}, true, "GAME", "", "ambiguous: matches Game and game"},
      {{"game", "Game"}, true, "gAmE", "", "ambiguous: matches Game and game"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string here = base + "case" + std::to_string(i) + "/";
    makeDirectory(here);
    // Made in reverse order, so that the directory's own order is no answer.
    for (auto entry = c.entries.rbegin(); entry != c.entries.rend(); ++entry) {
      if (c.directories) {
        makeDirectory(here + *entry);
        writeFile(here + *entry + "/FILE.DAT", text(*entry));
      } else {
        writeFile(here + *entry, text(*entry));
      }
    }
    const std::string directory = c.directories ? here + c.given + "/" : here;
    const std::string name = c.directories ? "FILE.DAT" : c.given;
    const std::vector<std::string> before = listDirectory(here);
    if (!c.found.empty()) {
      EXPECT_EQ(contentAt(directory, name), c.found) << c.given;
      continue;
    }
    const RunError error =
        testing::failureOf([&] { fs.open(directory, name, OpenMode::kCreateMissing); });
    EXPECT_EQ(error.code(), errorcode::kPathNotFound) << c.given;
    EXPECT_EQ(error.subject(), c.directories ? directory : here + name) << c.given;
    EXPECT_EQ(error.reason(), c.reason) << c.given;
    EXPECT_EQ(listDirectory(here), before) << c.given;  // nothing created
  }

  // Only ASCII letters fold: "é" and "É" are different names.
  makeDirectory(base + "accent");
  writeFile(base + "accent/caf\xc3\xa9.dat", text("accent"));
  EXPECT_EQ(contentAt(base + "ACCENT/", "CAF\xc3\x89.DAT"), "");
  EXPECT_EQ(listDirectory(base + "accent"),
            (std::vector<std::string>{"CAF\xc3\x89.DAT", "caf\xc3\xa9.dat"}));
}

TEST_F(PosixFileSystemTest, ExistingOnlyAndForReadingLeaveAMissingFileMissing) {
  makeDirectory(base + "game");
  writeFile(base + "game/sldata.dat", text("game"));
  ASSERT_EQ(::symlink("nowhere.dat", (base + "game/SHIPFILE.DAT").c_str()), 0);
  const std::vector<std::string> before = listDirectory(base + "game");
  for (const auto& [how, open] : testing::existingFileOpeners(fs)) {
    // Found by the rule of names, as when it is created if missing.
    const std::unique_ptr<OpenFile> found = open(base + "GAME/", "SLDATA.DAT");
    ASSERT_NE(found, nullptr) << how;
    Block buffer(4);
    EXPECT_EQ(found->readAt(0, buffer), 4u) << how;
    EXPECT_EQ(buffer, text("game")) << how;
    // Missing, and a link to a missing file: nothing, and nothing created.
    EXPECT_EQ(open(base + "GAME/", "GALABANK.DAT"), nullptr) << how;
    EXPECT_EQ(open(base + "game/", "SHIPFILE.DAT"), nullptr) << how;
    EXPECT_EQ(listDirectory(base + "game"), before) << how;
    // A missing directory and an unusable name are failures still.
    EXPECT_EQ(codeOf([&] { open(base + "MISSING/", "SLDATA.DAT"); }), 76) << how;
    EXPECT_EQ(codeOf([&] { open(base + "game/", std::string("SL\0DATA", 7)); }), 64) << how;
  }
  // Opened for reading, the file takes no write.
  const std::unique_ptr<OpenFile> reading = fs.openForReading(base + "game/", "SLDATA.DAT");
  EXPECT_EQ(testing::failureOf([&] { reading->writeAt(0, text("x")); }).reason(),
            "opened without write access");
  EXPECT_EQ(readFile(base + "game/sldata.dat"), text("game"));
  // Opened again for reading, it is the same file, taking no write either.
  const std::unique_ptr<OpenFile> again = fs.reopenForReading(base + "GAME/", "SLDATA.DAT");
  EXPECT_EQ(again->identity(), reading->identity());
  EXPECT_EQ(again->size(), 4u);
  EXPECT_EQ(codeOf([&] { again->writeAt(0, text("x")); }), 75);
  EXPECT_EQ(readFile(base + "game/sldata.dat"), text("game"));
}

TEST_F(PosixFileSystemTest, LooksUpAfreshWhatNoLongerOpensWhereItWasFound) {
  // Each open is made under the upper-cased prefix, found by lookup.
  const std::string prefix = upperCased(base) + "GAME/";
  makeDirectory(base + "game");
  writeFile(base + "game/sldata.dat", text("first"));
  EXPECT_EQ(contentAt(prefix, "SLDATA.DAT"), "first");

  // The directory found before is gone; another spelling of it is there.
  ASSERT_EQ(::rename((base + "game").c_str(), (base + "gone").c_str()), 0);
  makeDirectory(base + "Game");
  writeFile(base + "Game/SLDATA.DAT", text("second"));
  EXPECT_EQ(contentAt(prefix, "SLDATA.DAT"), "second");

  // The file found before is gone; the directory still holds another spelling.
  ASSERT_EQ(::rename((base + "Game/SLDATA.DAT").c_str(), (base + "Game/sldata.dat").c_str()), 0);
  EXPECT_EQ(contentAt(prefix, "SLDATA.DAT"), "second");

  // A missing file in the directory found before is created there.
  files.open(1, prefix, "SLUSER.DAT", 1426, GameDirectory::kTarget);
  files.close(1);
  EXPECT_EQ(listDirectory(base + "Game"), (std::vector<std::string>{"SLUSER.DAT", "sldata.dat"}));
  EXPECT_EQ(listDirectory(base + "gone"), std::vector<std::string>{"sldata.dat"});
}

TEST_F(PosixFileSystemTest, CreatesAMissingFileWithTheNameAsGiven) {
  makeDirectory(base + "game");
  writeFile(base + "game/other.dat", text("x"));
  files.open(1, upperCased(base) + "GAME/", "SLUSER.DAT", 1426, GameDirectory::kTarget);
  files.close(1);
  EXPECT_EQ(listDirectory(base + "game"), (std::vector<std::string>{"SLUSER.DAT", "other.dat"}));
  EXPECT_EQ(readFile(base + "game/SLUSER.DAT").size(), 0u);
}

TEST_F(PosixFileSystemTest, ResolvesRelativePrefixesFromTheCurrentDirectory) {
  struct BackToPrevious {
    std::filesystem::path previous = std::filesystem::current_path();
    ~BackToPrevious() { std::filesystem::current_path(previous); }
  } backToPrevious;
  std::filesystem::current_path(base);
  makeDirectory(base + "sub");
  writeFile(base + "sldata.dat", text("here"));
  writeFile(base + "sub/sldata.dat", text("below"));
  EXPECT_EQ(contentAt("", "SLDATA.DAT"), "here");
  EXPECT_EQ(contentAt("SUB/", "SLDATA.DAT"), "below");
  EXPECT_EQ(contentAt("./SUB//../SUB/", "SLDATA.DAT"), "below");
}

TEST_F(PosixFileSystemTest, TellsPathFailuresApartAndCreatesNothing) {
  makeDirectory(base + "subdir");
  writeFile(base + "file.dat", text("x"));
  const std::vector<std::string> before = listDirectory(base);
  std::string longPath;
  while (longPath.size() < PATH_MAX) longPath += "./";
  struct Case {
    std::string what;
    std::string directory;
    std::string name;
    int code;
  };
  const std::vector<Case> cases = {
      {"missing directory", base + "MISSING/", "SLDATA.DAT", 76},
      {"missing directory further down", base + "MISSING/DEEPER/", "SLDATA.DAT", 76},
      {"a file as a directory", base + "FILE.DAT/", "SLDATA.DAT", 76},
      {"over-long name", base, std::string(300, 'A'), 64},
      {"over-long directory", base + std::string(300, 'D') + "/", "SLDATA.DAT", 64},
      {"over-long path", base + longPath, "SLDATA.DAT", 64},
      {"NUL byte in the name", base, std::string("SL\0DATA.DAT", 11), 64},
      {"NUL byte in the directory", base + std::string("SUB\0DIR/", 8), "SLDATA.DAT", 64},
      {"empty name", base, "", 64},
      {"separator in the name", base, "SUBDIR/SLDATA.DAT", 64},
      {"a directory as the file", base, "SUBDIR", 75},
      {"the directory itself", base, ".", 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(codeOf([&] { fs.open(c.directory, c.name, OpenMode::kCreateMissing); }), c.code)
        << c.what;
  }
  EXPECT_EQ(listDirectory(base), before);
  EXPECT_TRUE(listDirectory(base + "subdir").empty());
}

TEST_F(PosixFileSystemTest, IdentityTellsTheSameFile) {
  writeFile(base + "travels.dat", text("t"));
  writeFile(base + "AVOIDS.DAT", text("a"));
  ASSERT_EQ(::link((base + "travels.dat").c_str(), (base + "LINKED.DAT").c_str()), 0);
  files.open(5, base, "TRAVELS.DAT", 132, GameDirectory::kSource);
  files.open(13, base, "travels.dat", 132, GameDirectory::kSource);
  files.open(6, base, "AVOIDS.DAT", 132, GameDirectory::kSource);
  files.open(7, base, "LINKED.DAT", 132, GameDirectory::kSource);
  EXPECT_EQ(files.identity(5), files.identity(13));
  EXPECT_EQ(files.identity(5), files.identity(7));
  EXPECT_NE(files.identity(5), files.identity(6));
}

TEST_F(PosixFileSystemTest, FileOfThe205GameThatIsA103FileIsRefused) {
  const std::string oldDir = base + "old/";
  const std::string newDir = base + "new/";
  makeDirectory(oldDir);
  makeDirectory(newDir);
  writeFile(oldDir + "SLDATA.DAT", patterned(126 * 3, 1));
  writeFile(oldDir + "FERRENGI.DAT", patterned(70 * 3, 2));
  // A hard-linked copy, a symbolic link, and a link to a 1.03 file that does
  // not exist yet.
  ASSERT_EQ(::link((oldDir + "FERRENGI.DAT").c_str(), (newDir + "FERRENGI.DAT").c_str()), 0);
  ASSERT_EQ(::symlink("../old/SLDATA.DAT", (newDir + "SLUSER.DAT").c_str()), 0);
  ASSERT_EQ(::symlink("../old/ALIENS.DAT", (newDir + "ALIENS.DAT").c_str()), 0);
  const std::vector<std::string> oldBefore = listDirectory(oldDir);

  files.open(1, oldDir, "SLDATA.DAT", 126, GameDirectory::kSource);
  files.open(4, oldDir, "FERRENGI.DAT", 70, GameDirectory::kSource);
  files.noteFile(oldDir, "ALIENS.DAT", GameDirectory::kSource);  // missing: nothing to hold
  files.noteFile(newDir, "ALIENS.DAT", GameDirectory::kTarget);  // dangling: the same
  for (const auto& [slot, name] : {std::pair{7, "FERRENGI.DAT"}, std::pair{8, "SLUSER.DAT"}}) {
    const RunError error =
        testing::failureOf([&] { files.open(slot, newDir, name, 76, GameDirectory::kTarget); });
    EXPECT_EQ(error.code(), errorcode::kFileFailure) << name;
    EXPECT_EQ(error.subject(), newDir + name) << name;
    EXPECT_EQ(error.reason(), "is a file of the 1.03 game") << name;
    EXPECT_FALSE(files.isOpen(slot)) << name;
  }
  // A 2.05 file of its own is no 1.03 file.
  files.open(9, newDir, "SLSHIP.DAT", 156, GameDirectory::kTarget);
  files.closeAll();
  EXPECT_EQ(readFile(oldDir + "SLDATA.DAT"), patterned(126 * 3, 1));
  EXPECT_EQ(readFile(oldDir + "FERRENGI.DAT"), patterned(70 * 3, 2));
  EXPECT_EQ(listDirectory(oldDir), oldBefore);
}

TEST_F(PosixFileSystemTest, DirectoryLockKeepsASecondConverterOut) {
  makeDirectory(base + "new");
  // Found by the rule of names, as the files in it are.
  std::unique_ptr<DirectoryLock> first = fs.lockDirectory(base + "NEW/");
  // Another open of the directory, in this process under any spelling of it
  // and in another process.
  PosixFileSystem second;
  for (const std::string& spelling : {base + "new/", base + "NEW/", base + "new"}) {
    const RunError error = testing::failureOf([&] { second.lockDirectory(spelling); });
    EXPECT_EQ(error.code(), errorcode::kSharingConflict) << spelling;
    EXPECT_EQ(error.subject(), spelling.back() == '/' ? spelling : spelling + "/") << spelling;
    EXPECT_EQ(error.reason(), "another converter is writing this directory") << spelling;
  }
  const std::string report = runInChild([&] {
    PosixFileSystem childFs;
    return std::to_string(codeOf([&] { childFs.lockDirectory(base + "new/"); }));
  });
  EXPECT_EQ(report, "70");
  // Given up with the object.
  first.reset();
  EXPECT_NE(second.lockDirectory(base + "new/"), nullptr);
  // A directory that is not there, or not a directory.
  writeFile(base + "FILE.DAT", text("x"));
  EXPECT_EQ(codeOf([&] { fs.lockDirectory(base + "MISSING/"); }), 76);
  EXPECT_EQ(codeOf([&] { fs.lockDirectory(base + "FILE.DAT/"); }), 76);
}

// Faults that need a child process: each child sets its fault up, runs the
// operations and reports one line per result.
class PosixFaultTest : public PosixFileSystemTest {};

TEST_F(PosixFaultTest, FullDiskFailsTheWriteAndKeepsEarlierRecords) {
  makeDirectory(base + "small");
  const std::string target = base + "small/";
  const std::string report = runInChild([&]() -> std::string {
    if (std::string failure = testing::mountPrivateTmpfs(target, "size=64k"); !failure.empty()) {
      return failure;
    }
    PosixFileSystem childFs;
    FileSet childFiles(childFs);
    childFiles.open(8, target, "SLUSER.DAT", 1426, GameDirectory::kTarget);
    // The records are stored as the collected ones reach the limit and at
    // the close: the store that finds the disk full fails, a write or the
    // close.
    Block written;
    int code = 0;
    for (std::int32_t record = 1; code == 0 && record < 1000; ++record) {
      const Block bytes = patterned(1426, record);
      code = codeOf([&] { childFiles.write(8, record, bytes); });
      written.insert(written.end(), bytes.begin(), bytes.end());
    }
    if (code == 0) code = codeOf([&] { childFiles.close(8); });
    childFiles.discardAll();
    std::string result = "code " + std::to_string(code) + "\n";
    // What the file holds: the records before the failing bytes, intact, up
    // to where the disk took no more.
    const Block stored = testing::readFile(target + "SLUSER.DAT");
    if (stored.size() < 1426) return result + "nothing was written";
    const bool intact =
        stored.size() < written.size() && std::equal(stored.begin(), stored.end(), written.begin());
    return result + (intact ? "earlier records intact" : "earlier records damaged");
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "code 61\nearlier records intact");
}

TEST_F(PosixFaultTest, ExhaustedInodeTableFailsTheCreateWith67) {
  makeDirectory(base + "small");
  const std::string target = base + "small/";
  const std::string report = runInChild([&]() -> std::string {
    // Room for the root directory and one file.
    if (std::string failure = testing::mountPrivateTmpfs(target, "nr_inodes=2"); !failure.empty()) {
      return failure;
    }
    PosixFileSystem childFs;
    FileSet childFiles(childFs);
    std::string result;
    result += "first " + std::to_string(codeOf([&] {
                childFiles.open(1, target, "A.DAT", 1, GameDirectory::kTarget);
              }));
    result += ", second " + std::to_string(codeOf([&] {
                childFiles.open(2, target, "B.DAT", 1, GameDirectory::kTarget);
              }));
    result += exists(target + "B.DAT") ? ", created" : ", not created";
    childFiles.closeAll();
    result += ", again " + std::to_string(codeOf([&] {
                childFiles.open(2, target, "A.DAT", 1, GameDirectory::kTarget);
              }));
    return result;
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "first 0, second 67, not created, again 0");
}

TEST_F(PosixFaultTest, FileSizeLimitFailsTheWriteWith61) {
  const std::string report = runInChild([&]() -> std::string {
    // The program ignores SIGXFSZ from its start (signals.h), so that the
    // write fails with its reason instead of ending the process.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "SKIP: cannot lower the file size limit";
    PosixFileSystem childFs;
    FileSet childFiles(childFs);
    // Each record stored at its close, where the limit fails the second.
    const auto writeAndClose = [&](std::int32_t record) {
      return std::to_string(codeOf([&] {
        childFiles.open(1, base, "SLPLAN.DAT", 600, GameDirectory::kTarget);
        childFiles.write(1, record, patterned(600, static_cast<std::uint32_t>(record)));
        childFiles.close(1);
      }));
    };
    std::string result;
    result += "record 1: " + writeAndClose(1);
    result += ", record 2: " + writeAndClose(2);
    childFiles.closeAll();
    childFiles.open(1, base, "SLPLAN.DAT", 600, GameDirectory::kTarget);
    Block first(600);
    childFiles.read(1, 1, first);
    result += first == patterned(600, 1) ? ", record 1 intact" : ", record 1 damaged";
    return result;
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "record 1: 0, record 2: 61, record 1 intact");
}

TEST_F(PosixFaultTest, RefusedAccessFallsBackAndFailsTheMissingOperationWith75) {
  // The user nobody may enter the directory but not write what root owns.
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  writeFile(base + "READONLY.DAT", text("old bytes"));
  ASSERT_EQ(::chmod((base + "READONLY.DAT").c_str(), 0444), 0);
  writeFile(base + "WRITEONLY.DAT", text("old bytes"));
  ASSERT_EQ(::chmod((base + "WRITEONLY.DAT").c_str(), 0222), 0);
  makeDirectory(base + "locked");
  ASSERT_EQ(::chmod((base + "locked").c_str(), 0555), 0);
  makeDirectory(base + "private");
  ASSERT_EQ(::chmod((base + "private").c_str(), 0700), 0);
  const std::string report = runInChild([&]() -> std::string {
    if (std::string failure = testing::dropPrivileges(); !failure.empty()) return failure;
    PosixFileSystem childFs;
    FileSet childFiles(childFs);
    Block record(9);
    std::string result;
    result += "read-only open " + std::to_string(codeOf([&] {
                childFiles.open(1, base, "READONLY.DAT", 9, GameDirectory::kSource);
              }));
    result += ", read " + std::to_string(codeOf([&] { childFiles.read(1, 1, record); }));
    result += record == text("old bytes") ? " (old bytes)" : " (wrong bytes)";
    result += ", write " + std::to_string(codeOf([&] { childFiles.write(1, 1, Block(9, 1)); }));
    result += "; write-only open " + std::to_string(codeOf([&] {
                childFiles.open(2, base, "WRITEONLY.DAT", 9, GameDirectory::kTarget);
              }));
    result +=
        ", write " + std::to_string(codeOf([&] { childFiles.write(2, 1, text("new bytes")); }));
    result += ", read " + std::to_string(codeOf([&] { childFiles.read(2, 1, record); }));
    result += "; create in a locked directory " + std::to_string(codeOf([&] {
                childFiles.open(3, base + "LOCKED/", "NEW.DAT", 9, GameDirectory::kTarget);
              }));
    result += "; open in a private directory " + std::to_string(codeOf([&] {
                childFiles.open(4, base + "PRIVATE/", "NEW.DAT", 9, GameDirectory::kTarget);
              }));
    childFiles.closeAll();
    return result;
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report,
            "read-only open 0, read 0 (old bytes), write 75; write-only open 0, write 0, read 75; "
            "create in a locked directory 75; open in a private directory 75");
  EXPECT_EQ(readFile(base + "READONLY.DAT"), text("old bytes"));
  EXPECT_EQ(readFile(base + "WRITEONLY.DAT"), text("new bytes"));
  EXPECT_TRUE(listDirectory(base + "locked").empty());
  EXPECT_TRUE(listDirectory(base + "private").empty());
}

TEST_F(PosixFaultTest, DirectoryTypedUnderAParentThatCannotBeListedIsFound) {
  // The user nobody may pass through "hidden" but not list it: only a name
  // spelled as it is on disk can be opened there.
  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  makeDirectory(base + "hidden");
  makeDirectory(base + "hidden/game");
  writeFile(base + "hidden/game/SLDATA.DAT", text("game"));
  ASSERT_EQ(::chmod((base + "hidden").c_str(), 0711), 0);
  const std::string report = runInChild([&]() -> std::string {
    if (std::string failure = testing::dropPrivileges(); !failure.empty()) return failure;
    PosixFileSystem childFs;
    std::string result;
    for (const char* spelling : {"game", "Game", "GAME"}) {
      const std::string directory = base + "hidden/" + spelling + "/";
      result += std::string(result.empty() ? "" : ", ") + spelling + " ";
      result += std::to_string(codeOf([&] {
        if (!childFs.open(directory, "sldata.dat", OpenMode::kExistingOnly)) result += "missing ";
      }));
    }
    return result;
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "game 0, Game 76, GAME 76");
}

TEST_F(PosixFaultTest, ReadOnlyMountOpensFilesReadOnly) {
  makeDirectory(base + "old");
  writeFile(base + "old/SLDATA.DAT", text("old bytes"));
  const std::string source = base + "old/";
  const std::string report = runInChild([&]() -> std::string {
    if (std::string failure = testing::mountReadOnly(source); !failure.empty()) return failure;
    PosixFileSystem childFs;
    FileSet childFiles(childFs);
    Block record(9);
    std::string result;
    result += "open " + std::to_string(codeOf([&] {
                childFiles.open(1, source, "SLDATA.DAT", 9, GameDirectory::kSource);
              }));
    result += ", read " + std::to_string(codeOf([&] { childFiles.read(1, 1, record); }));
    result += record == text("old bytes") ? " (old bytes)" : " (wrong bytes)";
    result += ", write " + std::to_string(codeOf([&] { childFiles.write(1, 1, Block(9, 1)); }));
    // A missing 1.03 file reads as an empty one; a 2.05 file cannot be made.
    result += ", missing " + std::to_string(codeOf([&] {
                childFiles.open(2, source, "SHIPFILE.DAT", 9, GameDirectory::kSource);
                childFiles.read(2, 1, record);
              }));
    result += record == Block(9, 0) ? " (zero bytes)" : " (other bytes)";
    result += ", create " + std::to_string(codeOf([&] {
                childFiles.open(3, source, "SLUSER.DAT", 9, GameDirectory::kTarget);
              }));
    childFiles.closeAll();
    return result;
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "open 0, read 0 (old bytes), write 75, missing 0 (zero bytes), create 75");
  EXPECT_EQ(listDirectory(source), std::vector<std::string>{"SLDATA.DAT"});
}

// A program started from a file: the file may not be opened for writing while
// the program runs.
class RunningProgram {
 public:
  explicit RunningProgram(const std::string& path) {
    char* argv[] = {const_cast<char*>(path.c_str()), const_cast<char*>("30"), nullptr};
    if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, environ) != 0) pid_ = -1;
    // Wait until the new program has replaced the spawning copy.
    const std::string exe = "/proc/" + std::to_string(pid_) + "/exe";
    for (int i = 0; pid_ > 0 && i < 500; ++i) {
      std::error_code ignored;
      if (std::filesystem::read_symlink(exe, ignored) == path) {
        running_ = true;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  ~RunningProgram() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  bool running() const { return running_; }

 private:
  pid_t pid_ = -1;
  bool running_ = false;
};

TEST_F(PosixFaultTest, RunningProgramIsASharingConflict) {
  const std::string program = base + "RUNNING.EXE";
  std::error_code error;
  std::filesystem::copy_file("/bin/sleep", program, error);
  if (error) GTEST_SKIP() << "no program to run: /bin/sleep: " << error.message();
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  const RunningProgram running(program);
  if (!running.running()) GTEST_SKIP() << "cannot start " << program;
  EXPECT_EQ(codeOf([&] { files.open(1, base, "running.exe", 1, GameDirectory::kTarget); }), 70);
  EXPECT_FALSE(files.isOpen(1));
  // Opening for reading asks for no write access, which the running program
  // would refuse.
  const std::unique_ptr<OpenFile> reading = fs.openForReading(base, "running.exe");
  ASSERT_NE(reading, nullptr);
  Block head(4);
  EXPECT_EQ(reading->readAt(0, head), 4u);
  EXPECT_EQ(head, text("\x7f"
                       "ELF"));
}

TEST_F(PosixFaultTest, LeaseHeldByAnotherProgramIsASharingConflict) {
  // Another program holds a read lease: opening for writing would have to
  // wait for it to give the lease up; the open reports 70 at once instead.
  writeFile(base + "SLDATA.DAT", text("old bytes"));
  const testing::HeldByAnotherProcess holder(base + "SLDATA.DAT",
                                             testing::HeldByAnotherProcess::Hold::kReadLease);
  if (!holder.holding()) GTEST_SKIP() << "the file system grants no lease here";
  EXPECT_EQ(codeOf([&] { files.open(1, base, "SLDATA.DAT", 1, GameDirectory::kTarget); }), 70);
}

}  // namespace
}  // namespace slconvert
