// The machine's own file system.
//
// Linux file systems tell case apart, while the directories arrive as the
// user typed them and the game's file names in upper case, so every
// component of a path and the file name are resolved by the rule of
// FileSystem: the entry spelled as given (opened directly, without listing
// the directory, so a directory that may be searched but not listed still
// offers it), else the entry spelled upper-case, else the one entry that
// equals the name ignoring case; several of those are ambiguous (76). A
// missing file is created with the name as given. POSIX errors are mapped
// onto the converter's failure codes in one place.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "files/found_paths.h"

namespace slconvert {

// The file operation during which a POSIX error arose; the same error means
// different things in different operations (ENOSPC is a full directory while
// creating a file, a full disk while writing one).
enum class FileOperation {
  kResolve,  // looking up a component of the directory prefix or the file name
  kCreate,   // creating a missing file
  kOpen,     // opening a file that exists
  kRead,
  kWrite,
  kFlush,  // making what was written durable before the file is closed
  kLock,   // taking the lock of a directory
};

// Maps a POSIX error number met during an operation onto a RunError code:
// 76 for a missing directory or a path component that is not a directory, 64
// for a name the file system cannot use, 67 for no room to create a file, 61
// for a full disk (or a file size limit) while writing, 70 for a sharing or
// lock conflict, 75 for everything else (a directory where a file is expected
// included).
int posixErrorCode(int error, FileOperation operation);

class PosixFileSystem final : public FileSystem {
 public:
  char directorySeparator() const override { return '/'; }

  // directory is "" (the current directory) or a prefix ending in '/'; one
  // starting with '/' is absolute. The path is used as data only: no shell,
  // no pattern matching. Symbolic links are followed; with kExistingOnly a
  // link whose target is missing counts as missing. The file is opened for
  // reading and writing, or write-only, or read-only, whichever the file
  // system allows first; an operation needing the missing access fails with
  // 75. Anything but a regular file fails with 75.
  //
  // What a lookup finds is remembered (FoundPaths): the file's path and each
  // directory on the way as found. The next open of the same path tries the
  // found path first, a file of a directory found before tries that
  // directory, and a lookup starts at the deepest directory found before. A
  // run opens the same few paths hundreds of times (the travels and avoids
  // files once per player slot), and under a prefix that is spelled
  // otherwise on disk each lookup would list every directory of the path
  // again. Whenever a found path no longer opens, the lookup is made
  // afresh. (A relative path is remembered relative too; the converter never
  // changes its current directory.)
  std::unique_ptr<OpenFile> open(std::string_view directory, std::string_view name,
                                 OpenMode mode) override;

  // As open, but with read-only access asked for (O_RDONLY) and a missing
  // file left missing.
  std::unique_ptr<OpenFile> openForReading(std::string_view directory,
                                           std::string_view name) override;

  // An advisory flock(LOCK_EX | LOCK_NB) on the directory, opened for
  // reading after its path is resolved as for open; released when the
  // descriptor is closed. Held by another open of the directory, in this
  // process or another, it fails with 70.
  std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory) override;

 private:
  FoundPaths foundPaths_;
};

}  // namespace slconvert
