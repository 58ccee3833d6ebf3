// The file system as the record-file layer needs it, behind an interface so
// tests can put a file system with injected faults in its place.
//
// Every operation either does its job or throws RunError with the code of the
// failure (61, 64, 67, 70, 75 or 76); none returns a status.
//
// Directory prefixes and file names arrive as the user typed them or as the
// game spells its files (upper case). On a file system that tells case
// apart, each component of a path is resolved like this: an entry spelled
// as given wins; else the entry spelled upper-case; else the one entry that
// equals it ignoring case. Several such entries and none spelled either way
// make the name ambiguous: a path error (76) naming it and its candidates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "encoding/bytes.h"

namespace slconvert {

// What makes two open files the same file (a link counts too).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// One open file, addressed by byte offsets. Closing is the destructor.
class OpenFile {
 public:
  virtual ~OpenFile() = default;

  // Reads up to buffer.size() bytes at offset and returns how many the file
  // holds there: fewer only where the file ends. Throws 75 (70 for a sharing
  // or lock conflict), also when the file was opened without read access.
  virtual std::size_t readAt(std::uint64_t offset, Bytes buffer) = 0;

  // Writes all the bytes at offset, extending the file if needed. Throws 61
  // when fewer bytes are stored than asked (disk full), 70 for a sharing or
  // lock conflict, 75 for any other failure, also without write access.
  virtual void writeAt(std::uint64_t offset, ConstBytes bytes) = 0;

  // Writes bytes copied from another file, as writeAt does. Only a file
  // system that keeps what is written in memory (the dry run) treats them
  // otherwise: it keeps none of them, since a run never reads a copy back,
  // so that a copy of any size takes no memory.
  virtual void writeCopyAt(std::uint64_t offset, ConstBytes bytes) { writeAt(offset, bytes); }

  // Makes what was written durable before the file is given up, so that a
  // failure to store it is told (61 or 75) rather than lost at close.
  virtual void flush() = 0;

  virtual FileIdentity identity() const = 0;
};

// Whether opening a file that does not exist creates it.
enum class OpenMode {
  kCreateMissing,  // a missing file is created empty
  kExistingOnly,   // a missing file is left missing: open gives nullptr
};

// Why lockDirectory refuses a lock that is held already.
inline constexpr std::string_view kDirectoryLockedReason =
    "another converter is writing this directory";

// The hold of one converter on a directory; giving it up is the destructor.
class DirectoryLock {
 public:
  virtual ~DirectoryLock() = default;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The separator that ends a directory prefix and parts the components of
  // a path: '/' on Linux, '\\' on Windows.
  virtual char directorySeparator() const = 0;

  // Opens directory + name for reading and writing, falling back to write-only
  // and then read-only access where the file system refuses more. A missing
  // file is created empty (kCreateMissing) or gives nullptr (kExistingOnly).
  // directory is a prefix: empty for the current directory, otherwise ending
  // in a separator. Throws 64 for a name the file system cannot use, 76 when
  // the directory does not exist or a name is ambiguous, 67 when it has no
  // room for a new entry, 75 for any other failure.
  virtual std::unique_ptr<OpenFile> open(std::string_view directory, std::string_view name,
                                         OpenMode mode) = 0;

  // Opens directory + name, a file that exists, for reading only: no write
  // access is asked for, and a missing file is not created but gives
  // nullptr. Writing to the file throws 75. Throws as open does, also 75
  // when the file may not be read.
  virtual std::unique_ptr<OpenFile> openForReading(std::string_view directory,
                                                   std::string_view name) = 0;

  // Takes the directory's exclusive lock for as long as the returned object
  // lives; directory is a prefix as for open. Only one holder at a time, in
  // this process or another: throws 70 when the lock is held already, 76 when
  // the directory does not exist, 75 for other failures. The lock keeps
  // converters apart; other programs are not held back by it.
  virtual std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory) = 0;
};

}  // namespace slconvert
