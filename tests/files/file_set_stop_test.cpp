// A stop of the run requested by a signal: the file set refuses every
// operation on the files from then on, as a failure with the stop's code,
// while what was written stays and the files can still be closed.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/stop_request.h"
#include "files/file_set.h"
#include "support/memory_file_system.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::codeOf;
using testing::failureOf;

class FileSetStopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clearStopRequest();
    fileSystem.addDirectory("old/");
    fileSystem.addDirectory("new/");
    fileSystem.putFile("old/A.DAT", std::vector<std::uint8_t>(8, 0xA1));
  }
  void TearDown() override { clearStopRequest(); }

  testing::MemoryFileSystem fileSystem;
  FileSet files{fileSystem};
};

TEST_F(FileSetStopTest, EveryFileOperationAfterTheRequestFailsWithTheStopsCode) {
  files.open(1, "old/", "A.DAT", 4, GameDirectory::kSource);
  files.open(2, "new/", "B.DAT", 4, GameDirectory::kTarget);
  std::vector<std::uint8_t> record(4, 0x5A);
  files.write(2, 1, record);
  ASSERT_TRUE(requestStop(143, "SIGTERM"));
  EXPECT_TRUE(stopRequested());

  std::vector<std::uint8_t> buffer(4);
  struct Case {
    const char* operation;
    std::function<void()> run;
  };
  const Case cases[] = {
      {"read", [&] { files.read(1, 1, buffer); }},
      {"write", [&] { files.write(2, 2, record); }},
      {"readBytes", [&] { files.readBytes(1, 0, buffer); }},
      {"writeBytes", [&] { files.writeBytes(2, 4, record); }},
      {"copyBytes", [&] { files.copyBytes(2, 8, record); }},
      {"open", [&] { files.open(3, "new/", "C.DAT", 4, GameDirectory::kTarget); }},
      {"openExisting", [&] { files.openExisting(3, "old/", "A.DAT", 4, GameDirectory::kSource); }},
      {"noteFile", [&] { files.noteFile("old/", "A.DAT", GameDirectory::kSource); }},
      {"lockDirectory", [&] { files.lockDirectory("new/"); }},
  };
  for (const Case& c : cases) {
    const RunError failure = failureOf(c.run);
    EXPECT_EQ(failure.code(), 143) << c.operation;
    EXPECT_EQ(diagnosticsLine(failure), "slconvert: stopped by SIGTERM (error 143)") << c.operation;
  }
  // Nothing was opened or written after the request; closing still works,
  // and what was written before it stays.
  EXPECT_FALSE(files.isOpen(3));
  EXPECT_FALSE(fileSystem.exists("new/C.DAT"));
  files.closeAll();
  EXPECT_EQ(fileSystem.openFiles(), 0);
  EXPECT_EQ(fileSystem.file("new/B.DAT"), record);
}

TEST_F(FileSetStopTest, TheFirstRequestIsTheOneThatCounts) {
  EXPECT_FALSE(stopRequested());
  EXPECT_EQ(codeOf([&] { files.open(1, "old/", "A.DAT", 4, GameDirectory::kSource); }), 0);
  EXPECT_TRUE(requestStop(130, "SIGINT"));
  EXPECT_FALSE(requestStop(143, "SIGTERM"));
  EXPECT_EQ(failureOf([] { throwIfStopRequested(); }).reason(), "stopped by SIGINT");
  std::vector<std::uint8_t> buffer(4);
  EXPECT_EQ(codeOf([&] { files.readBytes(1, 0, buffer); }), 130);
  clearStopRequest();
  EXPECT_FALSE(stopRequested());
  EXPECT_EQ(codeOf([&] { files.read(1, 1, buffer); }), 0);
}

}  // namespace
}  // namespace slconvert
