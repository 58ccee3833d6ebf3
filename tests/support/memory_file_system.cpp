/*
 * Keeps a whole file system in maps: file paths lead to shared nodes with bytes and stamp,
 * directory prefixes to inode numbers, and links to their targets. The handle classes at the top
 * hold a node or an inode and reach back into the file system for its counters, fault hook and
 * tables, so it must outlive them. An operation open to injected faults asks the hook before it
 * touches the maps, then checks the name and resolves links. Two spellings of a path run through
 * the code: the caller's own, used in faults, errors and open counts, and the real one after
 * links, used as the map key.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "base/run_error.h"

namespace slconvert::testing {

namespace {

using Node = MemoryFileSystem::Node;
using Operation = MemoryFileSystem::Operation;

// The directory prefix of path (up to its last '/') and its last component.
std::string parentOf(const std::string& path) {
  // The slash stays with the prefix: "OLD/A.DAT" gives "OLD/", and "A.DAT" gives "", the current
  // directory.
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}
// A path that ends in '/' gives an empty name, so callers strip the slash of a directory before
// they ask.
std::string lastOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Lets "." and ".." through; the folder operations refuse those two themselves in pathOf.
void checkName(std::string_view name, const std::string& path) {
  if (name.empty() || name.find('/') != std::string_view::npos) {
    throw RunError(errorcode::kBadFileName, path, "not a usable file name");
  }
}

// A prefix ends in '/' (the current directory is "").
std::string prefixOf(std::string_view directory) {
  // Makes "NEW" and "NEW/" the same key, "NEW/", since directories are stored with their slash.
  std::string prefix(directory);
  if (!prefix.empty() && prefix.back() != '/') prefix += '/';
  return prefix;
}

}  // namespace

// An open file at a path. It shares the node with the path table, so a handle still reads and
// writes its bytes after the name has been removed or renamed, and handles on the same node see
// each other's writes.
class MemoryFile final : public FolderFile {
 public:
  MemoryFile(MemoryFileSystem& fs, std::string path, std::shared_ptr<Node> node, bool writable)
      : fs_(fs), path_(std::move(path)), node_(std::move(node)), writable_(writable) {
    // Counts live handles. The destructor takes the count back, and copying is deleted so that the
    // two stay paired.
    ++fs_.openFiles_;
  }
  ~MemoryFile() override { --fs_.openFiles_; }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  // Reads may be short: in a file of 10 bytes, 4 bytes asked at offset 8 return 2, and the rest of
  // the buffer is left as it was.
  std::size_t readAt(std::uint64_t offset, Bytes buffer) override {
    fs_.fault(Operation::kRead, path_);
    const std::vector<std::uint8_t>& bytes = node_->bytes;
    // Must come before the subtraction below, which is unsigned and would wrap round for an offset
    // past the end.
    if (offset >= bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(buffer.size(), bytes.size() - offset);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin());
    return n;
  }

  // A write can be stored in part. With 10 bytes of room left, a write of 16 stores its first 10,
  // brings the room to 0 and then throws kDiskFull; the 10 bytes stay in the file.
  void writeAt(std::uint64_t offset, ConstBytes bytes) override {
    requireWriteAccess();
    fs_.fault(Operation::kWrite, path_);
    // Logged with the size asked for and before the room is known, so a write that is cut short is
    // listed at its full length.
    fs_.storedWrites_.push_back({path_, offset, bytes.size()});
    std::size_t room = bytes.size();
    if (fs_.roomLeft_) {
      // Room is charged for the bytes written, even where they replace old ones; a gap filled with
      // zeros is not charged.
      room = static_cast<std::size_t>(std::min<std::uint64_t>(room, *fs_.roomLeft_));
      *fs_.roomLeft_ -= room;
    }
    std::vector<std::uint8_t>& stored = node_->bytes;
    // A write past the end fills the gap with zeros. With no room at all the file must not grow,
    // hence the test of room.
    if (room > 0 && stored.size() < offset + room) stored.resize(offset + room, 0);
    std::copy_n(bytes.begin(), room, stored.begin() + static_cast<std::ptrdiff_t>(offset));
    // The modified time moves only when at least one byte was stored.
    if (room > 0) node_->stamp.modified = fs_.tick();
    if (room < bytes.size()) {
      throw RunError(errorcode::kDiskFull, path_, "stored fewer bytes than asked");
    }
  }

  bool writable() const override { return writable_; }

  // Nothing is buffered, so this is only a place for a fault to strike.
  void flush() override { fs_.fault(Operation::kFlush, path_); }

  // All nodes sit on device 1, so the inode alone tells files apart; two hard links to one node
  // compare equal.
  FileIdentity identity() const override { return {1, node_->inode}; }

  std::uint64_t size() const override {
    fs_.fault(Operation::kSize, path_);
    return node_->bytes.size();
  }

  // Growing adds zeros and is not charged to the room left. The modified time moves even when the
  // size stays the same.
  void setSize(std::uint64_t size) override {
    requireWriteAccess();
    fs_.fault(Operation::kSetSize, path_);
    node_->bytes.resize(size, 0);
    node_->stamp.modified = fs_.tick();
  }

  FileStamp stamp() const override {
    fs_.fault(Operation::kSize, path_);
    return node_->stamp;
  }

  // Needs ownership, not write access, so it works on a handle opened for reading. The whole stamp
  // is replaced, mode included, but handles already open keep the access they were opened with.
  void setStamp(const FileStamp& stamp) override {
    fs_.fault(Operation::kSetStamp, path_);
    // As the real one: only the owner may.
    if (!node_->ours) throw RunError(errorcode::kFileFailure, path_, "Operation not permitted");
    node_->stamp = stamp;
  }

  bool stampSettable() const override { return node_->ours; }

 private:
  void requireWriteAccess() const {
    if (!writable_) throw RunError(errorcode::kFileFailure, path_, "opened without write access");
  }

  MemoryFileSystem& fs_;
  std::string path_;
  std::shared_ptr<Node> node_;
  bool writable_;
};

// Writes in sequence from the start of the node. Existing content is not dropped at opening: 3
// bytes written over a file of 5 leave the last 2 in place unless empty() is called first.
class MemoryOutputFile final : public OutputFile {
 public:
  MemoryOutputFile(MemoryFileSystem& fs, std::string path, std::shared_ptr<Node> node)
      : fs_(fs), path_(std::move(path)), node_(std::move(node)) {
    ++fs_.openFiles_;
  }
  ~MemoryOutputFile() override { --fs_.openFiles_; }
  MemoryOutputFile(const MemoryOutputFile&) = delete;
  MemoryOutputFile& operator=(const MemoryOutputFile&) = delete;

  // Unlike MemoryFile::writeAt, this neither draws on the room left nor logs the write, and it
  // leaves the modified time alone.
  void write(ConstBytes bytes) override {
    fs_.fault(Operation::kWrite, path_);
    std::vector<std::uint8_t>& stored = node_->bytes;
    if (stored.size() < position_ + bytes.size()) stored.resize(position_ + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), stored.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ += bytes.size();
  }

  void empty() override {
    fs_.fault(Operation::kSetSize, path_);
    node_->bytes.clear();
    // Without this the next write would land at the old position, behind a run of zeros.
    position_ = 0;
  }

  void flush() override { fs_.fault(Operation::kFlush, path_); }

  FileIdentity identity() const override { return {1, node_->inode}; }

 private:
  MemoryFileSystem& fs_;
  std::string path_;
  std::shared_ptr<Node> node_;
  std::size_t position_ = 0;
};

// Holds a directory locked for as long as the object lives. The prefix must be the real one, so
// that a lock taken through a link meets one taken directly, and the caller must have checked that
// it is free, because the constructor does not.
class MemoryDirectoryLock final : public DirectoryLock {
 public:
  MemoryDirectoryLock(MemoryFileSystem& fs, std::string prefix)
      : fs_(fs), prefix_(std::move(prefix)) {
    fs_.locked_.insert(prefix_);
  }
  ~MemoryDirectoryLock() override { fs_.locked_.erase(prefix_); }
  MemoryDirectoryLock(const MemoryDirectoryLock&) = delete;
  MemoryDirectoryLock& operator=(const MemoryDirectoryLock&) = delete;

 private:
  MemoryFileSystem& fs_;
  std::string prefix_;
};

// A folder held by inode, not by path. Its real prefix is looked up anew for each operation, so a
// folder that has been removed is noticed even if another of the same name has taken its place. In
// the methods, path is the caller's spelling and entry the real key.
class MemoryFolder final : public Folder {
 public:
  MemoryFolder(MemoryFileSystem& fs, std::uint64_t inode, std::string prefix)
      : fs_(fs), inode_(inode), prefix_(std::move(prefix)) {}

  const std::string& prefix() const override { return prefix_; }

  EntryStatus self() override {
    fs_.fault(Operation::kDirectoryIdentity, prefix_);
    const std::string here = real();
    // The slash is cut off because statusOf takes an entry without one: "NEW/" is asked about as
    // "NEW".
    return statusOf(here.substr(0, here.size() - 1));
  }

  // The in-memory tree has no root of its own, so "/" is put in front: "NEW/" becomes "/NEW/".
  std::string resolvedPath() override {
    fs_.fault(Operation::kDirectoryIdentity, prefix_);
    std::string path = "/";
    path += real();
    return path;
  }

  std::vector<std::string> list() override {
    fs_.fault(Operation::kList, prefix_);
    return fs_.entriesOf(real());
  }

  // A link is reported as a link and a missing name as kMissing; neither throws. The call to
  // pathOf is there for its fault and its name check.
  EntryStatus status(std::string_view name) override {
    const std::string path = pathOf(Operation::kLookUp, name);
    return statusOf(real() + std::string(name));
  }

  // Gives null for a missing name but throws for a link, even one that leads to a directory, so
  // opening step by step never passes through a link.
  std::unique_ptr<Folder> openFolder(std::string_view name) override {
    const std::string path = pathOf(Operation::kOpenFolder, name);
    const std::string entry = real() + std::string(name);
    const EntryStatus found = statusOf(entry);
    if (found.type == EntryType::kMissing) return nullptr;
    if (found.type == EntryType::kLink) {
      throw RunError(errorcode::kFileFailure, path, "is a symbolic link");
    }
    if (found.type != EntryType::kDirectory) {
      throw RunError(errorcode::kFileFailure, path, "not a directory");
    }
    // The new prefix extends the caller's spelling, while the inode ties the folder to the real
    // directory.
    return std::make_unique<MemoryFolder>(fs_, fs_.directories_.at(entry + "/"), path + "/");
  }

  // The mode is ignored; statusOf reports 0755 for directories. Null means the name is taken, by a
  // file or a link as well as by a folder.
  std::unique_ptr<Folder> makeFolder(std::string_view name, std::uint32_t /*mode*/) override {
    const std::string path = pathOf(Operation::kMakeDirectory, name);
    const std::string entry = real() + std::string(name);
    // Comes before the test for an existing entry, so a read-only mount throws even where the name
    // is already taken.
    refuseChange(entry, path);
    if (fs_.hasEntry(entry)) return nullptr;
    const std::uint64_t inode = ++fs_.lastInode_;
    fs_.directories_[entry + "/"] = inode;
    return std::make_unique<MemoryFolder>(fs_, inode, path + "/");
  }

  // Asking for write access to a file that refuses it throws here, whereas
  // MemoryFileSystem::openFile falls back to reading.
  std::unique_ptr<FolderFile> openFile(std::string_view name, FileAccess access) override {
    const std::string path = pathOf(Operation::kOpen, name);
    const std::string entry = real() + std::string(name);
    const EntryStatus found = statusOf(entry);
    if (found.type == EntryType::kMissing) return nullptr;
    if (found.type == EntryType::kLink) {
      throw RunError(errorcode::kFileFailure, path, "is a symbolic link");
    }
    if (found.type != EntryType::kFile) {
      throw RunError(errorcode::kFileFailure, path, "not a regular file");
    }
    const bool writable = access == FileAccess::kReadWrite;
    if (writable) refuseWrite(entry, path);
    // Counted only once the refusals are past, under the caller's path and apart for writing and
    // reading.
    ++(writable ? fs_.opens_ : fs_.readOpens_)[path];
    return std::make_unique<MemoryFile>(fs_, path, fs_.files_.at(entry), writable);
  }

  // Opens the file behind a link, but only while the link still leads to the file with the given
  // identity. Null covers the rest: no link of that name, a target that is gone, or one that is
  // another file by now.
  std::unique_ptr<FolderFile> openLinked(std::string_view name, const FileIdentity& identity,
                                         FileAccess access) override {
    const std::string path = pathOf(Operation::kOpen, name);
    const std::string entry = real() + std::string(name);
    if (fs_.links_.count(entry) == 0) return nullptr;
    const auto file = fs_.files_.find(fs_.followed(entry));
    if (file == fs_.files_.end() || FileIdentity{1, file->second->inode} != identity) {
      return nullptr;
    }
    const bool writable = access == FileAccess::kReadWrite;
    // Permission is that of the target, but the error names the link.
    if (writable) refuseWrite(file->first, path);
    ++(writable ? fs_.opens_ : fs_.readOpens_)[path];
    return std::make_unique<MemoryFile>(fs_, path, file->second, writable);
  }

  // Throws when the name is taken, even by a dangling link, where makeFolder would return null.
  std::unique_ptr<FolderFile> createFile(std::string_view name, std::uint32_t mode) override {
    const std::string path = pathOf(Operation::kOpen, name);
    const std::string entry = real() + std::string(name);
    refuseChange(entry, path);
    if (fs_.hasEntry(entry)) throw RunError(errorcode::kFileFailure, path, "File exists");
    std::shared_ptr<Node> node = fs_.newNode({});
    // For example, 0666 becomes 0644.
    node->stamp.mode = mode & 0755;  // a umask of 022
    fs_.files_[entry] = node;
    ++fs_.opens_[path];
    // The creating handle may write whatever the mode says, as with a POSIX exclusive create; the
    // mode counts for later opens.
    return std::make_unique<MemoryFile>(fs_, path, node, true);
  }

  // Removes a link itself, never its target. Handles still open on a removed file keep its node
  // alive.
  bool removeFile(std::string_view name) override {
    const std::string path = pathOf(Operation::kRemoveFile, name);
    const std::string entry = real() + std::string(name);
    const EntryStatus found = statusOf(entry);
    if (found.type == EntryType::kMissing) return false;
    if (found.type == EntryType::kDirectory) {
      throw RunError(errorcode::kFileFailure, path, "Is a directory");
    }
    refuseChange(entry, path);
    refuseHeld(entry, path);
    // A link to a directory is stored with a trailing slash and other links without, so both keys
    // are tried; erasing an absent key does nothing.
    fs_.links_.erase(entry);
    fs_.links_.erase(entry + "/");
    fs_.files_.erase(entry);
    return true;
  }

  // A link to a directory counts as a link here and is refused; removeFile takes it away.
  bool removeFolder(std::string_view name) override {
    const std::string path = pathOf(Operation::kRemoveDirectory, name);
    const std::string entry = real() + std::string(name);
    const EntryStatus found = statusOf(entry);
    if (found.type == EntryType::kMissing) return false;
    if (found.type != EntryType::kDirectory) {
      throw RunError(errorcode::kFileFailure, path, "Not a directory");
    }
    refuseChange(entry, path);
    refuseHeld(entry, path);
    if (!fs_.entriesOf(entry + "/").empty()) {
      throw RunError(errorcode::kFileFailure, path, "Directory not empty");
    }
    // With the inode gone from the table, folder objects still open on it throw from real() at
    // their next use.
    fs_.directories_.erase(entry + "/");
    return true;
  }

  // Replaces a file or link already at the new name. Directories are neither moved nor replaced.
  // The refusals all come before the first change, so a refused rename leaves both names as they
  // were.
  void rename(std::string_view name, Folder& to, std::string_view toName) override {
    auto* const target = dynamic_cast<MemoryFolder*>(&to);
    if (target == nullptr || &target->fs_ != &fs_) {
      // A logic_error and not a RunError: mixing file systems is a mistake in the calling code,
      // not a failure of a run.
      throw std::logic_error("a rename between folders of two file systems");
    }
    const std::string path = pathOf(Operation::kRename, name);
    const std::string toPath = target->prefix_ + std::string(toName);
    checkName(toName, toPath);
    const std::string from = real() + std::string(name);
    const std::string into = target->real() + std::string(toName);
    const EntryStatus source = statusOf(from);
    if (source.type == EntryType::kMissing) {
      throw RunError(errorcode::kPathNotFound, path, "No such file or directory");
    }
    if (source.type == EntryType::kDirectory || statusOf(into).type == EntryType::kDirectory) {
      throw RunError(errorcode::kFileFailure, toPath, "Is a directory");
    }
    refuseChange(from, path);
    refuseChange(into, toPath);
    refuseHeld(from, path);
    refuseHeld(into, toPath);
    // Without this return, the erase below would destroy the file being renamed.
    if (from == into) return;
    fs_.files_.erase(into);
    fs_.links_.erase(into);
    fs_.links_.erase(into + "/");
    // A link moves under the same kind of key it had, with or without the slash, and its target is
    // carried over unchanged.
    for (const std::string& suffix : {std::string(), std::string("/")}) {
      if (const auto link = fs_.links_.find(from + suffix); link != fs_.links_.end()) {
        fs_.links_[into + suffix] = link->second;
        fs_.links_.erase(link);
        return;
      }
    }
    // The node itself moves, so identity, stamp and open handles carry over to the new name.
    fs_.files_[into] = fs_.files_.at(from);
    fs_.files_.erase(from);
  }

  void sync() override {
    fs_.fault(Operation::kSyncDirectory, prefix_);
    // Called for its throw when the folder has been removed.
    real();
  }

  FileUse fileUse(std::string_view name) override {
    const std::string path = pathOf(Operation::kFileUse, name);
    // A link is probed for the file it leads to, as the real one does.
    const auto file = fs_.files_.find(fs_.followed(real() + std::string(name)));
    return file == fs_.files_.end() ? FileUse::kFree : file->second->use;
  }

  // An empty name asks about the folder itself. A missing entry passes, and so does one that does
  // not lead to a file.
  void checkWritable(std::string_view name) override {
    if (name.empty()) {
      fs_.fault(Operation::kCheck, prefix_);
      const std::string here = real();
      if (const auto refused = fs_.refusal(here)) {
        throw RunError(errorcode::kFileFailure, prefix_, *refused);
      }
      return;
    }
    const std::string path = pathOf(Operation::kCheck, name);
    const std::string entry = real() + std::string(name);
    if (!fs_.hasEntry(entry)) return;
    const std::string file = fs_.followed(entry);
    if (fs_.files_.count(file) != 0) refuseWrite(file, path);
  }

  // An empty name asks about the folder itself. Only holds are looked at: the entry need not
  // exist, and read-only mounts play no part.
  void checkRemovable(std::string_view name) override {
    if (name.empty()) {
      fs_.fault(Operation::kCheck, prefix_);
      refuseHeld(real(), prefix_);
      return;
    }
    const std::string path = pathOf(Operation::kCheck, name);
    refuseHeld(real() + std::string(name), path);
  }

  // True only for a file of the user's own that is not marked otherwise and has a single name. A
  // link gives false, as its own path is not among the files.
  bool recreatable(std::string_view name) override {
    const std::string path = pathOf(Operation::kLookUp, name);
    const std::string entry = real() + std::string(name);
    const auto file = fs_.files_.find(entry);
    if (file == fs_.files_.end() || !file->second->ours || fs_.notRecreatable_.count(entry) != 0) {
      return false;
    }
    // Hard links share one node, so names are counted by comparing pointers. A file also reachable
    // under a second name counts 2, and recreating it would part the two.
    const auto names = std::count_if(fs_.files_.begin(), fs_.files_.end(), [&](const auto& other) {
      return other.second == file->second;
    });
    return names == 1;
  }

 private:
  // The folder's real prefix now; 75 once it has been removed.
  std::string real() const {
    const std::optional<std::string> here = fs_.prefixOfInode(inode_);
    if (!here) throw RunError(errorcode::kFileFailure, prefix_, "No such file or directory");
    return *here;
  }

  // prefix + name for an operation: its fault thrown, 64 for an unusable name.
  std::string pathOf(Operation op, std::string_view name) const {
    const std::string path = prefix_ + std::string(name);
    // The fault comes first, so the hook sees the attempt and its error wins even when the name is
    // unusable.
    fs_.fault(op, path);
    checkName(name, path);
    if (name == "." || name == "..") {
      throw RunError(errorcode::kBadFileName, path, "not a usable file name");
    }
    return path;
  }

  // What the entry at the real path is, not followed.
  EntryStatus statusOf(const std::string& entry) const {
    // Left untouched, this stands for a missing entry, which callers test as kMissing.
    EntryStatus found;
    // Links are looked for first and under both kinds of key, so that a link is never taken for
    // what it leads to.
    if (fs_.links_.count(entry) != 0 || fs_.links_.count(entry + "/") != 0) {
      found.type = EntryType::kLink;
      found.stamp = {0777, 0};
      found.ours = true;
    } else if (const auto file = fs_.files_.find(entry); file != fs_.files_.end()) {
      found.type = EntryType::kFile;
      found.identity = {1, file->second->inode};
      found.size = file->second->bytes.size();
      found.stamp = file->second->stamp;
      found.ours = file->second->ours;
    } else if (const auto folder = fs_.directories_.find(entry + "/");
               folder != fs_.directories_.end()) {
      found.type = EntryType::kDirectory;
      found.identity = {1, folder->second};
      found.stamp = {0755, 0};
      found.ours = fs_.foreignDirectories_.count(folder->second) == 0;
    }
    return found;
  }

  // Refuses a change of the entry at the real path on a read-only mount.
  void refuseChange(const std::string& entry, const std::string& path) const {
    if (const auto refused = fs_.refusal(entry)) {
      throw RunError(errorcode::kFileFailure, path, *refused);
    }
  }

  // Refuses writing the file at the real path: a read-only mount, or no
  // write bit for its owner.
  void refuseWrite(const std::string& file, const std::string& path) const {
    // The file must exist, since its node is fetched with at(); callers have found it before.
    refuseChange(file, path);
    // 0200 is the owner's write bit: 0644 has it, 0444 does not.
    if ((fs_.files_.at(file)->stamp.mode & 0200) == 0) {
      throw RunError(errorcode::kFileFailure, path, "Permission denied");
    }
  }

  // Refuses removing or renaming an entry that another program holds.
  void refuseHeld(const std::string& entry, const std::string& path) const {
    // A hold on a directory may be noted with its slash, so both forms are tried.
    if (fs_.removalHeld_.count(entry) != 0 || fs_.removalHeld_.count(entry + "/") != 0) {
      throw RunError(errorcode::kSharingConflict, path, std::string(kInUseReason));
    }
  }

  MemoryFileSystem& fs_;
  std::uint64_t inode_;
  std::string prefix_;
};

// The common opening steps of an operation on a named entry: fault, then name, then directory, so
// a bad name in a missing directory is reported as a bad name. No slash is added here, so the
// directory must bring its own; "NEW" and "A.DAT" would join to "NEWA.DAT".
std::string MemoryFileSystem::entryFor(Operation op, std::string_view directory,
                                       std::string_view name) const {
  const std::string path = std::string(directory) + std::string(name);
  fault(op, path);
  checkName(name, path);
  existingDirectoryOf(path);
  return path;
}

// The hook returns 0 to let the operation go on; another value becomes the code of the error
// thrown. It is const so that size() and other const queries can fail too.
void MemoryFileSystem::fault(Operation op, const std::string& path) const {
  if (!fault_) return;
  if (const int code = fault_(op, path)) throw RunError(code, path, "injected fault");
}

// Takes the next inode and the next tick but enters no path; the caller puts the node into files_.
std::shared_ptr<Node> MemoryFileSystem::newNode(std::vector<std::uint8_t> bytes) {
  auto node = std::make_shared<Node>();
  node->bytes = std::move(bytes);
  node->inode = ++lastInode_;
  node->stamp = {kNewFileMode, tick()};
  return node;
}

// Follows links, and throws std::out_of_range when no file is there.
void MemoryFileSystem::setMode(const std::string& path, std::uint32_t mode) {
  files_.at(followed(path))->stamp.mode = mode;
}

// A directory is given with its slash, a file without. Directories are marked by inode, so one
// removed and made again under the same name is no longer foreign.
void MemoryFileSystem::setForeign(const std::string& pathOrPrefix) {
  if (const auto folder = directories_.find(pathOrPrefix); folder != directories_.end()) {
    foreignDirectories_.insert(folder->second);
  } else {
    files_.at(pathOrPrefix)->ours = false;
  }
}

std::map<std::string, FileStamp> MemoryFileSystem::stamps() const {
  std::map<std::string, FileStamp> all;
  for (const auto& [path, node] : files_) all.emplace(path, node->stamp);
  return all;
}

// Expects a path with its links resolved. A mount "OLD/" covers "OLD/A.DAT" and "OLD/" but not the
// entry "OLD", because the slash is part of the comparison.
std::optional<std::string> MemoryFileSystem::refusal(const std::string& real) const {
  for (const std::string& mount : readOnlyMounts_) {
    if (real.compare(0, mount.size(), mount) == 0) return "Read-only file system";
  }
  return std::nullopt;
}

std::optional<std::string> MemoryFileSystem::prefixOfInode(std::uint64_t inode) const {
  for (const auto& [prefix, known] : directories_) {
    if (known == inode) return prefix;
  }
  return std::nullopt;
}

// Adding a directory again keeps its inode, so folders already open on it stay valid. Parents are
// not added.
void MemoryFileSystem::addDirectory(const std::string& prefix) {
  if (directories_.count(prefix) == 0) directories_[prefix] = ++lastInode_;
}

// Replacing content keeps the node, and with it the inode, mode and owner; hard links and open
// handles see the new bytes. The path is taken as it stands, with no link followed.
void MemoryFileSystem::putFile(const std::string& path, std::vector<std::uint8_t> bytes) {
  std::shared_ptr<Node>& node = files_[path];
  if (node) {
    node->bytes = std::move(bytes);
    node->stamp.modified = tick();
  } else {
    node = newNode(std::move(bytes));
  }
}

// Both names share one node afterwards. The right side is evaluated first, so a missing existing
// file throws before an empty slot is made for the new name.
void MemoryFileSystem::linkFile(const std::string& path, const std::string& existing) {
  files_[path] = files_.at(existing);
}

// A link to a directory is given with a slash on both sides: "OLD/" to "DATA/" turns "OLD/A.DAT"
// into "DATA/A.DAT". Without the slashes it is a link to a file.
void MemoryFileSystem::linkSymbolic(const std::string& path, const std::string& target) {
  links_[path] = target;
}

void MemoryFileSystem::setFileUse(const std::string& path, FileUse use) {
  files_.at(followed(path))->use = use;
}

// Takes the stored path and does not follow links. The reference sees later writes to the file.
const std::vector<std::uint8_t>& MemoryFileSystem::file(const std::string& path) const {
  auto it = files_.find(path);
  if (it == files_.end()) throw std::out_of_range("no file " + path);
  return it->second->bytes;
}

std::map<std::string, std::vector<std::uint8_t>> MemoryFileSystem::files() const {
  std::map<std::string, std::vector<std::uint8_t>> all;
  for (const auto& [path, node] : files_) all.emplace(path, node->bytes);
  return all;
}

// Counts under the path the caller used, not the real one, and includes opens for writing that
// fell back to reading.
int MemoryFileSystem::openCount(const std::string& path) const {
  auto it = opens_.find(path);
  return it == opens_.end() ? 0 : it->second;
}

int MemoryFileSystem::readOpenCount(const std::string& path) const {
  auto it = readOpens_.find(path);
  return it == readOpens_.end() ? 0 : it->second;
}

bool MemoryFileSystem::isLocked(const std::string& prefix) const {
  return locked_.count(realDirectory(prefix)) != 0;
}

// Replaces one link at a time and starts again from the front, since a target may itself run
// through links. With "A/" to "B/" and "B/" to "C/", "A/X/" becomes "B/X/" and then "C/X/". Up to
// kMostLinks replacements succeed; a loop of links runs past that and throws.
std::string MemoryFileSystem::realDirectory(const std::string& prefix) const {
  std::string real = prefix;
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    // The shortest directory part of real that is a link.
    std::size_t end = real.find('/');
    while (end != std::string::npos && links_.count(real.substr(0, end + 1)) == 0) {
      end = real.find('/', end + 1);
    }
    if (end == std::string::npos) return real;
    real = links_.at(real.substr(0, end + 1)) + real.substr(end + 1);
  }
  throw RunError(errorcode::kFileFailure, prefix, "too many levels of symbolic links");
}

// Resolves the directories on the way but not the last component, which is what a change to the
// entry itself needs.
std::string MemoryFileSystem::realEntry(const std::string& path) const {
  return realDirectory(parentOf(path)) + lastOf(path);
}

// Resolves the last component too. A link to a directory is keyed with a slash and so is not
// followed here; isFolder adds the slash to see through it. The result need not exist.
std::string MemoryFileSystem::followed(const std::string& path) const {
  std::string real = realEntry(path);
  for (int hops = 0; hops <= kMostLinks; ++hops) {
    const auto link = links_.find(real);
    if (link == links_.end()) return real;
    real = realEntry(link->second);
  }
  throw RunError(errorcode::kFileFailure, path, "too many levels of symbolic links");
}

// Takes the prefix with or without its slash, and names it in the error as it was given.
std::string MemoryFileSystem::existingDirectory(std::string_view prefix) const {
  const std::string given(prefix);
  const std::string real = realDirectory(prefixOf(prefix));
  if (directories_.count(real) == 0) {
    throw RunError(errorcode::kPathNotFound, given, "no such directory");
  }
  return real;
}

// The same for the directory that holds the path; the last component is not looked at.
std::string MemoryFileSystem::existingDirectoryOf(const std::string& path) const {
  const std::string real = realDirectory(parentOf(path));
  if (directories_.count(real) == 0)
    throw RunError(errorcode::kPathNotFound, path, "no such directory");
  return real;
}

bool MemoryFileSystem::isFolder(const std::string& real) const {
  return directories_.count(realDirectory(real + "/")) != 0;
}

bool MemoryFileSystem::hasEntry(const std::string& real) const {
  return files_.count(real) != 0 || links_.count(real) != 0 ||
         directories_.count(real + "/") != 0 || links_.count(real + "/") != 0;
}

// An open with write access and an open for reading share this body. Null means the file is
// missing and was not to be created; a missing directory throws instead.
std::unique_ptr<OpenFile> MemoryFileSystem::openFile(std::string_view directory,
                                                     std::string_view name, OpenMode mode,
                                                     bool writable) {
  const std::string path = entryFor(Operation::kOpen, directory, name);
  // A link whose target is missing is created through, like a missing file.
  const std::string real = followed(path);
  // entryFor has checked the directory the caller named; a link may lead into another, which must
  // exist as well.
  existingDirectoryOf(real);
  if (isFolder(real)) throw RunError(errorcode::kFileFailure, path, "is a directory");
  auto file = files_.find(real);
  if (file == files_.end()) {
    if (mode == OpenMode::kExistingOnly) return nullptr;
    // Only creating is refused outright on a read-only mount; an existing file there still opens,
    // for reading.
    if (const auto refused = refusal(real)) throw RunError(errorcode::kFileFailure, path, *refused);
    file = files_.emplace(real, newNode({})).first;
  }
  ++(writable ? opens_ : readOpens_)[path];
  // Where writing is refused, the open falls back to reading only, as the
  // real file systems' opens do.
  const bool canWrite =
      writable && (file->second->stamp.mode & 0200) != 0 && !refusal(real).has_value();
  return std::make_unique<MemoryFile>(*this, path, file->second, canWrite);
}

std::unique_ptr<OpenFile> MemoryFileSystem::open(std::string_view directory, std::string_view name,
                                                 OpenMode mode) {
  return openFile(directory, name, mode, true);
}

std::unique_ptr<OpenFile> MemoryFileSystem::openForReading(std::string_view directory,
                                                           std::string_view name) {
  return openFile(directory, name, OpenMode::kExistingOnly, false);
}

std::unique_ptr<DirectoryLock> MemoryFileSystem::lockDirectory(std::string_view directory) {
  const std::string prefix(directory);
  fault(Operation::kLock, prefix);
  // The lock is kept under the real prefix, so two spellings of one directory exclude each other.
  const std::string real = existingDirectory(directory);
  if (locked_.count(real) != 0) {
    throw RunError(errorcode::kSharingConflict, prefix, std::string(kDirectoryLockedReason));
  }
  return std::make_unique<MemoryDirectoryLock>(*this, real);
}

FileUse MemoryFileSystem::fileUse(std::string_view directory, std::string_view name) {
  const std::string path = entryFor(Operation::kFileUse, directory, name);
  const auto file = files_.find(followed(path));
  return file == files_.end() ? FileUse::kFree : file->second->use;
}

// Tells apart an entry that exists, one that is missing and a link that leads nowhere. A missing
// entry returns with only its name filled in.
FoundEntry MemoryFileSystem::lookUp(std::string_view directory, std::string_view name) {
  const std::string path = entryFor(Operation::kLookUp, directory, name);
  FoundEntry found;
  found.name = std::string(name);
  const std::string entry = realEntry(path);
  if (!hasEntry(entry)) return found;
  const std::string real = followed(path);
  // followed() leaves a link to a directory unresolved, so that case is resolved here with the
  // slash added.
  const std::string folder = realDirectory(real + "/");
  if (const auto file = files_.find(real); file != files_.end()) {
    found.kind = EntryKind::kExists;
    found.identity = {1, file->second->inode};
    found.size = file->second->bytes.size();
  } else if (const auto known = directories_.find(folder); known != directories_.end()) {
    found.kind = EntryKind::kExists;
    found.identity = {1, known->second};
  } else {
    // A link to a missing file, or to a missing directory.
    const std::string target =
        links_.count(real + "/") != 0 ? folder.substr(0, folder.size() - 1) : real;
    // For a dangling link the answer is the place where its target would be created: NEW/A.DAT
    // linked to a missing DATA/B.DAT gives the identity of DATA/ and the name B.DAT.
    const auto targetDirectory = directories_.find(realDirectory(parentOf(target)));
    if (targetDirectory == directories_.end()) {
      throw RunError(errorcode::kPathNotFound, path, "a link into a missing directory");
    }
    found.kind = EntryKind::kDanglingLink;
    found.targetDirectory = {1, targetDirectory->second};
    found.targetName = lastOf(target);
  }
  return found;
}

std::vector<std::string> MemoryFileSystem::listDirectory(std::string_view directory) const {
  return entriesOf(existingDirectory(directory));
}

std::vector<std::string> MemoryFileSystem::entriesOf(const std::string& real) const {
  std::set<std::string> names;
  const auto collect = [&](const std::string& path) {
    // Leaves out the directory itself, so rest is not empty when its last character is read below.
    if (path.size() <= real.size() || path.compare(0, real.size(), real) != 0) return;
    std::string rest = path.substr(real.size());
    if (rest.back() == '/') rest.pop_back();  // a directory, or a link to one
    if (rest.find('/') == std::string::npos) names.insert(rest);
  };
  for (const auto& [path, node] : files_) collect(path);
  for (const auto& [prefix, inode] : directories_) collect(prefix);
  for (const auto& [path, target] : links_) collect(path);
  return {names.begin(), names.end()};
}

// Works on the maps directly: no fault, mount or hold is consulted, unlike the folder's
// removeFile. Returns whether anything was there.
bool MemoryFileSystem::removeFile(std::string_view directory, std::string_view name) {
  const std::string path = std::string(directory) + std::string(name);
  const std::string entry = realEntry(path);
  if (directories_.count(entry + "/") != 0) {
    throw RunError(errorcode::kFileFailure, path, "is a directory");
  }
  // A link to a directory is removed as a link.
  return links_.erase(entry) + links_.erase(entry + "/") + files_.erase(entry) != 0;
}

std::unique_ptr<Folder> MemoryFileSystem::openFolder(std::string_view directory) {
  fault(Operation::kOpenFolder, std::string(directory));
  const std::string real = existingDirectory(directory);
  // The folder keeps the caller's spelling for messages, with a slash added where it was missing,
  // as it puts names straight behind it.
  return std::make_unique<MemoryFolder>(*this, directories_.at(real), prefixOf(directory));
}

void MemoryFileSystem::checkWritable(std::string_view directory, std::string_view name) {
  if (name.empty()) {
    fault(Operation::kCheck, std::string(directory));
    if (const auto refused = refusal(existingDirectory(directory))) {
      throw RunError(errorcode::kFileFailure, std::string(directory), *refused);
    }
    return;
  }
  const std::string path = entryFor(Operation::kCheck, directory, name);
  const auto file = files_.find(followed(path));
  // A missing file passes; whether it could be created is asked with an empty name, which tests
  // the directory.
  if (file == files_.end()) return;
  if (const auto refused = refusal(file->first)) {
    throw RunError(errorcode::kFileFailure, path, *refused);
  }
  if ((file->second->stamp.mode & 0200) == 0) {
    throw RunError(errorcode::kFileFailure, path, "Permission denied");
  }
}

FileIdentity MemoryFileSystem::directoryIdentity(std::string_view directory) {
  fault(Operation::kDirectoryIdentity, std::string(directory));
  return {1, directories_.at(existingDirectory(directory))};
}

// Existing content is kept, and writing starts over it; dropping it is left to the handle's
// empty().
std::unique_ptr<OutputFile> MemoryFileSystem::openOutput(std::string_view directory,
                                                         std::string_view name,
                                                         const OutputCheck& check) {
  const std::string path = std::string(directory) + std::string(name);
  fault(Operation::kOpenOutput, path);
  checkName(name, path);
  const std::string real = followed(path);
  // The place is made of a directory identity and a name, so the check can compare it with other
  // files whatever path led there.
  OutputPlace place{{1, directories_.at(existingDirectoryOf(path))}, std::string(name)};
  if (real != realEntry(path) && files_.count(real) == 0 && !isFolder(real)) {
    // A link to a missing file: the place is where the open would create it.
    place = {{1, directories_.at(existingDirectoryOf(real))}, lastOf(real)};
  }
  // The check runs before a file is created, so when it throws no new empty file is left behind.
  check(place);
  if (isFolder(real)) throw RunError(errorcode::kFileFailure, path, "is a directory");
  auto file = files_.find(real);
  if (file == files_.end()) file = files_.emplace(real, newNode({})).first;
  return std::make_unique<MemoryOutputFile>(*this, path, file->second);
}

}  // namespace slconvert::testing
