// The machine's own file system on Windows.
//
// Paths arrive as bytes, the directory prefix as the user typed it and the
// file name as the game spells it. They are taken as UTF-8, the form in which
// the console gives typed lines; a byte that starts no UTF-8 sequence stands
// for its Latin-1 character (so an answer piped in the ANSI code page keeps
// its accented letters), and the path is opened in UTF-16 with CreateFileW.
// Windows finds names without regard to case itself, so no spelling is
// looked up here. Win32 errors are mapped onto the converter's failure codes
// by win32ErrorCode.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace slconvert {

// The UTF-16 form of a path given as bytes (UTF-8, other bytes as Latin-1),
// as wide characters for the Windows calls.
std::wstring widePath(std::string_view path);

// Where a symbolic link or a junction leads, as its reparse data says.
struct LinkTarget {
  std::wstring path;      // the print name, else the substitute name without "\\??\\"
  bool relative = false;  // taken from the directory of the link
};

// The target in the reparse data of a symbolic link or a junction (what
// FSCTL_GET_REPARSE_POINT gives); nothing for another kind of reparse point
// or data too short for its names.
std::optional<LinkTarget> linkTargetOf(ConstBytes reparseData);

class WindowsFileSystem final : public FileSystem {
 public:
  char directorySeparator() const override { return '\\'; }
  std::string_view textLineEnd() const override { return "\r\n"; }
  // GetFullPathNameW of the drive alone, which Windows takes from the
  // process's current directory when it is on that drive, else from the
  // drive's own that the environment keeps ("=E:", which the Command Prompt
  // sets), else the root; without the separator at its end unless it is a
  // root ("E:\").
  std::string resolveBareDrive(std::string_view directory) const override;

  // directory is "" (the current directory) or a prefix ending in a
  // separator ('\\' or '/'). Opens with CreateFileW, creating a missing file
  // (OPEN_ALWAYS) or not (OPEN_EXISTING), shares reading and writing with
  // every other opener, and asks for read and write access, else write-only,
  // else read-only access where access is denied (or the medium is write
  // protected); an operation needing the missing access fails with 75. Only
  // disk files are taken: a device such as CON or NUL fails with 75. A path
  // of MAX_PATH characters or more fails with 64. Reads and writes give their
  // offset in an OVERLAPPED, and flush is FlushFileBuffers. A file's identity
  // is its volume's serial number and its file index.
  std::unique_ptr<OpenFile> open(std::string_view directory, std::string_view name,
                                 OpenMode mode) override;

  // As open, but with read access alone asked for (GENERIC_READ,
  // OPEN_EXISTING) and only reading shared (FILE_SHARE_READ): a missing file
  // is left missing, a write to the file fails with 75, and a file that
  // another program holds open for writing fails with 70, "in use by another
  // program".
  std::unique_ptr<OpenFile> openForReading(std::string_view directory,
                                           std::string_view name) override;

  // Opens the directory itself (FILE_FLAG_BACKUP_SEMANTICS) with the right to
  // add files to it, sharing only reading with other openers: a second
  // converter's open of it then fails with a sharing violation (70), while
  // programs that only list the directory are not held back. A prefix that
  // names no directory fails with 76.
  std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory) override;

  // Opens the file for reading sharing nothing (and at once closes it): a
  // sharing violation is in use, access denied cannot tell. Any other
  // program's open of the file for reading, writing or deleting, this
  // program's own included, makes it in use.
  FileUse fileUse(std::string_view directory, std::string_view name) override;

  // The entry as FindFirstFileW finds it (its name as spelled on disk); what
  // it leads to as a handle opened on it tells. A symbolic link or a junction
  // whose target is missing is followed through its reparse data
  // (FSCTL_GET_REPARSE_POINT) to the missing entry.
  FoundEntry lookUp(std::string_view directory, std::string_view name) override;

  // FindFirstFileW, CreateDirectoryW, DeleteFileW, RemoveDirectoryW and
  // MoveFileExW (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH). A file
  // that is open without delete sharing, as this program's own opens are,
  // can be neither removed nor renamed (70).
  std::vector<std::string> listDirectory(std::string_view directory) override;
  bool makeDirectory(std::string_view directory, std::string_view name) override;
  bool removeFile(std::string_view directory, std::string_view name) override;
  bool removeDirectory(std::string_view directory, std::string_view name) override;
  bool renameFile(std::string_view fromDirectory, std::string_view fromName,
                  std::string_view toDirectory, std::string_view toName) override;

  // Best effort: FlushFileBuffers on the directory opened for writing, which
  // NTFS takes. Where that open is refused (no right to write the directory,
  // or the converter's own lock holding it, which shares only reading) or the
  // file system flushes no directory, nothing more is done once it is sure
  // the directory exists: NTFS keeps its entries in its own journal.
  void syncDirectory(std::string_view directory) override;

  // The directory's volume serial number and file index.
  FileIdentity directoryIdentity(std::string_view directory) override;

  // CreateFileW with write access, OPEN_ALWAYS, sharing reading and writing;
  // never waits (a named pipe without a server fails at once). A disk file,
  // the console (CON) or NUL, or a pipe is taken; the directory is held
  // while the check runs, so that it is not renamed meanwhile.
  std::unique_ptr<OutputFile> openOutput(std::string_view directory, std::string_view name,
                                         const OutputCheck& check) override;
};

}  // namespace slconvert
