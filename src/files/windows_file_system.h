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
#include "files/windows_path.h"

namespace slconvert {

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

  // The directory opened itself (FILE_FLAG_BACKUP_SEMANTICS), the links on
  // the way followed, sharing everything, as a WindowsFolder
  // (files/windows_folder.h): every operation in it is relative to its
  // handle, so that an entry's path may be longer than MAX_PATH though the
  // directory's own may not. A directory that another program holds open
  // without sharing reading fails with 70.
  std::unique_ptr<Folder> openFolder(std::string_view directory) override;

  // The entry as a handle opened on it (links followed) tells: its
  // read-only attribute ("read-only"), a volume mounted read-only, and an
  // open for writing (for an empty name, the directory opened for adding
  // files and folders) that shares everything and is closed at once, where
  // access is denied. Changes nothing.
  void checkWritable(std::string_view directory, std::string_view name) override;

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
