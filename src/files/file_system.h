// The file system as the converter needs it, behind an interface so tests
// can put a file system with injected faults in its place.
//
// Every operation either does its job or throws RunError with the code of the
// failure (61, 64, 67, 70, 75, 76 or 141); none returns a failure as a
// status.
// What an operation finds is its result: a file that is missing, an entry
// that exists already, a file in use.
//
// Directory prefixes and file names arrive as the user typed them or as the
// game spells its files (upper case). On a file system that tells case
// apart, each component of a path is resolved like this: an entry spelled
// as given wins; else the entry spelled upper-case; else the one entry that
// equals it ignoring case. Several such entries and none spelled either way
// make the name ambiguous: a path error (76) naming it and its candidates.
// Every operation below that takes a directory and a name resolves them so,
// and a name that matches no entry stands for the entry it would create,
// spelled as given.
//
// A directory is given as a prefix: empty for the current directory,
// otherwise ending in a separator, to which a name is appended; an operation
// on a directory alone also takes one without the separator. The failures of
// every operation are mapped alike: a missing directory 76, an unusable name
// 64, a full directory 67, a full disk 61, a sharing conflict 70, a write to
// a pipe whose reader has gone 141, everything else 75, with the system's own
// words for the reason.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/bytes.h"

namespace slconvert {

// What makes two open files the same file (a link counts too), and two
// spellings of a directory the same directory.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Why a file that another program holds open is refused (70).
inline constexpr std::string_view kInUseReason = "in use by another program";

// Why a write to a file that could only be opened for reading fails (75).
inline constexpr std::string_view kReadOnlyReason = "opened without write access";

// Links followed in a row before the chain counts as a loop, as the Linux
// kernel counts them.
inline constexpr int kMostLinks = 40;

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

  // Whether the file was opened with write access; without it every write
  // throws 75 (kReadOnlyReason). The file set asks before it collects a
  // write, so that such a write fails as it is made rather than when the
  // collected bytes are stored.
  virtual bool writable() const { return true; }

  // Makes what was written durable before the file is given up, so that a
  // failure to store it is told (61 or 75) rather than lost at close.
  virtual void flush() = 0;

  virtual FileIdentity identity() const = 0;

  // The file's length in bytes. Throws 75 (70 for a sharing or lock
  // conflict).
  virtual std::uint64_t size() const = 0;

  // Cuts the file off after size bytes, or extends it to size with zero
  // bytes. Throws 75 without write access, 61 when there is no room for the
  // extension (a file size limit included), 70 for a sharing or lock
  // conflict, 75 for any other failure.
  virtual void setSize(std::uint64_t size) = 0;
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

// What a name stands for in a directory (FileSystem::lookUp).
enum class EntryKind {
  kMissing,       // no entry: opening with kCreateMissing creates the name as given
  kExists,        // an entry that leads to a file, a directory or a device
  kDanglingLink,  // a symbolic link whose target is missing: creating through
                  // it would create the target
};

struct FoundEntry {
  EntryKind kind = EntryKind::kMissing;
  // The entry's name as spelled on disk; the name as given when missing.
  std::string name;
  // kExists: what the entry leads to (links followed), and its length in
  // bytes when it is a file (0 for a directory or a device).
  FileIdentity identity;
  std::uint64_t size = 0;
  // kDanglingLink: the directory the missing target would be created in
  // (links followed to the last one) and the target's name there, as the
  // link spells it.
  FileIdentity targetDirectory;
  std::string targetName;
};

// Whether another program holds a file open (FileSystem::fileUse).
enum class FileUse {
  kFree,        // no other open of the file (or no file at all)
  kInUse,       // open elsewhere: "in use by another program"
  kCannotTell,  // the file system or the user's rights allow no such check
};

// A file that a text is written into from its start, such as the report: a
// regular file, a pipe or a character device (a terminal, the null device).
// Closing is the destructor.
class OutputFile {
 public:
  virtual ~OutputFile() = default;

  // Writes all the bytes after those written before, the first ones at the
  // start of the file. Throws 61 when the disk or device is full, 70 for a
  // sharing or lock conflict, 141 for a pipe whose reader has gone, 75 for
  // any other failure.
  virtual void write(ConstBytes bytes) = 0;

  // Empties a regular file: its length becomes 0 and the next write goes to
  // its start. A pipe or a device has nothing to empty. Throws as write.
  virtual void empty() = 0;

  // Makes what was written to a regular file durable; nothing for a pipe or
  // a device. Throws 61 or 75.
  virtual void flush() = 0;

  // What makes the output the same file as another (a game file). A pipe
  // and a device have one too; on Windows, which gives them none, it is all
  // zero, as no disk file's is.
  virtual FileIdentity identity() const = 0;
};

// What an entry of a folder is, seen without following it (Folder::status).
enum class EntryType {
  kMissing,    // no entry of that name
  kFile,       // a regular file
  kDirectory,  // a directory
  kLink,       // a symbolic link (on Windows, a reparse point that names
               // another entry: a symbolic link, a junction)
  kOther,      // a device, a pipe, a socket
};

// What a backup keeps of a file besides its bytes, and a restore puts back.
struct FileStamp {
  // The permission bits (07777 of the mode on Linux; on Windows 0444 for a
  // file whose read-only attribute is set, else 0666).
  std::uint32_t mode = 0;
  // The time of the last change of the file's bytes, in nanoseconds since
  // 1970-01-01 00:00 UTC.
  std::int64_t modified = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// An entry of a folder as Folder::status finds it, not followed.
struct EntryStatus {
  EntryType type = EntryType::kMissing;
  FileIdentity identity;
  std::uint64_t size = 0;  // a file's length, 0 for anything else
  FileStamp stamp;
  // Whether the user the program runs as owns the entry; always on Windows,
  // where a folder's access rules, not an owner, decide who may change it.
  bool ours = false;
};

// A file opened in a Folder: an OpenFile that also tells and sets its stamp.
class FolderFile : public OpenFile {
 public:
  // The file's permission bits and modification time. Throws 75.
  virtual FileStamp stamp() const = 0;
  // Gives the file those permission bits and that modification time (the
  // time of its last access stays as it is), after the last write: a write
  // changes the time again. Throws 75 when refused.
  virtual void setStamp(const FileStamp& stamp) = 0;
  // Whether setStamp is granted to this program, so that a restore can tell
  // before it writes: on Linux the effective user owns the file or is the
  // superuser; on Windows always. Throws 75.
  virtual bool stampSettable() const = 0;
};

// How Folder::openFile opens a file.
enum class FileAccess { kRead, kReadWrite };

// A directory opened once, as a handle, and worked in by that handle: every
// operation names an entry of this directory exactly as spelled (no case is
// ignored, no separator is taken), and none follows a symbolic link, so that
// a folder or an entry that another program swaps for a link meanwhile never
// leads an operation out of the folder. Closing is the destructor. Every
// failure throws RunError, mapped as the file system's (61, 64, 67, 70, 75,
// 76), naming prefix() + the entry.
class Folder {
 public:
  virtual ~Folder() = default;

  // The folder as messages name it: the directory prefix it was opened as,
  // ending in the separator.
  virtual const std::string& prefix() const = 0;

  // What the folder itself is now (its identity, its permission bits, its
  // owner).
  virtual EntryStatus self() = 0;

  // The folder's absolute path as the system finds it now, every link on
  // the way followed, its components parted by the separator: to tell where
  // the folder lies, never to open anything by.
  virtual std::string resolvedPath() = 0;

  // The names of the folder's entries, "." and ".." left out, in byte order.
  virtual std::vector<std::string> list() = 0;

  // What the entry name is, not followed; kMissing when there is none.
  virtual EntryStatus status(std::string_view name) = 0;

  // Opens the directory name in this folder, not following a link: nullptr
  // when there is no entry of that name; 75 when it is no directory (a
  // symbolic link to one included).
  virtual std::unique_ptr<Folder> openFolder(std::string_view name) = 0;

  // Makes the directory name with the permission bits mode (less the
  // umask) and opens it; nullptr, making nothing, when an entry of that name
  // exists already.
  virtual std::unique_ptr<Folder> makeFolder(std::string_view name, std::uint32_t mode) = 0;

  // Opens the regular file name, not following a link: nullptr when there is
  // no entry of that name; 75 when the entry is no regular file ("is a
  // symbolic link", "not a regular file"), or access is refused.
  virtual std::unique_ptr<FolderFile> openFile(std::string_view name, FileAccess access) = 0;

  // Opens the file that the symbolic link name leads to (the links of its
  // target followed), when that file is the file of the identity given:
  // nullptr when name is no symbolic link, leads nowhere or to another file.
  virtual std::unique_ptr<FolderFile> openLinked(std::string_view name,
                                                 const FileIdentity& identity,
                                                 FileAccess access) = 0;

  // Makes the new, empty regular file name with the permission bits mode
  // (less the umask), open for reading and writing. Any entry of that name,
  // a link that leads nowhere included, fails with 75: nothing is followed
  // or reused.
  virtual std::unique_ptr<FolderFile> createFile(std::string_view name, std::uint32_t mode) = 0;

  // Removes the entry name when it is a file or a symbolic link (the link
  // itself, never what it leads to); false when there is none. 75 for a
  // directory.
  virtual bool removeFile(std::string_view name) = 0;

  // Removes the empty directory name; false when there is none. 75 when it
  // holds entries or is no directory (a link to one included).
  virtual bool removeFolder(std::string_view name) = 0;

  // Gives the file or link name the name toName in the folder to (this one,
  // or another on the same file system), in place of the file or link there,
  // if any. 75 for a directory at either name, for two file systems.
  virtual void rename(std::string_view name, Folder& to, std::string_view toName) = 0;

  // Makes the folder's entries durable: the files made, removed and renamed
  // in it. 61 or 75 when they cannot be stored.
  virtual void sync() = 0;

  // Whether another program holds the file name open, as FileSystem::fileUse
  // tells; for a symbolic link, the regular file it leads to, which a
  // restore may write through (a link to anything else is free).
  virtual FileUse fileUse(std::string_view name) = 0;

  // Throws 75, naming the entry, with the system's words for why, when the
  // file name may not be written (its permission bits, a read-only attribute,
  // a read-only file system; a link is taken for what it leads to), or, for
  // an empty name, when entries may not be made in, removed from or renamed
  // in the folder. A missing file passes. Changes nothing.
  virtual void checkWritable(std::string_view name) = 0;

  // Throws 70 (kInUseReason), naming the entry, when another program holds
  // the entry name, or the folder itself for an empty name, so that it cannot
  // be removed or renamed (Windows' sharing), and 75 where the entry's own
  // access rules deny its removal (Windows); nothing where an open never
  // holds a removal back (Linux). Changes nothing.
  virtual void checkRemovable(std::string_view name) = 0;

  // Whether the file name can be renamed away and a new file made under its
  // name without the difference showing: a regular file with one name (no
  // link) whose owner, group and permission bits a file this program makes
  // here gets too. False for anything else, and where the file system cannot
  // tell (Windows, whose files may carry access rules of their own).
  virtual bool recreatable(std::string_view name) = 0;
};

// Where openOutput is about to open an output file: the identity of the
// directory it goes into and its name there, spelled as on disk where it
// exists, else as given. For a symbolic link whose target is missing, the
// target's directory and name, where the open would create it.
struct OutputPlace {
  FileIdentity directory;
  std::string name;
};

// Called by openOutput with the place it found, before anything is opened or
// created there; refuses the place by throwing (a RunError), and then nothing
// is opened or created.
using OutputCheck = std::function<void(const OutputPlace&)>;

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // The separator that ends a directory prefix and parts the components of
  // a path: '/' on Linux, '\\' on Windows.
  virtual char directorySeparator() const = 0;
  // How a line of a text file ends, as a program of the platform reads
  // text: "\n" on Linux, "\r\n" on Windows.
  virtual std::string_view textLineEnd() const { return "\n"; }
  // The directory that a directory given as a drive alone stands for, to be
  // made a prefix: on Windows "E:" (a letter and a colon) is that drive's
  // current directory, named in full ("E:\NEW"), which a separator appended
  // to "E:" would make the drive's root. Any other directory, and every one
  // on a file system without drives, is given back as it is. Throws
  // RunError where the system cannot name the drive's directory.
  virtual std::string resolveBareDrive(std::string_view directory) const {
    return std::string(directory);
  }

  // Opens directory + name for reading and writing, falling back to write-only
  // and then read-only access where the file system refuses more. A missing
  // file is created empty (kCreateMissing) or gives nullptr (kExistingOnly).
  // Throws 64 for a name the file system cannot use, 76 when the directory
  // does not exist or a name is ambiguous, 67 when it has no room for a new
  // entry, 75 for any other failure.
  virtual std::unique_ptr<OpenFile> open(std::string_view directory, std::string_view name,
                                         OpenMode mode) = 0;

  // Opens directory + name, a file that exists, for reading only: no write
  // access is asked for, and a missing file is not created but gives
  // nullptr. Writing to the file throws 75. Throws as open does, also 75
  // when the file may not be read. On Windows, where an open says what it
  // shares, only reading is shared: a file that another program holds open
  // for writing (or this one, through another open) fails with 70
  // (kInUseReason) at the open.
  virtual std::unique_ptr<OpenFile> openForReading(std::string_view directory,
                                                   std::string_view name) = 0;

  // Opens once more for reading a file that this program has opened with
  // openForReading before and still takes for the same file: as
  // openForReading, but a file system may leave out what that open checked
  // and took (the kind of the file, its identity, which is then taken only
  // when asked for), so that a file read again and again costs an open and a
  // close.
  virtual std::unique_ptr<OpenFile> reopenForReading(std::string_view directory,
                                                     std::string_view name) {
    return openForReading(directory, name);
  }

  // Takes the directory's exclusive lock for as long as the returned object
  // lives. Only one holder at a time, in this process or another: throws 70
  // when the lock is held already, 76 when the directory does not exist, 75
  // for other failures. The lock keeps converters apart; other programs are
  // not held back by it.
  virtual std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory) = 0;

  // Whether another program holds the file directory + name open, found
  // without waiting and without changing the file; a missing file is free.
  // On Linux a write lease is tried on a descriptor of the check's own and
  // given back at once: the kernel grants it only while no other descriptor
  // of the file is open anywhere, this program's own included, so the check
  // is made while the program holds the file nowhere open. Where no lease can
  // be had (the user owns the file not and lacks CAP_LEASE, a file system
  // without leases, a file that may not be read, not a regular file) it
  // cannot tell. On Windows an open sharing nothing tells it. Throws as open
  // does (76, 64, 75).
  virtual FileUse fileUse(std::string_view directory, std::string_view name) = 0;

  // What directory + name stands for: no entry, an entry that leads
  // somewhere (with the identity of what it leads to), or a symbolic link
  // whose target is missing (with where the target would be created), so
  // that a caller can refuse to create a file through a link. Throws 76 for
  // a missing directory, an ambiguous name or a link into a missing
  // directory, 64, 75 (a loop of links included).
  virtual FoundEntry lookUp(std::string_view directory, std::string_view name) = 0;

  // Opens the directory (a prefix, or one without the separator) as a
  // Folder, found by the rule of names as every path the operator gives, the
  // links on the way followed. Throws 76 when it does not exist or is no
  // directory, 64, 75.
  virtual std::unique_ptr<Folder> openFolder(std::string_view directory) = 0;

  // Throws 75, naming directory + name, with the system's words for why,
  // when the file it stands for (by the rule of names, links followed) exists
  // and may not be written (its permission bits, a read-only attribute, a
  // read-only file system), or, for an empty name, when files may not be
  // made in the directory. A missing file passes. Changes nothing. Throws
  // 76, 64 as lookUp does.
  virtual void checkWritable(std::string_view directory, std::string_view name) = 0;

  // The identity of directory, so that one directory given twice or spelled
  // two ways can be told. Throws 76 when it does not exist or is no
  // directory, 64, 75.
  virtual FileIdentity directoryIdentity(std::string_view directory) = 0;

  // Opens directory + name for writing a text into it from its start,
  // without truncating it (OutputFile::empty does, when the caller says so),
  // creating a missing file. check is called with where the file would be
  // opened before anything is opened or created, and may refuse it. The open
  // never waits: a FIFO that no program reads fails with 75 at once, while a
  // pipe and a terminal (/dev/stdout, /dev/tty) are taken. Throws 64, 76,
  // 67, 70, 75 as open does, and 75 for a directory, a block device or a
  // socket.
  virtual std::unique_ptr<OutputFile> openOutput(std::string_view directory, std::string_view name,
                                                 const OutputCheck& check) = 0;
};

}  // namespace slconvert
