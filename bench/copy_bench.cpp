// copy_bench: copies one file with the converter's byte copy, for timing
// against other copy programs (see copy_vs_cp.sh).
//
//   copy_bench [--no-sync] SOURCE_DIR/ TARGET_DIR/ NAME
//
// copies SOURCE_DIR/NAME onto TARGET_DIR/NAME exactly as the miscellaneous
// phase copies "ALIENS.DAT" and "SLCORP.DAT": through slots 1 and 2 of a file
// set on the machine's file system, made durable when the files are closed.
// --no-sync leaves out only that last wait (the converter itself never does),
// to time the copy alone against a copy program that does not wait either.
#include <cstdio>
#include <cstring>
#include <memory>

#include "base/run_error.h"
#include "files/byte_copy.h"
#include "files/file_set.h"
#include "files/posix_file_system.h"
#include "game/file_table.h"

namespace {

using slconvert::Bytes;
using slconvert::ConstBytes;
using slconvert::FileIdentity;
using slconvert::OpenFile;

// A file of the machine's file system whose flush does not wait for the disk.
class UnsyncedFile final : public OpenFile {
 public:
  explicit UnsyncedFile(std::unique_ptr<OpenFile> file) : file_(std::move(file)) {}
  std::size_t readAt(std::uint64_t offset, Bytes buffer) override {
    return file_->readAt(offset, buffer);
  }
  void writeAt(std::uint64_t offset, ConstBytes bytes) override { file_->writeAt(offset, bytes); }
  void flush() override {}
  FileIdentity identity() const override { return file_->identity(); }
  std::uint64_t size() const override { return file_->size(); }
  void setSize(std::uint64_t size) override { file_->setSize(size); }

 private:
  std::unique_ptr<OpenFile> file_;
};

class UnsyncedFileSystem final : public slconvert::FileSystem {
 public:
  char directorySeparator() const override { return real_.directorySeparator(); }
  std::unique_ptr<OpenFile> open(std::string_view directory, std::string_view name,
                                 slconvert::OpenMode mode) override {
    std::unique_ptr<OpenFile> file = real_.open(directory, name, mode);
    return file ? std::make_unique<UnsyncedFile>(std::move(file)) : nullptr;
  }
  std::unique_ptr<OpenFile> openForReading(std::string_view directory,
                                           std::string_view name) override {
    return real_.openForReading(directory, name);
  }
  std::unique_ptr<slconvert::DirectoryLock> lockDirectory(std::string_view directory) override {
    return real_.lockDirectory(directory);
  }
  // The copy needs none of the rest, which is the real file system's.
  slconvert::FileUse fileUse(std::string_view directory, std::string_view name) override {
    return real_.fileUse(directory, name);
  }
  slconvert::FoundEntry lookUp(std::string_view directory, std::string_view name) override {
    return real_.lookUp(directory, name);
  }
  std::unique_ptr<slconvert::Folder> openFolder(std::string_view directory) override {
    return real_.openFolder(directory);
  }
  void checkWritable(std::string_view directory, std::string_view name) override {
    real_.checkWritable(directory, name);
  }
  FileIdentity directoryIdentity(std::string_view directory) override {
    return real_.directoryIdentity(directory);
  }
  std::unique_ptr<slconvert::OutputFile> openOutput(std::string_view directory,
                                                    std::string_view name,
                                                    const slconvert::OutputCheck& check) override {
    return real_.openOutput(directory, name, check);
  }

 private:
  slconvert::PosixFileSystem real_;
};

}  // namespace

int main(int argc, char** argv) {
  const bool noSync = argc > 1 && std::strcmp(argv[1], "--no-sync") == 0;
  if (argc != (noSync ? 5 : 4)) {
    std::fprintf(stderr, "usage: %s [--no-sync] SOURCE_DIR/ TARGET_DIR/ NAME\n", argv[0]);
    return 2;
  }
  char** paths = argv + (noSync ? 2 : 1);
  try {
    slconvert::PosixFileSystem durable;
    UnsyncedFileSystem unsynced;
    slconvert::FileSet files(noSync ? static_cast<slconvert::FileSystem&>(unsynced) : durable);
    slconvert::copyFileBytes(files, slconvert::slot::kCopySource, paths[0],
                             slconvert::slot::kCopyTarget, paths[1], paths[2]);
  } catch (const slconvert::RunError& e) {
    std::fprintf(stderr, "copy_bench: error %s\n", e.what());
    return 1;
  }
  return 0;
}
