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
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace slconvert {

// The UTF-16 form of a path given as bytes (UTF-8, other bytes as Latin-1),
// as wide characters for the Windows calls.
std::wstring widePath(std::string_view path);

class WindowsFileSystem final : public FileSystem {
 public:
  char directorySeparator() const override { return '\\'; }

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
  // OPEN_EXISTING): a missing file is left missing, and a write to the file
  // fails with 75.
  std::unique_ptr<OpenFile> openForReading(std::string_view directory,
                                           std::string_view name) override;

  // Opens the directory itself (FILE_FLAG_BACKUP_SEMANTICS) with the right to
  // add files to it, sharing only reading with other openers: a second
  // converter's open of it then fails with a sharing violation (70), while
  // programs that only list the directory are not held back. A prefix that
  // names no directory fails with 76.
  std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory) override;
};

}  // namespace slconvert
