// The dry run's file system over the file system in memory: reads fall
// through to the files as they are, opened for reading only; writes stay in
// memory and are laid over the files' bytes; missing files are made in memory
// only; identities and path failures are the real ones.
#include "files/dry_run_file_system.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "files/byte_copy.h"
#include "files/file_set.h"
#include "support/memory_file_system.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::bytesAt;
using testing::codeOf;
using testing::failureOf;
using testing::MemoryFileSystem;
using testing::patterned;
using testing::putBytes;

// Reads length bytes at offset; the result is as long as the file holds.
Block readAt(OpenFile& file, std::uint64_t offset, std::size_t length) {
  Block buffer(length, 0xEE);
  buffer.resize(file.readAt(offset, buffer));
  return buffer;
}

// The bytes from offset on, at most length of them, as far as there are any.
Block bytesUpTo(const Block& bytes, std::size_t offset, std::size_t length) {
  if (offset >= bytes.size()) return {};
  return bytesAt(bytes, offset, std::min(length, bytes.size() - offset));
}

TEST(WrittenBytesTest, LaysTheWritesOverTheFilesOwnBytes) {
  // The file's own bytes, the writes made to it, and the reads checked
  // against a plain copy of the file with the writes made to it.
  struct Write {
    std::uint64_t offset;
    std::size_t length;
  };
  struct Case {
    const char* name;
    std::size_t ownLength;
    std::vector<Write> writes;
  };
  const std::vector<Case> cases = {
      {"nothing written", 300, {}},
      {"inside the file", 9000, {{126, 126}, {4000, 200}}},
      {"across pages", 10000, {{4090, 20}, {8190, 4}}},
      {"past the end, with a gap", 100, {{5000, 128}}},
      {"an empty file extended", 0, {{0, 70}, {8000, 76}}},
      {"over an earlier write", 500, {{10, 100}, {50, 10}, {0, 20}}},
      {"one large write", 50, {{7, 20000}}},
  };
  std::uint32_t seed = 1;
  for (const Case& c : cases) {
    const Block own = patterned(c.ownLength, seed++);
    Block file = own;  // the file as it would be with the writes made to it
    WrittenBytes written;
    for (const Write& w : c.writes) {
      const Block bytes = patterned(w.length, seed++);
      written.write(w.offset, bytes);
      if (file.size() < w.offset + w.length) file.resize(w.offset + w.length, 0);
      putBytes(file, w.offset, bytes);
    }
    // Reads of several sizes at offsets around the page and record edges.
    for (const std::size_t offset : {0, 1, 125, 4095, 4096, 4100, 8191, 9999, 30000}) {
      for (const std::size_t length : {1, 126, 4096, 12000}) {
        // The buffer as the file's own read leaves it.
        Block buffer(length, 0);
        const Block ownPart = bytesUpTo(own, offset, length);
        putBytes(buffer, 0, ownPart);
        buffer.resize(written.layOver(offset, buffer, ownPart.size()));
        EXPECT_EQ(buffer, bytesUpTo(file, offset, length))
            << c.name << ", offset " << offset << ", length " << length;
      }
    }
  }
}

TEST(WrittenBytesTest, KeepsNoBytesOfACopyButHowFarItReaches) {
  WrittenBytes written;
  written.write(0, Block(10, 1));
  written.writeUnkept(4096, 1 << 20);
  EXPECT_EQ(written.end(), 4096u + (1 << 20));
  // Bytes before the copy are read as written; the copy's own cannot be.
  Block buffer(10, 0);
  EXPECT_EQ(written.layOver(0, buffer, 0), 10u);
  EXPECT_EQ(buffer, Block(10, 1));
  Block across(200, 0);
  EXPECT_THROW(written.layOver(4000, across, 0), std::logic_error);
  EXPECT_THROW(written.layOver(4096 + 1000, buffer, 0), std::logic_error);
  // Nothing past the copy was written.
  EXPECT_EQ(written.layOver(4096 + (1 << 20), buffer, 0), 0u);
}

class DryRunFileSystemTest : public ::testing::Test {
 protected:
  DryRunFileSystemTest() {
    fs.addDirectory("OLD/");
    fs.addDirectory("NEW/");
    fs.putFile("OLD/SLDATA.DAT", sldata);
    fs.putFile("NEW/SLUSER.DAT", sluser);
  }

  const Block sldata = patterned(126 * 3, 1);
  const Block sluser = patterned(1426, 2);
  MemoryFileSystem fs;
  DryRunFileSystem dryRun{fs};
};

TEST_F(DryRunFileSystemTest, ReadsTheFilesAsTheyAreAndKeepsTheWritesInMemory) {
  const std::unique_ptr<OpenFile> user =
      dryRun.open("NEW/", "SLUSER.DAT", OpenMode::kCreateMissing);
  ASSERT_NE(user, nullptr);
  EXPECT_EQ(readAt(*user, 0, 1426), sluser);
  user->writeAt(100, Block(10, 0x11));
  user->writeAt(1426 * 2, Block(1426, 0x22));  // past the end, leaving a record of zero bytes
  user->flush();

  Block expected = sluser;
  std::fill_n(expected.begin() + 100, 10, 0x11);
  expected.resize(1426 * 2, 0);
  expected.insert(expected.end(), 1426, 0x22);
  EXPECT_EQ(readAt(*user, 0, 1426 * 4), expected);
  // Another open of the same file sees the writes; the file itself is as it was.
  const std::unique_ptr<OpenFile> again = dryRun.openForReading("NEW/", "SLUSER.DAT");
  EXPECT_EQ(readAt(*again, 0, 1426 * 4), expected);
  EXPECT_EQ(fs.file("NEW/SLUSER.DAT"), sluser);
  // The real files were only ever opened for reading.
  EXPECT_EQ(fs.openCount("NEW/SLUSER.DAT"), 0);
  EXPECT_EQ(fs.readOpenCount("NEW/SLUSER.DAT"), 2);
  EXPECT_TRUE(dryRun.filesMadeInMemory().empty());
}

TEST_F(DryRunFileSystemTest, AMissingFileIsMadeInMemoryOnly) {
  // Left missing when it need not be made.
  EXPECT_EQ(dryRun.open("NEW/", "SLPLAN.DAT", OpenMode::kExistingOnly), nullptr);
  EXPECT_EQ(dryRun.openForReading("NEW/", "SLPLAN.DAT"), nullptr);

  const std::unique_ptr<OpenFile> plan =
      dryRun.open("NEW/", "SLPLAN.DAT", OpenMode::kCreateMissing);
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ(readAt(*plan, 0, 10), Block());
  plan->writeAt(172, Block(172, 0x33));
  EXPECT_FALSE(fs.exists("NEW/SLPLAN.DAT"));
  EXPECT_EQ(dryRun.filesMadeInMemory(), std::vector<std::string>{"NEW/SLPLAN.DAT"});

  // From then on it exists, for every way of opening it, with what was written.
  const std::unique_ptr<OpenFile> existing =
      dryRun.open("NEW/", "SLPLAN.DAT", OpenMode::kExistingOnly);
  ASSERT_NE(existing, nullptr);
  Block expected(172, 0);
  expected.insert(expected.end(), 172, 0x33);
  EXPECT_EQ(readAt(*existing, 0, 1000), expected);
  EXPECT_EQ(existing->identity(), plan->identity());
  EXPECT_EQ(plan->identity().device, DryRunFileSystem::kInMemoryDevice);

  // Each file made in memory is a file of its own.
  const std::unique_ptr<OpenFile> other =
      dryRun.open("OLD/", "ALIENS.DAT", OpenMode::kCreateMissing);
  EXPECT_NE(other->identity(), plan->identity());
  EXPECT_EQ(dryRun.filesMadeInMemory(),
            (std::vector<std::string>{"NEW/SLPLAN.DAT", "OLD/ALIENS.DAT"}));
  EXPECT_FALSE(fs.exists("OLD/ALIENS.DAT"));
}

TEST_F(DryRunFileSystemTest, IdentitiesAreTheRealOnesSoA205FileThatIsA103FileIsRefused) {
  fs.linkFile("NEW/SLSHIP.DAT", "OLD/SLDATA.DAT");
  FileSet files(dryRun);
  files.open(1, "OLD/", "SLDATA.DAT", 126, GameDirectory::kSource);
  files.open(8, "NEW/", "SLUSER.DAT", 1426, GameDirectory::kTarget);
  const RunError refused =
      failureOf([&] { files.open(9, "NEW/", "SLSHIP.DAT", 156, GameDirectory::kTarget); });
  EXPECT_EQ(refused.code(), errorcode::kFileFailure);
  EXPECT_EQ(refused.subject(), "NEW/SLSHIP.DAT");
  EXPECT_EQ(refused.reason(), "is a file of the 1.03 game");

  // A missing 1.03 file is read as an empty one, made neither on disk nor in
  // memory.
  files.open(4, "OLD/", "FERRENGI.DAT", 70, GameDirectory::kSource);
  Block record(70, 0xEE);
  files.read(4, 1, record);
  EXPECT_EQ(record, Block(70, 0));
  files.closeAll();
  EXPECT_TRUE(dryRun.filesMadeInMemory().empty());
  EXPECT_FALSE(fs.exists("OLD/FERRENGI.DAT"));
}

TEST_F(DryRunFileSystemTest, PathFailuresAndTheLockAreTheRealOnes) {
  EXPECT_EQ(codeOf([&] { dryRun.open("MISSING/", "SLUSER.DAT", OpenMode::kCreateMissing); }),
            errorcode::kPathNotFound);
  EXPECT_TRUE(dryRun.filesMadeInMemory().empty());
  fs.setFaultRule([](MemoryFileSystem::Operation op, const std::string& path) {
    return op == MemoryFileSystem::Operation::kOpen && path == "OLD/SLDATA.DAT"
               ? errorcode::kBadFileName
               : 0;
  });
  EXPECT_EQ(codeOf([&] { dryRun.open("OLD/", "SLDATA.DAT", OpenMode::kCreateMissing); }),
            errorcode::kBadFileName);

  // The lock is the real one: held against a converter, and by one.
  {
    const std::unique_ptr<DirectoryLock> held = fs.lockDirectory("NEW/");
    EXPECT_EQ(codeOf([&] { dryRun.lockDirectory("NEW/"); }), errorcode::kSharingConflict);
  }
  const std::unique_ptr<DirectoryLock> lock = dryRun.lockDirectory("NEW/");
  EXPECT_TRUE(fs.isLocked("NEW/"));
}

TEST_F(DryRunFileSystemTest, AByteCopyReadsTheSourceThroughAndKeepsNothing) {
  const Block aliens = patterned(3 << 20, 3);  // three blocks of the copy
  fs.putFile("OLD/ALIENS.DAT", aliens);
  fs.putFile("NEW/ALIENS.DAT", patterned(100, 4));
  const auto before = fs.files();
  FileSet files(dryRun);
  copyFileBytes(files, 1, "OLD/", 2, "NEW/", "ALIENS.DAT");
  copyFileBytes(files, 1, "OLD/", 2, "NEW/", "SLCORP.DAT");  // missing: made in memory, empty
  EXPECT_EQ(fs.files(), before);
  // Counted as the real copy counts it.
  ASSERT_EQ(files.writtenFiles().size(), 1u);
  EXPECT_EQ(files.writtenFiles()[0].bytes, aliens.size());
  // The copy is not kept to be read back.
  const std::unique_ptr<OpenFile> copy = dryRun.openForReading("NEW/", "ALIENS.DAT");
  Block head(16);
  EXPECT_THROW(copy->readAt(0, head), std::logic_error);

  // Every block of the source is read: a fault reading its last one fails
  // the copy.
  int reads = 0;
  fs.setFaultRule([&reads](MemoryFileSystem::Operation op, const std::string& path) {
    if (op != MemoryFileSystem::Operation::kRead || path != "OLD/ALIENS.DAT") return 0;
    return ++reads == 3 ? 75 : 0;
  });
  DryRunFileSystem again(fs);
  FileSet failing(again);
  EXPECT_EQ(codeOf([&] { copyFileBytes(failing, 1, "OLD/", 2, "NEW/", "ALIENS.DAT"); }), 75);
  EXPECT_EQ(reads, 3);
  EXPECT_EQ(fs.files(), before);
}

TEST_F(DryRunFileSystemTest, ANewLengthStaysInMemory) {
  const std::unique_ptr<OpenFile> user =
      dryRun.open("NEW/", "SLUSER.DAT", OpenMode::kCreateMissing);
  EXPECT_EQ(user->size(), sluser.size());
  user->writeAt(1000, Block(10, 0x11));
  user->setSize(1005);  // the file's own bytes and a write cut off
  EXPECT_EQ(user->size(), 1005u);
  Block expected = bytesAt(sluser, 0, 1000);
  expected.insert(expected.end(), 5, 0x11);
  EXPECT_EQ(readAt(*user, 0, 2000), expected);
  user->setSize(1010);  // extended with zero bytes, not the old ones
  expected.insert(expected.end(), 5, 0);
  EXPECT_EQ(readAt(*user, 0, 2000), expected);
  user->writeAt(1400, Block(2, 0x22));
  EXPECT_EQ(user->size(), 1402u);
  Block tail(390, 0);  // neither the own bytes cut off nor anything else
  tail.insert(tail.end(), 2, 0x22);
  EXPECT_EQ(readAt(*user, 1010, 400), tail);
  EXPECT_EQ(fs.file("NEW/SLUSER.DAT"), sluser);
  const std::unique_ptr<OpenFile> reading = dryRun.openForReading("NEW/", "SLUSER.DAT");
  EXPECT_EQ(reading->size(), 1402u);
  EXPECT_EQ(codeOf([&] { reading->setSize(0); }), errorcode::kFileFailure);
}

TEST_F(DryRunFileSystemTest, LooksAtTheRealFilesAndThoseMadeInMemory) {
  fs.setFileUse("NEW/SLUSER.DAT", FileUse::kInUse);
  fs.linkSymbolic("NEW/ALIENS.DAT", "OLD/ALIENS.DAT");
  dryRun.open("NEW/", "SLPLAN.DAT", OpenMode::kCreateMissing)->writeAt(5, Block(3, 1));
  EXPECT_EQ(dryRun.fileUse("NEW/", "SLUSER.DAT"), FileUse::kInUse);
  EXPECT_EQ(dryRun.fileUse("NEW/", "SLPLAN.DAT"), FileUse::kFree);
  EXPECT_EQ(dryRun.lookUp("NEW/", "ALIENS.DAT").kind, EntryKind::kDanglingLink);
  const FoundEntry made = dryRun.lookUp("NEW/", "SLPLAN.DAT");
  EXPECT_EQ(made.kind, EntryKind::kExists);
  EXPECT_EQ(made.identity.device, DryRunFileSystem::kInMemoryDevice);
  EXPECT_EQ(made.size, 8u);
  EXPECT_EQ(dryRun.lookUp("NEW/", "SLUSER.DAT").size, fs.file("NEW/SLUSER.DAT").size());
  // A folder looks at the real entries only.
  EXPECT_EQ(dryRun.openFolder("NEW/")->list(),
            (std::vector<std::string>{"ALIENS.DAT", "SLUSER.DAT"}));
  EXPECT_EQ(dryRun.directoryIdentity("NEW/"), fs.directoryIdentity("NEW/"));
  EXPECT_EQ(codeOf([&] { dryRun.lookUp("MISSING/", "SLUSER.DAT"); }), errorcode::kPathNotFound);
}

TEST_F(DryRunFileSystemTest, RefusesWhatWouldChangeAnEntryOnDisk) {
  fs.addDirectory("NEW/backup/");
  const auto before = fs.files();
  const std::unique_ptr<Folder> folder = dryRun.openFolder("NEW/");
  EXPECT_THROW(folder->makeFolder("made", 0755), std::logic_error);
  EXPECT_THROW(folder->createFile("X.DAT", 0644), std::logic_error);
  EXPECT_THROW(folder->openFile("SLUSER.DAT", FileAccess::kReadWrite), std::logic_error);
  EXPECT_THROW(folder->removeFile("SLUSER.DAT"), std::logic_error);
  EXPECT_THROW(folder->removeFolder("backup"), std::logic_error);
  EXPECT_THROW(folder->rename("SLUSER.DAT", *folder, "X.DAT"), std::logic_error);
  // The folders in it are looked at alike.
  EXPECT_THROW(folder->openFolder("backup")->createFile("X.DAT", 0644), std::logic_error);
  EXPECT_THROW(dryRun.openOutput("NEW/", "REPORT.TSV", [](const OutputPlace&) {}),
               std::logic_error);
  folder->sync();  // nothing changed, nothing to make durable
  EXPECT_EQ(folder->openFile("SLUSER.DAT", FileAccess::kRead)->size(),
            fs.file("NEW/SLUSER.DAT").size());
  EXPECT_EQ(fs.files(), before);
  EXPECT_FALSE(fs.isDirectory("NEW/made/"));
}

TEST_F(DryRunFileSystemTest, AFileOpenedForReadingTakesNoWrite) {
  const std::unique_ptr<OpenFile> data = dryRun.openForReading("OLD/", "SLDATA.DAT");
  const RunError refused = failureOf([&] { data->writeAt(0, Block(1, 0)); });
  EXPECT_EQ(refused.code(), errorcode::kFileFailure);
  EXPECT_EQ(refused.reason(), "opened without write access");
  EXPECT_EQ(readAt(*data, 0, 126 * 3), sldata);
}

}  // namespace
}  // namespace slconvert
