// The record-file rules over a file system in memory; the real file system's
// faults are tested in posix_file_system_test.cpp.
#include "files/file_set.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/memory_file_system.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::codeOf;
using testing::MemoryFileSystem;
using Block = std::vector<std::uint8_t>;

class FileSetTest : public ::testing::Test {
 protected:
  MemoryFileSystem fs;
  FileSet files{fs};
};

TEST_F(FileSetTest, ReadsPastTheEndAsZeroBytes) {
  Block content(200);
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<std::uint8_t>(i + 1);
  fs.putFile("SLDATA.DAT", content);
  files.open(1, "", "SLDATA.DAT", 126, GameDirectory::kSource);
  Block record(126, 0xEE);
  files.read(1, 1, record);
  EXPECT_EQ(record, Block(content.begin(), content.begin() + 126));
  files.read(1, 2, record);
  Block expected(126, 0);
  for (std::size_t i = 126; i < content.size(); ++i) expected[i - 126] = content[i];
  EXPECT_EQ(record, expected);
  files.read(1, 3, record);
  EXPECT_EQ(record, Block(126, 0));
  files.read(1, 1000, record);
  EXPECT_EQ(record, Block(126, 0));
}

TEST_F(FileSetTest, WritingPastTheEndExtendsWithZeroBytes) {
  files.open(10, "", "SLSECT.DAT", 128, GameDirectory::kTarget);
  files.write(10, 2, Block(128, 0x55));
  const Block& file = fs.file("SLSECT.DAT");
  ASSERT_EQ(file.size(), 256u);
  EXPECT_EQ(Block(file.begin(), file.begin() + 128), Block(128, 0));
  files.write(10, 1, Block(128, 0x11));
  EXPECT_EQ(fs.file("SLSECT.DAT").size(), 256u);  // never shortened
  EXPECT_EQ(fs.file("SLSECT.DAT")[128], 0x55);
}

TEST_F(FileSetTest, RaisesTheCodesOfItsOwnRules) {
  files.open(1, "", "A.DAT", 4, GameDirectory::kTarget);
  EXPECT_EQ(codeOf([&] { files.open(1, "", "B.DAT", 4, GameDirectory::kTarget); }), 55);
  Block record(4);
  EXPECT_EQ(codeOf([&] { files.read(1, 0, record); }), 63);
  EXPECT_EQ(codeOf([&] { files.write(1, -5, record); }), 63);
  EXPECT_EQ(codeOf([&] { files.open(2, "NOWHERE/", "A.DAT", 4, GameDirectory::kTarget); }), 76);
  EXPECT_FALSE(files.isOpen(2));
  EXPECT_TRUE(files.isOpen(1));  // a failure closes no slot
}

TEST_F(FileSetTest, CloseReportsAFailureToStoreWhatWasWritten) {
  fs.setFaultRule([](MemoryFileSystem::Operation op, const std::string&) {
    return op == MemoryFileSystem::Operation::kFlush ? 61 : 0;
  });
  files.open(1, "", "A.DAT", 4, GameDirectory::kTarget);
  files.open(2, "", "B.DAT", 4, GameDirectory::kTarget);
  files.close(2);  // nothing written: nothing to store
  files.write(1, 1, Block(4, 1));
  EXPECT_EQ(codeOf([&] { files.closeAll(); }), 61);
  EXPECT_FALSE(files.isOpen(1));
}

}  // namespace
}  // namespace slconvert
