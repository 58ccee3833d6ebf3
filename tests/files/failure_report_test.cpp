// What the file layer's failures say besides their code: the path or slot
// that failed as the subject, and the system's reason apart from it.
#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <string>

#include "base/run_error.h"
#include "files/file_set.h"
#include "files/posix_file_system.h"
#include "real_files.h"
#include "support/memory_file_system.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::failureOf;

TEST(FailureReportTest, RealFileSystemNamesThePathAndTheSystemsReason) {
  testing::TempDir dir;
  const std::string& base = dir.prefix();
  // Made in lower case while the rows below ask for "GAME": the lookup must ignore case to find
  // this directory, and the failure's subject keeps the spelling asked for.
  testing::makeDirectory(base + "game");
  PosixFileSystem fs;
  const struct {
    std::string directory;
    // A std::string because a name may hold a NUL byte: the last row passes the length 11, without
    // which the literal would end after "SL".
    std::string name;
    int code;
    std::string subject;
    std::string reason;
  } cases[] = {
      // A missing directory is named itself, not the file below it.
      {base + "MISSING/", "SLDATA.DAT", 76, base + "MISSING/", std::strerror(ENOENT)},
      {base, "GAME", 75, base + "GAME", std::strerror(EISDIR)},
      {base + "GAME/", std::string("SL\0DATA.DAT", 11), 64,
       base + "GAME/SL" + std::string(1, '\0') + "DATA.DAT", "not a usable file name"},
  };
  for (const auto& c : cases) {
    // With kCreateMissing an absent file alone is no failure, so the first row can fail only on
    // its directory.
    const RunError error =
        failureOf([&] { fs.open(c.directory, c.name, OpenMode::kCreateMissing); });
    EXPECT_EQ(error.code(), c.code) << c.directory << c.name;
    EXPECT_EQ(error.subject(), c.subject) << c.directory << c.name;
    EXPECT_EQ(error.reason(), c.reason) << c.directory << c.name;
  }
}

TEST(FailureReportTest, FileSetNamesTheFileOrSlotThatFailed) {
  testing::MemoryFileSystem fs;
  fs.addDirectory("NEW/");
  FileSet files(fs);
  // Stays open in slot 10 through both failures below.
  files.open(10, "NEW/", "SLSECT.DAT", 128, GameDirectory::kTarget);

  // The subject is the file being asked for, not SLSECT.DAT, which holds the slot.
  const RunError inUse =
      failureOf([&] { files.open(10, "NEW/", "SLPORT.DAT", 120, GameDirectory::kTarget); });
  EXPECT_EQ(inUse.code(), errorcode::kSlotInUse);
  EXPECT_EQ(inUse.subject(), "NEW/SLPORT.DAT");
  EXPECT_EQ(inUse.reason(), "slot 10 is already in use");

  // As long as the slot's records, so only the number 0 is wrong; records count from 1.
  std::array<std::uint8_t, 128> record{};
  const RunError badRecord = failureOf([&] { files.read(10, 0, record); });
  EXPECT_EQ(badRecord.code(), errorcode::kBadRecordNumber);
  EXPECT_EQ(badRecord.subject(), "slot 10");
  EXPECT_EQ(badRecord.reason(), "record number 0 is below 1");
}

}  // namespace
}  // namespace slconvert
