// The Windows file system against real faults that need a file system of
// their own: a full disk, a directory without room for another file, a file
// and a directory that cannot be written. run_faults.sh sets each up in a
// mount namespace of its own, runs the fault's test there under Wine and
// names the directory in SLCONVERT_FAULT_DIRECTORY.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

#include "base/win32_message.h"
#include "files/file_set.h"
#include "files/windows_file_system.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"
#include "support/under_wine.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
using testing::failureOf;
using testing::patterned;

class WindowsFaults : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* directory = std::getenv("SLCONVERT_FAULT_DIRECTORY");
    if (directory == nullptr)
      FAIL() << "SLCONVERT_FAULT_DIRECTORY is not set: run by run_faults.sh";
    prefix = std::string(directory) + "\\";
  }

  WindowsFileSystem fs;
  FileSet files{fs};
  std::string prefix;
};

// A disk of 64 KiB.
TEST_F(WindowsFaults, FullDiskFailsTheWriteAndKeepsEarlierRecords) {
  files.open(8, prefix, "SLUSER.DAT", 1426, GameDirectory::kTarget);
  // The records are stored as the collected ones reach the limit and at the
  // close: the store that finds the disk full fails, a write or the close.
  Block written;
  int code = 0;
  for (std::int32_t record = 1; code == 0 && record < 1000; ++record) {
    const Block bytes = patterned(1426, static_cast<std::uint32_t>(record));
    code = codeOf([&] { files.write(8, record, bytes); });
    written.insert(written.end(), bytes.begin(), bytes.end());
  }
  if (code == 0) code = codeOf([&] { files.close(8); });
  files.discardAll();
  EXPECT_EQ(code, 61);
  // Read back in a new open: the records before the failing bytes intact,
  // up to where the disk took no more.
  const std::unique_ptr<OpenFile> file = fs.open(prefix, "SLUSER.DAT", OpenMode::kExistingOnly);
  ASSERT_NE(file, nullptr);
  const auto size = static_cast<std::size_t>(file->size());
  ASSERT_GE(size, 1426u) << "nothing was written";
  ASSERT_LT(size, written.size());
  Block stored(size);
  ASSERT_EQ(file->readAt(0, stored), size);
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), written.begin()));
}

// A file system with room for its root and three files.
TEST_F(WindowsFaults, NoRoomForAnotherFileFailsTheOpen) {
  const char* const names[] = {"SLCFIG.DAT", "SLUSER.DAT", "SLSHIP.DAT", "SLSECT.DAT"};
  for (int slot = 1; slot <= 3; ++slot) {
    EXPECT_EQ(
        codeOf([&] { files.open(slot, prefix, names[slot - 1], 128, GameDirectory::kTarget); }), 0)
        << names[slot - 1];
  }
  EXPECT_EQ(codeOf([&] { files.open(4, prefix, names[3], 128, GameDirectory::kTarget); }), 67);
  EXPECT_FALSE(files.isOpen(4));
  files.closeAll();
}

// A read-only mount of the directory, holding SLSECT.DAT with the bytes
// "read-only record".
TEST_F(WindowsFaults, AReadOnlyFileIsReadAndRefusesWrites) {
  // The open falls back to read-only access.
  files.open(10, prefix, "SLSECT.DAT", 16, GameDirectory::kTarget);
  Block record(16);
  files.read(10, 1, record);
  const std::string text = "read-only record";
  EXPECT_EQ(record, Block(text.begin(), text.end()));
  EXPECT_EQ(codeOf([&] { files.write(10, 2, record); }), 75);
  files.closeAll();
  // A missing file cannot be created there.
  EXPECT_EQ(codeOf([&] { files.open(11, prefix, "SLPORT.DAT", 120, GameDirectory::kTarget); }), 75);
  EXPECT_EQ(fs.open(prefix, "SLPORT.DAT", OpenMode::kExistingOnly), nullptr);
  // Told before anything is written: the file and the directory may not be
  // written (Wine says a read-only mount is access denied, Windows that the
  // medium is write protected), a missing file passes. Wine opens every
  // directory for reading alone and grants an open of one for adding files
  // on a read-only mount, so that there the directory may pass.
  const std::unique_ptr<Folder> folder = fs.openFolder(prefix);
  struct Check {
    const char* what;
    std::function<void()> check;
    bool directory;
  };
  const Check checks[] = {
      {"file", [&] { fs.checkWritable(prefix, "SLSECT.DAT"); }, false},
      {"directory", [&] { fs.checkWritable(prefix, ""); }, true},
      {"folder's file", [&] { folder->checkWritable("SLSECT.DAT"); }, false},
      {"folder", [&] { folder->checkWritable(""); }, true},
  };
  for (const Check& c : checks) {
    const int code = codeOf(c.check);
    if (c.directory && code == 0 && testing::underWine()) continue;
    const RunError refused = failureOf(c.check);
    EXPECT_EQ(refused.code(), 75) << c.what;
    EXPECT_TRUE(refused.reason() == win32Message(ERROR_ACCESS_DENIED) ||
                refused.reason() == win32Message(ERROR_WRITE_PROTECT))
        << c.what << ": " << refused.reason();
  }
  EXPECT_EQ(codeOf([&] { folder->checkWritable("SLPORT.DAT"); }), 0);
}

}  // namespace
}  // namespace slconvert
