// The Windows file system against real faults that need a file system of
// their own: a full disk, a directory without room for another file, a file
// and a directory that cannot be written. run_faults.sh sets each up in a
// mount namespace of its own, runs the fault's test there under Wine and
// names the directory in SLCONVERT_FAULT_DIRECTORY.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "files/file_set.h"
#include "files/windows_file_system.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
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
}

}  // namespace
}  // namespace slconvert
