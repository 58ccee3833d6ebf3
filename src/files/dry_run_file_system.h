// A file system for a conversion that must leave both directories as they
// are: it reads the real files and keeps every write in memory.
//
// Every file is opened on the real file system for reading only
// (FileSystem::openForReading), so no file is created, written or
// truncated there; what a run writes to a file stays in memory, where the
// later reads of the same file find it laid over the real bytes. The bytes
// of a byte copy (OpenFile::writeCopyAt) are the exception: the source is
// read through, so that a fault reading it shows, but nothing of the copy is
// kept, so that a copy of any size takes no memory; a run never reads a copy
// back. A file that does not exist and would be created exists from then on
// in memory only.
// Path failures (a missing directory, an unusable or ambiguous name) are
// those of the real file system; a failure that only writing meets (a file
// or directory that may not be written, a full disk) cannot be found so.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/file_system.h"

namespace slconvert {

// The bytes written to one file, kept in pages with a mark for each byte
// written, so that they can be laid over the file's own bytes. The bytes of
// a copy are not kept: only how far they reach.
class WrittenBytes {
 public:
  // Keeps bytes as written at offset, over anything written there before.
  void write(std::uint64_t offset, ConstBytes bytes);

  // Notes that length bytes of a copy were written at offset without keeping
  // them: the file reaches as far, and those bytes cannot be read back.
  void writeUnkept(std::uint64_t offset, std::uint64_t length);

  // Sets the length of the file to size: the file's own bytes and those
  // written from size on are gone, and the file reads as size bytes long
  // (zero bytes where nothing is left) until a write reaches further.
  void resize(std::uint64_t size);

  // Lays the bytes written over buffer, which holds the file's own bytes
  // from offset on up to got (zero bytes after), and returns how many bytes
  // the file holds there now: got, or more where a write reached further,
  // less where resize cut the file's own bytes off. Throws std::logic_error
  // where the buffer reaches bytes that were not kept.
  std::size_t layOver(std::uint64_t offset, Bytes buffer, std::size_t got) const;

  // The length of a file whose own length is ownSize, with the writes made.
  std::uint64_t sizeOver(std::uint64_t ownSize) const;

  // One past the last byte written; 0 when nothing was.
  std::uint64_t end() const { return end_; }

 private:
  static constexpr std::size_t kPageSize = 4096;
  struct Page {
    std::array<std::uint8_t, kPageSize> bytes{};
    std::bitset<kPageSize> written;
  };
  std::map<std::uint64_t, Page> pages_;  // by page number
  std::uint64_t end_ = 0;
  // The file's own bytes from here on are cut off (resize).
  std::uint64_t cut_ = ~std::uint64_t{0};
  // The bytes of copies, not kept: from unkeptStart_ up to unkeptEnd_.
  std::uint64_t unkeptStart_ = 0;
  std::uint64_t unkeptEnd_ = 0;
};

class DryRunFileSystem final : public FileSystem {
 public:
  // The device number of the identities of files that exist in memory only;
  // their inode numbers count from 1 in the order they are made.
  static constexpr std::uint64_t kInMemoryDevice = ~std::uint64_t{0};

  // Reads from real, which must outlive this file system.
  explicit DryRunFileSystem(FileSystem& real) : real_(real) {}

  // The real file system's: the paths are its paths.
  char directorySeparator() const override { return real_.directorySeparator(); }
  std::string_view textLineEnd() const override { return real_.textLineEnd(); }
  std::string resolveBareDrive(std::string_view directory) const override {
    return real_.resolveBareDrive(directory);
  }

  // Opens the real file for reading, with the identity of the real file; a
  // missing file is made in memory (kCreateMissing), with an identity of its
  // own, or gives nullptr (kExistingOnly). Writes and changes of the length
  // stay in memory; flushing does nothing. Throws what the real file
  // system's openForReading throws.
  std::unique_ptr<OpenFile> open(std::string_view directory, std::string_view name,
                                 OpenMode mode) override;

  // As open with kExistingOnly, and writing to the file throws 75.
  std::unique_ptr<OpenFile> openForReading(std::string_view directory,
                                           std::string_view name) override;

  // The real file system's lock, which adds no entry and writes nothing: a
  // dry run does not read a directory that a converter is writing.
  std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory) override {
    return real_.lockDirectory(directory);
  }

  // What only looks is the real file system's, with the files made in
  // memory counted in: a file made in memory exists (with its identity in
  // memory) and is free.
  FileUse fileUse(std::string_view directory, std::string_view name) override;
  FoundEntry lookUp(std::string_view directory, std::string_view name) override;
  FileIdentity directoryIdentity(std::string_view directory) override {
    return real_.directoryIdentity(directory);
  }
  // The real file system's verdict: a dry run refuses what the real run
  // would.
  void checkWritable(std::string_view directory, std::string_view name) override {
    real_.checkWritable(directory, name);
  }

  // The real folder, to look into only: every change in it is refused with
  // std::logic_error, changing nothing, as a dry run makes no backup and
  // restores none. Making its entries durable does nothing, as nothing
  // changed. A file made in memory is not among its entries.
  std::unique_ptr<Folder> openFolder(std::string_view directory) override;

  // Refused with std::logic_error: the report a dry run writes is opened on
  // the real file system.
  std::unique_ptr<OutputFile> openOutput(std::string_view directory, std::string_view name,
                                         const OutputCheck& check) override;

  // The paths (directory and name as given) of the files that a run would
  // have created, in the order they were made in memory.
  const std::vector<std::string>& filesMadeInMemory() const { return madePaths_; }

  // Whether the run would have changed what any file holds: made one, made
  // one longer or shorter, or written a byte other than the one there (a
  // copy's bytes held against the real file's own).
  bool changesAnything() const { return changed_; }

 private:
  // A file that exists in memory only.
  struct MadeFile {
    FileIdentity identity;
    std::shared_ptr<WrittenBytes> written;
  };
  std::unique_ptr<OpenFile> openView(std::string_view directory, std::string_view name,
                                     OpenMode mode, bool writable);

  FileSystem& real_;
  // The writes to the real files, by the identity of the file written.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::shared_ptr<WrittenBytes>> writes_;
  std::map<std::string, MadeFile> made_;  // by path as given
  bool changed_ = false;
  std::vector<std::string> madePaths_;
};

}  // namespace slconvert
