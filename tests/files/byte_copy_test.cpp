// The byte copy on real files: the destination receives the source's bytes
// from its first byte on and is never shortened, whatever the block size.
#include "files/byte_copy.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "files/posix_file_system.h"
#include "real_files.h"
#include "support/open_slots.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
using testing::exists;
using testing::makeDirectory;
using testing::openSlots;
using testing::patterned;
using testing::readFile;
using testing::writeFile;

// Gives each test its own OLD/ and NEW/ directories under one temporary directory, and a FileSet
// working on real files.
class ByteCopyTest : public ::testing::Test {
 protected:
  ByteCopyTest() {
    makeDirectory(oldDir);
    makeDirectory(newDir);
  }

  // Members are built in this order: the two paths need dir, and files needs fs.
  testing::TempDir dir;
  const std::string oldDir = dir.prefix() + "OLD/";
  const std::string newDir = dir.prefix() + "NEW/";
  PosixFileSystem fs;
  FileSet files{fs};
};

TEST_F(ByteCopyTest, OverwritesTheStartOfALongerDestination) {
  const Block source = patterned(10, 1);
  const Block destination = patterned(50, 100);
  writeFile(oldDir + "ALIENS.DAT", source);
  writeFile(newDir + "ALIENS.DAT", destination);
  copyFileBytes(files, 1, oldDir, 2, newDir, "ALIENS.DAT");
  Block expected = source;
  // Bytes 0 to 9 come from the source and 10 to 49 stay from the old destination, so the length
  // remains 50.
  expected.insert(expected.end(), destination.begin() + 10, destination.end());
  EXPECT_EQ(readFile(newDir + "ALIENS.DAT"), expected);
  EXPECT_EQ(readFile(oldDir + "ALIENS.DAT"), source);
  EXPECT_EQ(openSlots(files), std::vector<int>{});
}

TEST_F(ByteCopyTest, CreatesAMissingDestinationOfTheSourceLength) {
  const Block source = patterned(10, 1);
  writeFile(oldDir + "SLCORP.DAT", source);
  copyFileBytes(files, 1, oldDir, 2, newDir, "SLCORP.DAT");
  EXPECT_EQ(readFile(newDir + "SLCORP.DAT"), source);
}

TEST_F(ByteCopyTest, MissingSourceCopiesNothingAndIsNotCreated) {
  const Block destination = patterned(5, 9);
  writeFile(newDir + "ALIENS.DAT", destination);
  copyFileBytes(files, 1, oldDir, 2, newDir, "ALIENS.DAT");
  EXPECT_FALSE(exists(oldDir + "ALIENS.DAT"));
  EXPECT_EQ(readFile(newDir + "ALIENS.DAT"), destination);
  // Neither file there: the 2.05 one is created empty, the 1.03 one not.
  copyFileBytes(files, 1, oldDir, 2, newDir, "SLCORP.DAT");
  EXPECT_FALSE(exists(oldDir + "SLCORP.DAT"));
  EXPECT_EQ(readFile(newDir + "SLCORP.DAT"), Block());
  EXPECT_EQ(openSlots(files), std::vector<int>{});
  EXPECT_TRUE(testing::listDirectory(oldDir).empty());
}

TEST_F(ByteCopyTest, CopiesThroughTheSlotsItIsGiven) {
  // Slot 1 is taken: a copy through it would fail with 55.
  writeFile(oldDir + "SLDATA.DAT", patterned(4, 2));
  files.open(1, oldDir, "SLDATA.DAT", 1, GameDirectory::kSource);
  const Block source = patterned(10, 1);
  writeFile(oldDir + "ALIENS.DAT", source);
  copyFileBytes(files, 12, oldDir, 13, newDir, "ALIENS.DAT");
  EXPECT_EQ(readFile(newDir + "ALIENS.DAT"), source);
  // The empty list covers slot 1 too, which the test itself opened: after the copy no slot is
  // open, not merely 12 and 13.
  EXPECT_EQ(openSlots(files), std::vector<int>{});
}

TEST_F(ByteCopyTest, CopiesManyBlocksExactly) {
  // Many whole blocks of the copy and a few bytes, over a longer destination.
  const Block source = patterned((3 << 20) + 7, 3);
  // The source is 3 MiB and 7 bytes, so the last 1048569 bytes of this 4 MiB file must still be
  // 0xEE afterwards.
  const Block destination(4 << 20, 0xEE);
  writeFile(oldDir + "ALIENS.DAT", source);
  writeFile(newDir + "ALIENS.DAT", destination);
  copyFileBytes(files, 1, oldDir, 2, newDir, "ALIENS.DAT");
  Block expected = source;
  expected.insert(expected.end(), destination.begin() + static_cast<std::ptrdiff_t>(source.size()),
                  destination.end());
  EXPECT_EQ(readFile(newDir + "ALIENS.DAT"), expected);
}

TEST_F(ByteCopyTest, CopyOntoTheSourceIsRefusedAndChangesNothing) {
  const Block content = patterned((1 << 20) + 500, 5);
  writeFile(oldDir + "SLCORP.DAT", content);
  // A hard link gives one file two names in different directories, so comparing paths could not
  // reveal that source and target are the same.
  ASSERT_EQ(::link((oldDir + "SLCORP.DAT").c_str(), (newDir + "SLCORP.DAT").c_str()), 0);
  // The same file: in the same directory, under other spellings of its
  // directory and name, and as a hard link in the 2.05 directory.
  for (const std::string& target : {oldDir, dir.prefix() + "old/", newDir}) {
    EXPECT_EQ(codeOf([&] { copyFileBytes(files, 1, oldDir, 2, target, "slcorp.dat"); }), 75)
        << target;
    EXPECT_FALSE(files.isOpen(2)) << target;
    // Slot 1 is not checked here; closing everything frees both slots for the next round.
    files.closeAll();
    // Reading the content back would show a target emptied or partly overwritten before the
    // refusal.
    EXPECT_EQ(readFile(oldDir + "SLCORP.DAT"), content) << target;
  }
  EXPECT_FALSE(exists(oldDir + "slcorp.dat"));
}

TEST_F(ByteCopyTest, FullDiskMidCopyFailsWith61AndKeepsWhatWasCopied) {
  const std::size_t sourceSize = 3 << 20;
  const Block source = patterned(sourceSize, 7);
  writeFile(oldDir + "ALIENS.DAT", source);
  // The child process does the mounting and copying and hands back one line of text, which the
  // parent compares as a whole.
  const std::string report = testing::runInChild([&]() -> std::string {
    // 1200k is 1228800 bytes, well under the 3145728 of the source, so space runs out partway
    // through the copy.
    if (std::string failure = testing::mountPrivateTmpfs(newDir, "size=1200k"); !failure.empty()) {
      return failure;
    }
    PosixFileSystem childFs;
    FileSet childFiles(childFs);
    const int code = codeOf([&] { copyFileBytes(childFiles, 1, oldDir, 2, newDir, "ALIENS.DAT"); });
    std::string result = "code " + std::to_string(code);
    // Slot state is read before discardAll, since the failed copy is expected to leave both slots
    // open for its caller to release.
    result += childFiles.isOpen(1) && childFiles.isOpen(2) ? ", slots open" : ", slots closed";
    childFiles.discardAll();
    const Block copied = readFile(newDir + "ALIENS.DAT");
    // A file empty or of full length is no partial copy; its size goes into the report, which then
    // fails the comparison.
    if (copied.empty() || copied.size() >= sourceSize) {
      return result + ", copied " + std::to_string(copied.size()) + " bytes";
    }
    // The check above keeps copied shorter than source, so this three-iterator comparison never
    // reads past the end of source.
    const bool same = std::equal(copied.begin(), copied.end(), source.begin());
    return result + (same ? ", copied bytes are the source's" : ", copied bytes differ");
  });
  if (testing::isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "code 61, slots open, copied bytes are the source's");
}

}  // namespace
}  // namespace slconvert
