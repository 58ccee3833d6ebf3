// A folder of the machine's own file system on Windows, worked in by its
// handle: every entry is opened, made, renamed and removed relative to that
// handle (NtCreateFile with the folder's handle as its root directory, a
// rename to a name relative to the handle of the folder it goes to, a
// removal by the handle of the entry), so that no path is ever built: a
// folder renamed or swapped for a link meanwhile is still the one worked in,
// and an entry's path may be longer than MAX_PATH. Every entry is opened with
// FILE_OPEN_REPARSE_POINT, and one that is a link (a reparse point that
// names another entry: a symbolic link, a junction) is refused or taken for
// itself, never followed. Wine opens what a Unix link leads to whatever the
// open asks: an entry whose handle has another path than the folder's and
// its name is a link too, refused wherever it would be removed or renamed,
// since Wine would remove or rename what it leads to. Names are found
// without regard to case, as Windows finds them.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "files/windows_file.h"

namespace slconvert {

// The access a folder's handle is opened with: listing it, and reading its
// attributes. Folders are opened sharing everything, deletion included:
// the undo removes a folder while it still holds it open elsewhere, and asks
// whether another program holds a folder (checkRemovable) while it holds it
// itself, which an open that shared no deletion would both refuse. Sharing
// deletion lets another program rename the folder, but that leads nothing
// astray: nothing in it is reached by its path.
inline constexpr DWORD kFolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

class WindowsFolder final : public Folder {
 public:
  // Takes handle, open on a directory with kFolderAccess; prefix names it in
  // messages.
  WindowsFolder(UniqueHandle handle, std::string prefix);

  const std::string& prefix() const override { return prefix_; }
  EntryStatus self() override;
  // GetFinalPathNameByHandleW, without the "\\?\" it starts with.
  std::string resolvedPath() override;
  std::vector<std::string> list() override;
  // The entry opened for its attributes alone, which no share mode refuses.
  EntryStatus status(std::string_view name) override;
  std::unique_ptr<Folder> openFolder(std::string_view name) override;
  // NtCreateFile (FILE_CREATE): the mode is not kept, as Windows keeps no
  // permission bits for a directory.
  std::unique_ptr<Folder> makeFolder(std::string_view name, std::uint32_t mode) override;
  // Shares reading and writing with other openers, as FileSystem::open does.
  std::unique_ptr<FolderFile> openFile(std::string_view name, FileAccess access) override;
  std::unique_ptr<FolderFile> openLinked(std::string_view name, const FileIdentity& identity,
                                         FileAccess access) override;
  // The read-only attribute is set when mode gives no one write access.
  std::unique_ptr<FolderFile> createFile(std::string_view name, std::uint32_t mode) override;
  // A removal by the entry's handle (FileDispositionInfoEx with POSIX
  // semantics where the file system has them, so that the name goes at once
  // even while other opens share deletion; else FileDispositionInfo); a
  // file's read-only attribute is cleared first where it holds the removal
  // back. An entry that another program holds open without delete sharing
  // fails with 70.
  bool removeFile(std::string_view name) override;
  bool removeFolder(std::string_view name) override;
  // NtSetInformationFile (FileRenameInformation) on the entry's handle, the
  // new name relative to to's handle, replacing what is there; to must be a
  // WindowsFolder.
  void rename(std::string_view name, Folder& to, std::string_view toName) override;
  // Best effort, as NTFS keeps its entries in its own journal:
  // FlushFileBuffers on the folder opened again for writing, where that open
  // is granted (the converter's own lock of the 2.05 directory, which shares
  // only reading, holds it back) and the file system flushes a directory.
  void sync() override;
  // An open of the file for reading that shares nothing, closed at once;
  // of the file a link leads to, for a link.
  FileUse fileUse(std::string_view name) override;
  // The read-only attribute, a read-only volume, and an open of the entry
  // for writing that shares everything, closed at once (the folder itself
  // for adding files and folders).
  void checkWritable(std::string_view name) override;
  // An open of the entry (the folder itself for an empty name) for deleting
  // that shares everything, closed at once: a sharing violation tells that
  // another open shares no deletion. Also 75 for a link that only an open
  // of what it leads to reaches (Wine's), which no removal takes away
  // itself.
  void checkRemovable(std::string_view name) override;
  // Never: a file made here may not get the access rules the one it
  // replaces has.
  bool recreatable(std::string_view /*name*/) override { return false; }

  HANDLE handle() const { return handle_.get(); }

 private:
  // prefix + name, after refusing (64) a name that is no single entry.
  std::string pathOf(std::string_view name) const;

  UniqueHandle handle_;
  std::string prefix_;
};

}  // namespace slconvert
