// The record-file rules, run once over each file system: the one in memory
// that the phase tests use, a dry run over it, and the machine's own in a
// scratch directory.
// Faults only one of them can make are tested on it alone: injected ones
// here, real ones in posix_file_system_test.cpp.
#include "files/file_set.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "files/dry_run_file_system.h"
#include "files/posix_file_system.h"
#include "real_files.h"
#include "support/forwarding_file_system.h"
#include "support/memory_file_system.h"
#include "support/open_slots.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
using testing::MemoryFileSystem;
using testing::patterned;

// The file system in memory, whose directories exist once declared.
class InMemory {
 public:
  FileSystem& fileSystem() { return fs_; }
  // The prefix of the directory every test works in.
  std::string root() const { return ""; }
  // Makes a directory in the root and returns its prefix.
  std::string makeDirectory(const std::string& name) {
    fs_.addDirectory(name + "/");
    return name + "/";
  }
  // The prefix of a directory in the root that does not exist.
  std::string missingDirectory(const std::string& name) const { return name + "/"; }
  void putFile(const std::string& path, const Block& bytes) { fs_.putFile(path, bytes); }
  // Makes path a second name of the file at existing.
  void linkFile(const std::string& path, const std::string& existing) {
    fs_.linkFile(path, existing);
  }
  Block file(const std::string& path) const { return fs_.file(path); }
  bool exists(const std::string& path) const { return fs_.exists(path); }
  // How many files the file system holds open.
  int openFiles() const { return fs_.openFiles(); }

 private:
  MemoryFileSystem fs_;
};

// A dry run over the file system in memory: every file as the dry run sees
// it, the writes laid over the files in memory, which stay as they were.
class DryRunInMemory : public InMemory {
 public:
  FileSystem& fileSystem() { return dryRun_; }
  Block file(const std::string& path) {
    const std::unique_ptr<OpenFile> file = dryRun_.openForReading("", path);
    if (!file) throw std::out_of_range("no file " + path);
    Block bytes;
    Block chunk(4096);
    for (std::size_t got = 0; (got = file->readAt(bytes.size(), chunk)) > 0;) {
      bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    }
    return bytes;
  }
  bool exists(const std::string& path) { return dryRun_.openForReading("", path) != nullptr; }

 private:
  DryRunFileSystem dryRun_{InMemory::fileSystem()};
};

// The machine's own file system, in a scratch directory that goes with the
// test; what it holds open is counted in the process's descriptors.
class OnDisk {
 public:
  OnDisk() : descriptorsBefore_(openDescriptors()) {}

  FileSystem& fileSystem() { return fs_; }
  std::string root() const { return dir_.prefix(); }
  std::string makeDirectory(const std::string& name) {
    testing::makeDirectory(dir_.prefix() + name);
    return dir_.prefix() + name + "/";
  }
  std::string missingDirectory(const std::string& name) const { return dir_.prefix() + name + "/"; }
  void putFile(const std::string& path, const Block& bytes) { testing::writeFile(path, bytes); }
  void linkFile(const std::string& path, const std::string& existing) {
    ASSERT_EQ(::link(existing.c_str(), path.c_str()), 0) << path;
  }
  Block file(const std::string& path) const { return testing::readFile(path); }
  bool exists(const std::string& path) const { return testing::exists(path); }
  // Descriptors the process holds beyond those it held when this was made.
  int openFiles() const { return openDescriptors() - descriptorsBefore_; }

 private:
  static int openDescriptors() {
    // The listing's own descriptor is counted every time alike.
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return static_cast<int>(std::distance(begin(fds), end(fds)));
  }

  testing::TempDir dir_;
  PosixFileSystem fs_;
  int descriptorsBefore_;
};

template <typename Disk>
class FileSetTest : public ::testing::Test {
 protected:
  Disk disk;
  FileSet files{disk.fileSystem()};
  const std::string root = disk.root();
};

struct FileSystemName {
  template <typename Disk>
  static std::string GetName(int) {
    if (std::is_same_v<Disk, InMemory>) return "InMemory";
    if (std::is_same_v<Disk, DryRunInMemory>) return "DryRunInMemory";
    return "OnDisk";
  }
};

using FileSystems = ::testing::Types<InMemory, DryRunInMemory, OnDisk>;
TYPED_TEST_SUITE(FileSetTest, FileSystems, FileSystemName);

TYPED_TEST(FileSetTest, ReadsPastTheEndAsZeroBytes) {
  const Block content = patterned(200, 1);
  this->disk.putFile(this->root + "SLDATA.DAT", content);
  FileSet& files = this->files;
  files.open(1, this->root, "SLDATA.DAT", 126, GameDirectory::kSource);
  Block record(126, 0xEE);
  files.read(1, 1, record);
  EXPECT_EQ(record, testing::bytesAt(content, 0, 126));
  // The buffer holds record 1 now; what the file lacks of record 2 must
  // replace it with zero bytes.
  files.read(1, 2, record);
  Block expected = testing::bytesAt(content, 126, 74);
  expected.resize(126, 0);
  EXPECT_EQ(record, expected);
  for (const std::int32_t past : {3, 1000, std::numeric_limits<std::int32_t>::max()}) {
    record.assign(126, 0xEE);
    files.read(1, past, record);
    EXPECT_EQ(record, Block(126, 0)) << "record " << past;
  }

  // A 2.05 file that did not exist is created empty, a 1.03 file is not
  // created but stands as an empty one: every record of either reads as zero
  // bytes.
  files.open(2, this->root, "EMPTY.DAT", 126, GameDirectory::kTarget);
  files.open(3, this->root, "MISSING.DAT", 126, GameDirectory::kSource);
  for (const int slot : {2, 3}) {
    for (const std::int32_t any : {1, 1000}) {
      record.assign(126, 0xEE);
      files.read(slot, any, record);
      EXPECT_EQ(record, Block(126, 0)) << "slot " << slot << ", record " << any;
    }
  }
  EXPECT_EQ(this->disk.file(this->root + "EMPTY.DAT"), Block());
  EXPECT_FALSE(this->disk.exists(this->root + "MISSING.DAT"));
  EXPECT_EQ(this->disk.file(this->root + "SLDATA.DAT"), content);  // reading writes nothing
}

TYPED_TEST(FileSetTest, A103FileIsOnlyReadAndAMissingOneIsNeverCreated) {
  FileSet& files = this->files;
  const std::string& root = this->root;
  const Block content = patterned(126, 4);
  this->disk.putFile(root + "SLDATA.DAT", content);
  files.open(1, root, "SLDATA.DAT", 126, GameDirectory::kSource);
  EXPECT_EQ(testing::failureOf([&] { files.write(1, 1, Block(126, 1)); }).reason(),
            "opened without write access");
  // Missing: an empty file in the slot, opened and read again and again.
  for (int pass = 0; pass < 3; ++pass) {
    files.open(13, root, "TRAVELS.DAT", 132, GameDirectory::kSource);
    EXPECT_TRUE(files.isOpen(13));
    EXPECT_EQ(files.identity(13), FileIdentity{});
    EXPECT_EQ(codeOf([&] { files.write(13, 3, Block(132, 1)); }), 75);
    files.close(13);
  }
  // Where it must exist, a missing file leaves the slot free.
  EXPECT_FALSE(files.openExisting(2, root, "SHIPFILE.DAT", 115, GameDirectory::kSource));
  EXPECT_FALSE(files.isOpen(2));
  files.closeAll();
  EXPECT_FALSE(this->disk.exists(root + "TRAVELS.DAT"));
  EXPECT_FALSE(this->disk.exists(root + "SHIPFILE.DAT"));
  EXPECT_EQ(this->disk.file(root + "SLDATA.DAT"), content);
  EXPECT_EQ(this->disk.openFiles(), 0);
}

TYPED_TEST(FileSetTest, TwoNamesOfOne205FileAreRefusedAndOfA103FileRead) {
  FileSet& files = this->files;
  const std::string& root = this->root;
  this->disk.putFile(root + "SLUSER.DAT", Block(4, 1));
  this->disk.linkFile(root + "SLSHIP.DAT", root + "SLUSER.DAT");
  this->disk.putFile(root + "TRAVELS.DAT", Block(4, 2));
  this->disk.linkFile(root + "AVOIDS.DAT", root + "TRAVELS.DAT");
  files.open(8, root, "SLUSER.DAT", 1426, GameDirectory::kTarget);
  files.open(13, root, "SLUSER.DAT", 1426, GameDirectory::kTarget);  // the same name again
  const RunError refused =
      testing::failureOf([&] { files.open(9, root, "SLSHIP.DAT", 156, GameDirectory::kTarget); });
  EXPECT_EQ(refused.code(), errorcode::kFileFailure);
  EXPECT_EQ(refused.subject(), "");
  EXPECT_EQ(refused.reason(), root + "SLUSER.DAT and " + root + "SLSHIP.DAT are the same file");
  EXPECT_FALSE(files.isOpen(9));
  // Only read, one file may stand for two 1.03 files.
  files.open(5, root, "TRAVELS.DAT", 132, GameDirectory::kSource);
  files.open(6, root, "AVOIDS.DAT", 132, GameDirectory::kSource);
  EXPECT_EQ(files.identity(5), files.identity(6));
  files.closeAll();
  EXPECT_EQ(this->disk.file(root + "SLUSER.DAT"), Block(4, 1));
}

TYPED_TEST(FileSetTest, WritesPastTheEndExtendWithZeroBytesAndNothingIsShortened) {
  const std::string path = this->root + "SLSECT.DAT";
  FileSet& files = this->files;
  files.open(10, this->root, "SLSECT.DAT", 128, GameDirectory::kTarget);
  files.write(10, 2, Block(128, 0x55));
  files.close(10);
  Block expected(128, 0);
  expected.insert(expected.end(), 128, 0x55);
  EXPECT_EQ(this->disk.file(path), expected);

  // Overwriting the first record changes only its bytes, in a later open too.
  files.open(10, this->root, "SLSECT.DAT", 128, GameDirectory::kTarget);
  files.write(10, 1, Block(128, 0x11));
  files.close(10);
  std::fill(expected.begin(), expected.begin() + 128, 0x11);
  EXPECT_EQ(this->disk.file(path), expected);
}

TYPED_TEST(FileSetTest, RaisesTheCodesOfItsOwnRules) {
  FileSet& files = this->files;
  files.open(1, this->root, "A.DAT", 4, GameDirectory::kTarget);
  files.write(1, 1, Block(4, 1));
  EXPECT_EQ(codeOf([&] { files.open(1, this->root, "B.DAT", 4, GameDirectory::kTarget); }), 55);
  EXPECT_FALSE(this->disk.exists(this->root + "B.DAT")) << "a slot in use opens nothing";
  Block record(4, 0xEE);
  for (const std::int32_t bad : {0, -1, -5, std::numeric_limits<std::int32_t>::min()}) {
    EXPECT_EQ(codeOf([&] { files.read(1, bad, record); }), 63) << "read of record " << bad;
    EXPECT_EQ(codeOf([&] { files.write(1, bad, record); }), 63) << "write of record " << bad;
  }
  EXPECT_EQ(record, Block(4, 0xEE));
  const std::string nowhere = this->disk.missingDirectory("NOWHERE");
  EXPECT_EQ(codeOf([&] { files.open(2, nowhere, "A.DAT", 4, GameDirectory::kTarget); }), 76);
  EXPECT_EQ(testing::openSlots(files), std::vector<int>{1});  // a failure closes no slot
  files.close(1);
  EXPECT_EQ(this->disk.file(this->root + "A.DAT"), Block(4, 1));
}

TYPED_TEST(FileSetTest, IdentityTellsTheSameFile) {
  FileSet& files = this->files;
  this->disk.putFile(this->root + "TRAVELS.DAT", Block(1, 1));
  this->disk.putFile(this->root + "AVOIDS.DAT", Block(1, 2));
  files.open(5, this->root, "TRAVELS.DAT", 132, GameDirectory::kSource);
  files.open(13, this->root, "TRAVELS.DAT", 132, GameDirectory::kSource);
  files.open(6, this->root, "AVOIDS.DAT", 132, GameDirectory::kSource);
  EXPECT_EQ(files.identity(5), files.identity(13));
  EXPECT_NE(files.identity(5), files.identity(6));
}

TYPED_TEST(FileSetTest, TalliesTheRecordsAndBytesWrittenToEachFile) {
  FileSet& files = this->files;
  const std::string& root = this->root;
  this->disk.putFile(root + "ALIENS.DAT", patterned(10, 3));
  files.open(10, root, "SLSECT.DAT", 128, GameDirectory::kTarget);
  files.open(1, root, "ALIENS.DAT", 1, GameDirectory::kSource);
  files.open(2, root, "COPY.DAT", 1, GameDirectory::kTarget);
  files.write(10, 2, Block(128, 1));
  Block bytes(10);
  files.readBytes(1, 0, bytes);
  files.writeBytes(2, 0, bytes);
  files.write(10, 3, Block(128, 2));
  files.closeAll();
  // Opened again in another slot, the same file counts on.
  files.open(13, root, "SLSECT.DAT", 128, GameDirectory::kTarget);
  files.write(13, 1, Block(128, 3));
  // A file only read, or written by a failing write, is not written.
  Block record(128);
  EXPECT_EQ(codeOf([&] { files.write(13, 0, record); }), 63);
  files.closeAll();

  const auto tally = [&] {
    std::vector<std::string> seen;
    for (const WrittenFile& f : files.writtenFiles()) {
      seen.push_back(f.directory + f.name + " " + std::to_string(f.records) + " records " +
                     std::to_string(f.bytes) + " bytes");
    }
    return seen;
  };
  EXPECT_EQ(tally(), (std::vector<std::string>{root + "SLSECT.DAT 3 records 384 bytes",
                                               root + "COPY.DAT 0 records 10 bytes"}));
  // A new pass starts from nothing written.
  files.forgetGames();
  EXPECT_TRUE(files.writtenFiles().empty());
}

// Only the file system in memory fails on demand.
TEST(FileSetInMemoryTest, CloseReportsAFailureToStoreWhatWasWritten) {
  MemoryFileSystem fs;
  FileSet files{fs};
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

// Counts how the file set opens the 1.03 files: for the first time in a
// pass, or again.
class CountingReadOpens final : public testing::ForwardingFileSystem {
 public:
  using ForwardingFileSystem::ForwardingFileSystem;
  std::unique_ptr<OpenFile> openForReading(std::string_view directory,
                                           std::string_view name) override {
    ++first;
    return ForwardingFileSystem::openForReading(directory, name);
  }
  std::unique_ptr<OpenFile> reopenForReading(std::string_view directory,
                                             std::string_view name) override {
    ++again;
    return ForwardingFileSystem::reopenForReading(directory, name);
  }

  int first = 0;
  int again = 0;
};

TEST(FileSetInMemoryTest, A103FileIsLookedAtOncePerPass) {
  // As the travels and avoids files are opened once per player slot.
  MemoryFileSystem fs;
  fs.addDirectory("OLD/");
  fs.putFile("OLD/TRAVELS.DAT", patterned(132 * 3, 7));
  CountingReadOpens counting(fs);
  FileSet files(counting);
  for (int slot = 0; slot < 3; ++slot) {
    for (const char* name : {"TRAVELS.DAT", "AVOIDS.DAT"}) {
      files.open(13, "OLD/", name, 132, GameDirectory::kSource);
      Block record(132);
      files.read(13, 2, record);
      EXPECT_EQ(record, std::string(name) == "TRAVELS.DAT"
                            ? testing::bytesAt(fs.file("OLD/TRAVELS.DAT"), 132, 132)
                            : Block(132, 0))
          << name;
      files.close(13);
    }
  }
  // Each opened for its identity once; the one that is there opened again
  // without it, the missing one not looked for again.
  EXPECT_EQ(counting.first, 2);
  EXPECT_EQ(counting.again, 2);
  EXPECT_FALSE(fs.exists("OLD/AVOIDS.DAT"));
  // A new pass looks again.
  files.forgetGames();
  files.open(13, "OLD/", "AVOIDS.DAT", 132, GameDirectory::kSource);
  EXPECT_EQ(counting.first, 3);
}

}  // namespace
}  // namespace slconvert
