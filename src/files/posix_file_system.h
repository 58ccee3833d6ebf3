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
// onto the converter's failure codes by posixErrorCode.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "files/file_system.h"
#include "files/name_resolver.h"

namespace slconvert {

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
  // file left missing. The file is read without changing its access time
  // (O_NOATIME) where the kernel allows that, for a file the user owns; for
  // any other the open is made without it.
  std::unique_ptr<OpenFile> openForReading(std::string_view directory,
                                           std::string_view name) override;

  // As openForReading, with one call where the path opens as given or as
  // found before: the
  // file is neither looked at (fstat) nor checked to be a regular file, and
  // its identity is taken only when asked for. A read of what is no longer
  // a file fails as any read does (75).
  std::unique_ptr<OpenFile> reopenForReading(std::string_view directory,
                                             std::string_view name) override;

  // An advisory flock(LOCK_EX | LOCK_NB) on the directory, opened for
  // reading after its path is resolved as for open; released when the
  // descriptor is closed. Held by another open of the directory, in this
  // process or another, it fails with 70.
  std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory) override;

  // Tries a write lease (F_SETLEASE, F_WRLCK) on a descriptor opened for
  // reading, which closing it at once gives back. The kernel grants it only
  // while no other descriptor of the file is open, in any process, this
  // one's own included: EAGAIN is in use. EACCES (the user owns the file not
  // and lacks CAP_LEASE), EINVAL (not a regular file, a file system without
  // leases, or leases switched off) and a file that may not be read cannot
  // tell. Where the path opens as given or as found before, that is the
  // whole probe: an open, the lease and the close.
  FileUse fileUse(std::string_view directory, std::string_view name) override;

  // Where the path leads to an entry as given or as found before, one stat
  // tells what it leads to. Otherwise the lookup follows a link whose target
  // is missing (readlinkat), and each link it leads to, to the missing
  // entry; relative targets from the directory of the link that names them.
  FoundEntry lookUp(std::string_view directory, std::string_view name) override;

  // The directory found by the rule of names, opened for reading, as a
  // PosixFolder (files/posix_folder.h) that works by its descriptor.
  std::unique_ptr<Folder> openFolder(std::string_view directory) override;
  // faccessat on the entry found by the rule of names, with the effective
  // user's rights (AT_EACCESS); for the directory itself, writing and
  // searching.
  void checkWritable(std::string_view directory, std::string_view name) override;
  // The directory's device and inode number, with one stat where it is
  // found as given or as found before.
  FileIdentity directoryIdentity(std::string_view directory) override;

  // Opens with O_WRONLY | O_CREAT and without O_TRUNC; O_NONBLOCK makes the
  // open of a FIFO without a reader fail (ENXIO) rather than wait, and is
  // cleared once the file is open. Writes go in order (write, not pwrite),
  // so a pipe or a terminal takes them too; a write to a pipe whose reader
  // has gone fails with EPIPE (141) where SIGPIPE is ignored.
  std::unique_ptr<OutputFile> openOutput(std::string_view directory, std::string_view name,
                                         const OutputCheck& check) override;

 private:
  NameResolver resolver_;
};

}  // namespace slconvert
