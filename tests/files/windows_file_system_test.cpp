// The record files on Windows' own file system: opening, positioned reads
// and writes, the codes of real failures, file identity, other programs'
// share modes and byte-range locks, and the directory lock. Faults that need
// a file system of their own (a full disk, a full directory, a read-only
// file) are in windows_faults/.
#include "files/windows_file_system.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "base/run_error.h"
#include "files/file_set.h"
#include "support/existing_file_openers.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"
#include "support/under_wine.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
using testing::failureOf;
using testing::patterned;

// A fresh directory under the temporary directory, removed with everything in
// it at the end of the test.
class WindowsFileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    for (int n = 0;; ++n) {
      root = temporary /
             ("slconvert-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n));
      if (std::filesystem::create_directory(root)) break;
    }
    base = root.string() + "\\";
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  void writeFile(const std::string& path, const Block& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out) << path;
  }
  Block readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Block(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& path) { return std::filesystem::exists(widePath(path)); }

  // Opens path as another program does: with the access and share mode
  // given, the file created when missing.
  HANDLE holdFile(const std::string& path, DWORD access, DWORD share) {
    const HANDLE handle = CreateFileW(widePath(path).c_str(), access, share, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path << ": error " << GetLastError();
    return handle;
  }

  WindowsFileSystem fs;
  std::filesystem::path root;
  std::string base;  // root as a prefix ending in '\'
};

TEST_F(WindowsFileSystemTest, PathsPartAtTheBackslash) {
  EXPECT_EQ(fs.directorySeparator(), '\\');
}

TEST_F(WindowsFileSystemTest, CreatesAMissingFileAndReadsAndWritesAtOffsets) {
  const std::unique_ptr<OpenFile> file = fs.open(base, "SLSECT.DAT", OpenMode::kCreateMissing);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(exists(base + "SLSECT.DAT"));
  const Block second = patterned(128, 2);
  file->writeAt(128, second);  // the bytes skipped over read as zero
  file->flush();
  Block buffer(200, 0xEE);
  EXPECT_EQ(file->readAt(0, buffer), 200u);
  EXPECT_EQ(Block(buffer.begin(), buffer.begin() + 128), Block(128, 0));
  EXPECT_EQ(Block(buffer.begin() + 128, buffer.end()), Block(second.begin(), second.begin() + 72));
  // Where the file ends, only the bytes it holds; past it, none.
  EXPECT_EQ(file->readAt(200, buffer), 56u);
  EXPECT_EQ(file->readAt(256, buffer), 0u);
  EXPECT_EQ(file->readAt(std::uint64_t{1} << 40, buffer), 0u);
  // Writing inside the file changes only those bytes.
  file->writeAt(130, Block{1, 2, 3});
  Block expected(256, 0);
  std::copy(second.begin(), second.end(), expected.begin() + 128);
  expected[130] = 1;
  expected[131] = 2;
  expected[132] = 3;
  EXPECT_EQ(readFile(base + "SLSECT.DAT"), expected);
}

TEST_F(WindowsFileSystemTest, RecordsPastTheEndReadAsZeroBytes) {
  const Block data = patterned(200, 7);
  writeFile(base + "SLDATA.DAT", data);
  FileSet files(fs);
  files.open(1, base, "SLDATA.DAT", 126, GameDirectory::kSource);
  Block record(126);
  files.read(1, 2, record);
  Block expected(data.begin() + 126, data.end());
  expected.resize(126, 0);
  EXPECT_EQ(record, expected);
  files.read(1, 1000, record);
  EXPECT_EQ(record, Block(126, 0));
  files.closeAll();
}

TEST_F(WindowsFileSystemTest, ExistingOnlyAndForReadingLeaveAMissingFileMissing) {
  for (const auto& [how, open] : testing::existingFileOpeners(fs)) {
    EXPECT_EQ(open(base, "SLDATA.DAT"), nullptr) << how;
    EXPECT_FALSE(exists(base + "SLDATA.DAT")) << how;
    writeFile(base + "SLDATA.DAT", Block{9, 8});
    {
      const std::unique_ptr<OpenFile> found = open(base, "sldata.dat");
      ASSERT_NE(found, nullptr) << how;
      Block buffer(2);
      EXPECT_EQ(found->readAt(0, buffer), 2u) << how;
      EXPECT_EQ(buffer, (Block{9, 8})) << how;
    }
    std::filesystem::remove(root / "SLDATA.DAT");
    // A missing directory and an unusable name are failures still.
    EXPECT_EQ(codeOf([&] { open(base + "MISSING\\", "SLDATA.DAT"); }), 76) << how;
    EXPECT_EQ(codeOf([&] { open(base, "SL?DATA.DAT"); }), 64) << how;
    EXPECT_EQ(codeOf([&] { open("", "NUL"); }), 75) << how;  // a device is no disk file
  }
}

TEST_F(WindowsFileSystemTest, OpenedForReadingTheFileTakesNoWrite) {
  const std::string path = base + "SLDATA.DAT";
  writeFile(path, Block{1, 2, 3});
  {
    const std::unique_ptr<OpenFile> reading = fs.openForReading(base, "SLDATA.DAT");
    EXPECT_EQ(codeOf([&] { reading->writeAt(0, Block{9}); }), 75);
    reading->flush();  // nothing to store
  }
  EXPECT_EQ(readFile(path), (Block{1, 2, 3}));
  // No write access is asked for: a program that shares only reading, or a
  // file marked read-only, lets the file be read.
  const HANDLE held = holdFile(path, GENERIC_READ, FILE_SHARE_READ);
  EXPECT_EQ(codeOf([&] { fs.open(base, "SLDATA.DAT", OpenMode::kExistingOnly); }), 70);
  EXPECT_NE(fs.openForReading(base, "SLDATA.DAT"), nullptr);
  CloseHandle(held);
  const HANDLE exclusive = holdFile(path, GENERIC_READ, 0);
  EXPECT_EQ(codeOf([&] { fs.openForReading(base, "SLDATA.DAT"); }), 70);
  CloseHandle(exclusive);
  ASSERT_TRUE(SetFileAttributesW(widePath(path).c_str(), FILE_ATTRIBUTE_READONLY));
  const std::unique_ptr<OpenFile> readOnly = fs.openForReading(base, "SLDATA.DAT");
  ASSERT_NE(readOnly, nullptr);
  Block buffer(3);
  EXPECT_EQ(readOnly->readAt(0, buffer), 3u);
  SetFileAttributesW(widePath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFileSystemTest, RealFailuresHaveTheirCodes) {
  std::filesystem::create_directory(root / "GAME");
  struct Case {
    std::string directory;
    std::string name;
    int code;
  };
  const Case cases[] = {
      {base + "MISSING\\", "SLDATA.DAT", 76},
      {base + "MISSING\\DEEPER\\", "SLDATA.DAT", 76},
      {base + "GA?ME\\", "SLDATA.DAT", 64},
      {base + "GA*ME\\", "SLDATA.DAT", 64},
      {base + "GAME\\", "SLDATA?.DAT", 64},
      {base + "GAME\\", "A|B", 64},
      {base + "GAME\\", "", 64},
      {base, "GAME\\SLDATA.DAT", 64},  // a name holds no separator
      {base, std::string("SL\0DATA.DAT", 11), 64},
      {base + std::string(300, 'D') + "\\", "SLDATA.DAT", 64},  // longer than MAX_PATH
      {base, "GAME", 75},                                       // a directory
      {"", "NUL", 75},                                          // devices are no disk files
      {base + "GAME\\", "NUL", 75},
  };
  for (const Case& c : cases) {
    const RunError failure =
        failureOf([&] { fs.open(c.directory, c.name, OpenMode::kCreateMissing); });
    EXPECT_EQ(failure.code(), c.code) << c.directory << c.name << ": " << failure.what();
    EXPECT_EQ(failure.subject(), c.directory + c.name);
    EXPECT_FALSE(failure.reason().empty()) << c.directory << c.name;
  }
  // Nothing was created on the way.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "GAME"),
                          std::filesystem::directory_iterator()),
            0);
}

TEST_F(WindowsFileSystemTest, TheSameFileUnderAnySpellingHasOneIdentity) {
  std::filesystem::create_directory(root / "Game");
  writeFile(base + "Game\\SLDATA.DAT", Block{1});
  writeFile(base + "Game\\SLUSER.DAT", Block{2});
  const FileIdentity identity =
      fs.open(base + "Game\\", "SLDATA.DAT", OpenMode::kExistingOnly)->identity();
  for (const std::string& directory : {base + "GAME\\", base + "game/", base + "Game\\.\\"}) {
    const std::unique_ptr<OpenFile> same =
        fs.open(directory, "sldata.dat", OpenMode::kExistingOnly);
    ASSERT_NE(same, nullptr) << directory;
    EXPECT_EQ(same->identity(), identity) << directory;
  }
  EXPECT_NE(fs.open(base + "Game\\", "SLUSER.DAT", OpenMode::kExistingOnly)->identity(), identity);
  // So a 2.05 file that is a 1.03 file is refused.
  FileSet files(fs);
  files.open(1, base + "GAME\\", "SLDATA.DAT", 126, GameDirectory::kSource);
  const RunError refused = failureOf(
      [&] { files.open(8, base + "game\\", "SLDATA.DAT", 1426, GameDirectory::kTarget); });
  EXPECT_EQ(refused.code(), 75);
  EXPECT_EQ(refused.reason(), "is a file of the 1.03 game");
  files.closeAll();
}

TEST_F(WindowsFileSystemTest, AFileHeldWithoutWriteSharingIsASharingConflict) {
  struct Case {
    DWORD access;
    DWORD share;
    int code;
  };
  const Case cases[] = {
      {GENERIC_READ, 0, 70},
      {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 70},
      {GENERIC_READ, FILE_SHARE_READ, 70},  // the converter asks for write access
      {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0},
  };
  for (const Case& c : cases) {
    const std::string path = base + "SLUSER.DAT";
    const HANDLE held = holdFile(path, c.access, c.share);
    EXPECT_EQ(codeOf([&] { fs.open(base, "SLUSER.DAT", OpenMode::kCreateMissing); }), c.code)
        << "access " << c.access << " share " << c.share;
    CloseHandle(held);
  }
}

TEST_F(WindowsFileSystemTest, BytesAnotherHandleHasLockedAreASharingConflict) {
  const std::unique_ptr<OpenFile> file = fs.open(base, "SLUSER.DAT", OpenMode::kCreateMissing);
  file->writeAt(0, patterned(1426, 1));
  const HANDLE locker = holdFile(base + "SLUSER.DAT", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE);
  OVERLAPPED range{};
  ASSERT_TRUE(
      LockFileEx(locker, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 100, 0, &range));
  Block buffer(50);
  // Wine keeps byte-range locks from other lockers only, not from reads and
  // writes: there the locked bytes are read and written.
  for (const int code :
       {codeOf([&] { file->readAt(10, buffer); }), codeOf([&] { file->writeAt(10, buffer); })}) {
    if (testing::underWine()) {
      EXPECT_TRUE(code == 70 || code == 0) << code;
    } else {
      EXPECT_EQ(code, 70);
    }
  }
  EXPECT_EQ(codeOf([&] { file->writeAt(200, buffer); }), 0);  // outside the locked bytes
  UnlockFileEx(locker, 0, 100, 0, &range);
  EXPECT_EQ(codeOf([&] { file->readAt(10, buffer); }), 0);
  CloseHandle(locker);
}

TEST_F(WindowsFileSystemTest, OneHolderOfADirectorysLockAtATime) {
  std::filesystem::create_directory(root / "NEW");
  const std::string directory = base + "NEW\\";
  {
    const std::unique_ptr<DirectoryLock> lock = fs.lockDirectory(directory);
    const RunError refused = failureOf([&] { fs.lockDirectory(base + "new\\"); });
    EXPECT_EQ(refused.code(), 70);
    EXPECT_EQ(refused.reason(), kDirectoryLockedReason);
    // The holder still creates, writes and reads its files there, and other
    // programs may list the directory.
    const std::unique_ptr<OpenFile> file =
        fs.open(directory, "SLUSER.DAT", OpenMode::kCreateMissing);
    file->writeAt(0, Block{1, 2, 3});
    file->flush();
    EXPECT_EQ(readFile(directory + "SLUSER.DAT"), (Block{1, 2, 3}));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "NEW"),
                            std::filesystem::directory_iterator()),
              1);
  }
  // Given up with the lock object.
  EXPECT_NE(fs.lockDirectory(directory), nullptr);
  writeFile(base + "FILE", Block{1});
  EXPECT_EQ(codeOf([&] { fs.lockDirectory(base + "MISSING\\"); }), 76);
  // A file's name with a separator behind it is no usable name; without one
  // it names no directory.
  EXPECT_EQ(codeOf([&] { fs.lockDirectory(base + "FILE\\"); }), 64);
  EXPECT_EQ(codeOf([&] { fs.lockDirectory(base + "FILE"); }), 76);
}

TEST(WidePath, TakesUtf8AndOtherBytesAsLatin1) {
  EXPECT_EQ(widePath("C:\\SLNEXT\\SLUSER.DAT"), L"C:\\SLNEXT\\SLUSER.DAT");
  EXPECT_EQ(widePath("C:\\J\xC3\x89U\\"), L"C:\\J\u00C9U\\");  // UTF-8 É
  EXPECT_EQ(widePath("C:\\J\xC9U\\"), L"C:\\J\u00C9U\\");      // the ANSI byte of É
  EXPECT_EQ(widePath("\xF0\x9F\x98\x80"), L"\xD83D\xDE00");
}

}  // namespace
}  // namespace slconvert
