// A file system in memory, for tests: files are byte vectors keyed by their
// full path, directories must be declared, and any operation can be made to
// fail with a chosen code. Paths are taken as spelled: no case is ignored.
// It has hard links (two paths, one file), symbolic links (dangling ones
// too) to files and to directories, files that another program holds open,
// as far as fileUse tells, files and folders of another owner, files that
// may not be written and folders on a read-only mount. Each file carries a
// stamp; a write gives it a later modification time, from a clock of the
// file system's own. Folders (FileSystem::openFolder) hold on to the
// directory they opened, as a descriptor does, wherever it is renamed.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "files/file_system.h"

namespace slconvert::testing {

class MemoryFileSystem final : public FileSystem {
 public:
  // Every call of the file system and of the files it opens, as a fault
  // rule sees it.
  enum class Operation {
    kOpen,  // open, openForReading, and a folder's openFile, openLinked and createFile
    kRead,
    kWrite,    // writeAt, writeCopyAt, and OutputFile::write
    kFlush,    // OpenFile::flush and OutputFile::flush
    kSize,     // OpenFile::size and FolderFile::stamp
    kSetSize,  // OpenFile::setSize and OutputFile::empty
    kSetStamp,
    kLock,
    kFileUse,
    kLookUp,  // lookUp, and a folder's status and recreatable
    kList,
    kOpenFolder,
    kMakeDirectory,
    kRemoveFile,
    kRemoveDirectory,
    kRename,  // with the path of the file renamed
    kSyncDirectory,
    kDirectoryIdentity,  // also a folder's self and resolvedPath
    kCheck,              // checkWritable and checkRemovable
    kOpenOutput,
  };
  // Decides whether an operation on a path (a file's directory and name as
  // given, or a directory prefix) fails: returns 0 to let it pass, or the
  // RunError code to throw. It is asked before the operation does anything,
  // so a test can count the calls and fail each in turn.
  using FaultRule = std::function<int(Operation, const std::string& path)>;

  // Declares a directory prefix ("" is always present).
  void addDirectory(const std::string& prefix);
  void putFile(const std::string& path, std::vector<std::uint8_t> bytes);
  // Makes path a second name of the file at existing (a hard link): the same
  // bytes and the same identity.
  void linkFile(const std::string& path, const std::string& existing);
  // Makes path a symbolic link to target, a file's path or a directory
  // prefix (then path ends in '/' too); target need not exist. Operations on
  // files follow it, as the real file system does; removing and renaming
  // act on the link itself.
  void linkSymbolic(const std::string& path, const std::string& target);
  // Marks the file at path (links followed) as fileUse tells of it: held
  // open by another program, or on a file system that cannot tell.
  void setFileUse(const std::string& path, FileUse use);
  // Marks the file at path as one that recreatable says no of, as for a file
  // of another user (a file with another name or a symbolic link is one of
  // those anyway).
  void setNotRecreatable(const std::string& path) { notRecreatable_.insert(path); }
  // Gives the file at path (links followed) the permission bits mode: one
  // without the owner's write bit may not be written (open falls back to
  // reading, checkWritable refuses it).
  void setMode(const std::string& path, std::uint32_t mode);
  // Makes the file at path, or the directory prefix, one of another owner.
  void setForeign(const std::string& pathOrPrefix);
  // Puts everything under the directory prefix on a read-only mount: no
  // file there can be written or made, no entry made, removed or renamed.
  void setReadOnlyMount(const std::string& prefix) { readOnlyMounts_.insert(prefix); }
  // Makes the entry at path (a file, or a directory prefix) one that another
  // program holds so that it cannot be removed or renamed, as Windows' sharing
  // does: checkRemovable refuses it, and so do removing and renaming it (70).
  void setRemovalHeld(const std::string& pathOrPrefix) { removalHeld_.insert(pathOrPrefix); }

  bool exists(const std::string& path) const { return files_.count(path) != 0; }
  bool isDirectory(const std::string& prefix) const { return directories_.count(prefix) != 0; }
  bool isLink(const std::string& path) const { return links_.count(path) != 0; }
  // Every file's path and bytes (links left out).
  std::map<std::string, std::vector<std::uint8_t>> files() const;
  // Every file's path and stamp (links left out).
  std::map<std::string, FileStamp> stamps() const;
  // Every symbolic link's path and target.
  const std::map<std::string, std::string>& links() const { return links_; }
  const std::vector<std::uint8_t>& file(const std::string& path) const;
  // How many times each path has been opened with open(), which asks for
  // write access.
  int openCount(const std::string& path) const;
  // How many times each path has been opened with openForReading().
  int readOpenCount(const std::string& path) const;
  void setFaultRule(FaultRule rule) { fault_ = std::move(rule); }

  // One write of an open file's bytes (OpenFile::writeAt or writeCopyAt) as
  // it reached the file: its path as opened, offset and length.
  struct StoredWrite {
    std::string path;
    std::uint64_t offset = 0;
    std::size_t length = 0;
    friend bool operator==(const StoredWrite&, const StoredWrite&) = default;
  };
  // Every write of an open file's bytes since the file system was made, in
  // order (a write the fault rule fails is none of them).
  const std::vector<StoredWrite>& storedWrites() const { return storedWrites_; }
  // Leaves room for this many more bytes written to open files, or for any
  // number (nullopt): a write that asks for more than is left stores what
  // fits, as a short write does, and fails with 61.
  void setRoomLeft(std::optional<std::uint64_t> bytes) { roomLeft_ = bytes; }

  // Paths as on Linux; text lines end as on Linux unless setTextLineEnd
  // says otherwise.
  char directorySeparator() const override { return '/'; }
  std::string_view textLineEnd() const override { return textLineEnd_; }
  void setTextLineEnd(std::string_view lineEnd) { textLineEnd_ = lineEnd; }
  std::unique_ptr<OpenFile> open(std::string_view directory, std::string_view name,
                                 OpenMode mode) override;
  // A file that exists, opened so that every write to it throws 75.
  std::unique_ptr<OpenFile> openForReading(std::string_view directory,
                                           std::string_view name) override;
  // Throws 76 for a directory not declared, 70 while another lock object of
  // the same directory lives.
  std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory) override;
  // kFree unless setFileUse said otherwise.
  FileUse fileUse(std::string_view directory, std::string_view name) override;
  FoundEntry lookUp(std::string_view directory, std::string_view name) override;
  // A folder that holds on to the directory it opened. Its recreatable says
  // yes for a file (no link) of one name, unless setNotRecreatable marked
  // it; its sync checks only that the folder exists: everything in memory
  // is durable.
  std::unique_ptr<Folder> openFolder(std::string_view directory) override;
  void checkWritable(std::string_view directory, std::string_view name) override;
  FileIdentity directoryIdentity(std::string_view directory) override;

  // For setting up and looking at a test's directories, past the fault rule:
  // the names in a directory, and the removal of a file or a link.
  std::vector<std::string> listDirectory(std::string_view directory) const;
  bool removeFile(std::string_view directory, std::string_view name);
  std::unique_ptr<OutputFile> openOutput(std::string_view directory, std::string_view name,
                                         const OutputCheck& check) override;

  // Number of files currently open (output files included).
  int openFiles() const { return openFiles_; }
  bool isLocked(const std::string& prefix) const;

  // One file, shared by all its hard links and open objects.
  struct Node {
    std::vector<std::uint8_t> bytes;
    std::uint64_t inode = 0;
    FileUse use = FileUse::kFree;
    FileStamp stamp;
    bool ours = true;
  };
  // The bits a file made here gets (0666 less a umask of 022).
  static constexpr std::uint32_t kNewFileMode = 0644;

 private:
  friend class MemoryFile;
  friend class MemoryOutputFile;
  friend class MemoryDirectoryLock;
  friend class MemoryFolder;
  // Throws the fault the rule chooses for the operation on path, if any.
  void fault(Operation op, const std::string& path) const;
  // The path of name in directory for the operation: its fault thrown, 64
  // for an unusable name, 76 for a directory not declared.
  std::string entryFor(Operation op, std::string_view directory, std::string_view name) const;
  // prefix with every symbolic link among its directories followed.
  std::string realDirectory(const std::string& prefix) const;
  // The real directory of path and its last component, not followed.
  std::string realEntry(const std::string& path) const;
  // path with every link followed, the last component's too.
  std::string followed(const std::string& path) const;
  // The real directory of path; throws 76 when it is not declared.
  std::string existingDirectoryOf(const std::string& path) const;
  std::string existingDirectory(std::string_view prefix) const;
  // Whether an entry (a file, directory or link) stands at the real path.
  bool hasEntry(const std::string& real) const;
  // Whether the real path leads to a directory.
  bool isFolder(const std::string& real) const;
  // The names in the real directory prefix.
  std::vector<std::string> entriesOf(const std::string& real) const;
  std::shared_ptr<Node> newNode(std::vector<std::uint8_t> bytes);
  // A later modification time than any given before.
  std::int64_t tick() { return clock_ += 1000; }
  // The reason the entry at the real path may not be changed (written,
  // made, removed), or nothing.
  std::optional<std::string> refusal(const std::string& real) const;
  // The real directory prefix of the directory of that inode, or nothing
  // once it is gone.
  std::optional<std::string> prefixOfInode(std::uint64_t inode) const;
  std::unique_ptr<OpenFile> openFile(std::string_view directory, std::string_view name,
                                     OpenMode mode, bool writable);

  std::map<std::string, std::uint64_t> directories_{{"", 1}};  // prefix and its inode
  std::map<std::string, std::shared_ptr<Node>> files_;
  std::map<std::string, std::string> links_;  // symbolic links and their targets
  std::map<std::string, int> opens_;
  std::map<std::string, int> readOpens_;
  std::set<std::string> locked_;
  std::set<std::string> notRecreatable_;
  std::set<std::string> readOnlyMounts_;
  std::set<std::string> removalHeld_;
  std::set<std::uint64_t> foreignDirectories_;  // by inode
  std::int64_t clock_ = 1'700'000'000'000'000'000;
  FaultRule fault_;
  std::vector<StoredWrite> storedWrites_;
  std::optional<std::uint64_t> roomLeft_;
  std::string_view textLineEnd_ = "\n";
  std::uint64_t lastInode_ = 1;
  int openFiles_ = 0;
};

}  // namespace slconvert::testing
