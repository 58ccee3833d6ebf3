// A folder of the machine's own file system on Linux, worked in by its
// descriptor: every operation is an *at call relative to it (openat with
// O_NOFOLLOW, fstatat with AT_SYMLINK_NOFOLLOW, unlinkat, renameat, mkdirat),
// so that an entry swapped for a symbolic link is never followed and a folder
// renamed meanwhile is still the one worked in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "files/name_resolver.h"

namespace slconvert {

class PosixFolder final : public Folder {
 public:
  // Takes directory, opened for reading; prefix names it in messages. Every
  // entry made, removed or renamed in it is told to resolver, if given, for
  // the listing it keeps of the directory (its spelling as found).
  PosixFolder(FoundDirectory directory, std::string prefix, NameResolver* resolver = nullptr);

  const std::string& prefix() const override { return prefix_; }
  EntryStatus self() override;
  // Where /proc/self/fd says the descriptor leads.
  std::string resolvedPath() override;
  std::vector<std::string> list() override;
  EntryStatus status(std::string_view name) override;
  std::unique_ptr<Folder> openFolder(std::string_view name) override;
  std::unique_ptr<Folder> makeFolder(std::string_view name, std::uint32_t mode) override;
  std::unique_ptr<FolderFile> openFile(std::string_view name, FileAccess access) override;
  std::unique_ptr<FolderFile> openLinked(std::string_view name, const FileIdentity& identity,
                                         FileAccess access) override;
  std::unique_ptr<FolderFile> createFile(std::string_view name, std::uint32_t mode) override;
  bool removeFile(std::string_view name) override;
  bool removeFolder(std::string_view name) override;
  // renameat; to must be a PosixFolder.
  void rename(std::string_view name, Folder& to, std::string_view toName) override;
  void sync() override;
  // A write lease on a descriptor opened without following a link.
  FileUse fileUse(std::string_view name) override;
  // faccessat with the effective user's rights (AT_EACCESS).
  void checkWritable(std::string_view name) override;
  // Nothing: on Linux an open never holds a removal back.
  void checkRemovable(std::string_view /*name*/) override {}
  // The entry, not followed: a regular file with st_nlink 1, the effective
  // user's, of the group a new file gets here (the folder's for a
  // set-group-ID folder, else the effective group), and of the bits 0666 less
  // the umask, as a file made here gets.
  bool recreatable(std::string_view name) override;

 private:
  // prefix + name, after refusing (64) a name that is no single entry.
  std::string pathOf(std::string_view name) const;
  int fd() const { return directory_.fd(); }
  // Tells the resolver of an entry made or removed here.
  void made(std::string_view name);
  void removed(std::string_view name);

  FoundDirectory directory_;
  std::string prefix_;
  NameResolver* resolver_;
};

// Opens the folder name of the folder whose descriptor is at, not following
// a link: nullptr when there is no entry of that name, 75 when it is no
// directory. path names it in messages, prefix is the new folder's, and
// spelling its path as found, for resolver (if any).
std::unique_ptr<Folder> openPosixFolder(int at, const char* name, const std::string& path,
                                        std::string prefix, NameResolver* resolver,
                                        std::string spelling);

}  // namespace slconvert
