#include "files/posix_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <stdexcept>
#include <utility>

#include "base/posix_message.h"
#include "base/run_error.h"
#include "files/posix_error.h"
#include "files/posix_file.h"
#include "files/unique_fd.h"

namespace slconvert {

namespace {

// O_NONBLOCK keeps an open from waiting on a FIFO or a lease; it changes
// nothing for a regular file.
constexpr int kFileFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

EntryType typeOf(const struct stat& status) {
  if (S_ISREG(status.st_mode)) return EntryType::kFile;
  if (S_ISDIR(status.st_mode)) return EntryType::kDirectory;
  if (S_ISLNK(status.st_mode)) return EntryType::kLink;
  return EntryType::kOther;
}

EntryStatus statusOf(const struct stat& status) {
  EntryStatus entry;
  entry.type = typeOf(status);
  entry.identity = identityOf(status);
  if (entry.type == EntryType::kFile) entry.size = static_cast<std::uint64_t>(status.st_size);
  entry.stamp = stampOf(status);
  entry.ours = status.st_uid == ::geteuid();
  return entry;
}

// The entry name of the folder whose descriptor is at, not followed, into
// status: false when there is none; any other failure throws as one of
// operation on path.
bool look(int at, const std::string& name, struct stat& status, FileOperation operation,
          const std::string& path) {
  if (::fstatat(at, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno == ENOENT) return false;
  throwPosixError(errno, operation, path);
}

// The reason an open without following a link gives for an entry that is
// one, or that is no directory.
[[noreturn]] void refuseEntry(int at, const char* name, const std::string& path, int error,
                              FileOperation operation) {
  struct stat status;
  if ((error == ELOOP || error == ENOTDIR) &&
      ::fstatat(at, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) {
      throw RunError(errorcode::kFileFailure, path, "is a symbolic link");
    }
    if (error == ENOTDIR) throw RunError(errorcode::kFileFailure, path, "not a directory");
  }
  throwPosixError(error, operation, path);
}

std::unique_ptr<FolderFile> fileOf(UniqueFd fd, const std::string& path, FileAccess access) {
  struct stat status;
  if (::fstat(fd.get(), &status) != 0) throwPosixError(errno, FileOperation::kOpen, path);
  if (!S_ISREG(status.st_mode)) {
    throw RunError(errorcode::kFileFailure, path, "not a regular file");
  }
  return std::make_unique<PosixFile>(std::move(fd), path, true, access == FileAccess::kReadWrite,
                                     identityOf(status));
}

}  // namespace

std::unique_ptr<Folder> openPosixFolder(int at, const char* name, const std::string& path,
                                        std::string prefix, NameResolver* resolver,
                                        std::string spelling) {
  UniqueFd fd(::openat(at, name, kFolderFlags));
  if (!fd.valid()) {
    if (errno == ENOENT) return nullptr;
    refuseEntry(at, name, path, errno, FileOperation::kOpen);
  }
  return std::make_unique<PosixFolder>(FoundDirectory(std::move(fd), true, std::move(spelling)),
                                       std::move(prefix), resolver);
}

PosixFolder::PosixFolder(FoundDirectory directory, std::string prefix, NameResolver* resolver)
    : directory_(std::move(directory)), prefix_(std::move(prefix)), resolver_(resolver) {}

void PosixFolder::made(std::string_view name) {
  if (resolver_ != nullptr) resolver_->madeEntry(directory_.spelling(), std::string(name));
}

void PosixFolder::removed(std::string_view name) {
  if (resolver_ != nullptr) resolver_->removedEntry(directory_.spelling(), std::string(name));
}

std::string PosixFolder::pathOf(std::string_view name) const {
  std::string path = prefix_ + std::string(name);
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos) {
    throw RunError(errorcode::kBadFileName, path, "not a usable file name");
  }
  return path;
}

EntryStatus PosixFolder::self() {
  struct stat status;
  if (::fstat(fd(), &status) != 0) throwPosixError(errno, FileOperation::kResolve, prefix_);
  return statusOf(status);
}

namespace {

// The absolute path of the directory open as at, found by climbing: at each
// level the parent is listed for the entry that is the directory below (by
// its identity), up to the root, which is its own parent. For a system
// without /proc, or a path longer than it gives.
std::string pathByClimbing(int at, const std::string& prefix) {
  UniqueFd below(::openat(at, ".", kFolderFlags));
  if (!below.valid()) throwPosixError(errno, FileOperation::kResolve, prefix);
  std::vector<std::string> names;  // from the directory up
  for (;;) {
    struct stat self;
    if (::fstat(below.get(), &self) != 0) throwPosixError(errno, FileOperation::kResolve, prefix);
    UniqueFd parent(::openat(below.get(), "..", kFolderFlags));
    struct stat up;
    if (!parent.valid() || ::fstat(parent.get(), &up) != 0) {
      throwPosixError(errno, FileOperation::kResolve, prefix);
    }
    if (identityOf(up) == identityOf(self)) break;
    FoundDirectory listing(UniqueFd(::openat(parent.get(), ".", kFolderFlags)), true, "");
    if (listing.fd() < 0) throwPosixError(errno, FileOperation::kResolve, prefix);
    std::string found;
    for (const std::string& name : listing.entries(prefix)) {
      struct stat entry;
      if (::fstatat(parent.get(), name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 &&
          S_ISDIR(entry.st_mode) && identityOf(entry) == identityOf(self)) {
        found = name;
        break;
      }
    }
    if (found.empty()) {
      throw RunError(errorcode::kFileFailure, prefix, "where this directory lies cannot be told");
    }
    names.push_back(std::move(found));
    below = std::move(parent);
  }
  std::reverse(names.begin(), names.end());
  std::string path;
  for (const std::string& name : names) {
    path += '/';
    path += name;
  }
  return path.empty() ? "/" : path;
}

}  // namespace

std::string PosixFolder::resolvedPath() {
  const std::string link = "/proc/self/fd/" + std::to_string(fd());
  std::string target(PATH_MAX, '\0');
  const ssize_t length = ::readlink(link.c_str(), target.data(), target.size());
  // /proc not mounted, or a path it would cut short.
  if (length < 0 || static_cast<std::size_t>(length) == target.size()) {
    return pathByClimbing(fd(), prefix_);
  }
  target.resize(static_cast<std::size_t>(length));
  return target;
}

std::vector<std::string> PosixFolder::list() {
  std::vector<std::string> names = directory_.entries(prefix_);
  std::sort(names.begin(), names.end());
  return names;
}

EntryStatus PosixFolder::status(std::string_view name) {
  const std::string path = pathOf(name);
  const std::string entry(name);
  struct stat status;
  if (!look(fd(), entry, status, FileOperation::kResolve, path)) return {};
  return statusOf(status);
}

std::unique_ptr<Folder> PosixFolder::openFolder(std::string_view name) {
  const std::string path = pathOf(name);
  return openPosixFolder(fd(), std::string(name).c_str(), path, path + '/', resolver_,
                         directory_.spelling() + std::string(name) + '/');
}

std::unique_ptr<Folder> PosixFolder::makeFolder(std::string_view name, std::uint32_t mode) {
  const std::string path = pathOf(name);
  const std::string entry(name);
  if (::mkdirat(fd(), entry.c_str(), static_cast<mode_t>(mode & 07777)) != 0) {
    if (errno == EEXIST) return nullptr;
    throwPosixError(errno, FileOperation::kCreate, path);
  }
  made(name);
  // Opened without following a link: a link put in its place meanwhile is
  // refused, never worked in.
  std::unique_ptr<Folder> folder = openPosixFolder(fd(), entry.c_str(), path, path + '/', resolver_,
                                                   directory_.spelling() + entry + '/');
  if (!folder) throwPosixError(ENOENT, FileOperation::kOpen, path);
  return folder;
}

std::unique_ptr<FolderFile> PosixFolder::openFile(std::string_view name, FileAccess access) {
  const std::string path = pathOf(name);
  const std::string entry(name);
  const int flags = (access == FileAccess::kReadWrite ? O_RDWR : O_RDONLY) | kFileFlags;
  UniqueFd file(::openat(fd(), entry.c_str(), flags));
  if (!file.valid()) {
    if (errno == ENOENT) return nullptr;
    refuseEntry(fd(), entry.c_str(), path, errno, FileOperation::kOpen);
  }
  return fileOf(std::move(file), path, access);
}

std::unique_ptr<FolderFile> PosixFolder::openLinked(std::string_view name,
                                                    const FileIdentity& identity,
                                                    FileAccess access) {
  const std::string path = pathOf(name);
  const std::string entry(name);
  struct stat status;
  if (!look(fd(), entry, status, FileOperation::kResolve, path)) return nullptr;
  if (!S_ISLNK(status.st_mode)) return nullptr;
  // The operator's link is followed here, and what it leads to is taken
  // only when it is the file named.
  const int flags = access == FileAccess::kReadWrite ? O_RDWR : O_RDONLY;
  UniqueFd file(::openat(fd(), entry.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.valid()) {
    if (errno == ENOENT) return nullptr;
    throwPosixError(errno, FileOperation::kOpen, path);
  }
  if (::fstat(file.get(), &status) != 0) throwPosixError(errno, FileOperation::kOpen, path);
  if (!S_ISREG(status.st_mode) || identityOf(status) != identity) return nullptr;
  return std::make_unique<PosixFile>(std::move(file), path, true, access == FileAccess::kReadWrite,
                                     identity);
}

std::unique_ptr<FolderFile> PosixFolder::createFile(std::string_view name, std::uint32_t mode) {
  const std::string path = pathOf(name);
  const std::string entry(name);
  UniqueFd file(::openat(fd(), entry.c_str(), O_RDWR | O_CREAT | O_EXCL | kFileFlags,
                         static_cast<mode_t>(mode & 07777)));
  if (!file.valid()) throwPosixError(errno, FileOperation::kCreate, path);
  made(name);
  return fileOf(std::move(file), path, FileAccess::kReadWrite);
}

bool PosixFolder::removeFile(std::string_view name) {
  const std::string path = pathOf(name);
  const std::string entry(name);
  struct stat status;
  if (!look(fd(), entry, status, FileOperation::kRemove, path)) return false;
  if (S_ISDIR(status.st_mode)) throw RunError(errorcode::kFileFailure, path, posixMessage(EISDIR));
  const bool gone = ::unlinkat(fd(), entry.c_str(), 0) == 0;
  if (!gone && errno != ENOENT) throwPosixError(errno, FileOperation::kRemove, path);
  removed(name);
  return gone;
}

bool PosixFolder::removeFolder(std::string_view name) {
  const std::string path = pathOf(name);
  const std::string entry(name);
  struct stat status;
  if (!look(fd(), entry, status, FileOperation::kRemove, path)) return false;
  if (!S_ISDIR(status.st_mode)) {
    throw RunError(errorcode::kFileFailure, path, posixMessage(ENOTDIR));
  }
  const bool gone = ::unlinkat(fd(), entry.c_str(), AT_REMOVEDIR) == 0;
  if (!gone && errno != ENOENT) throwPosixError(errno, FileOperation::kRemove, path);
  removed(name);
  return gone;
}

void PosixFolder::rename(std::string_view name, Folder& to, std::string_view toName) {
  auto* const target = dynamic_cast<PosixFolder*>(&to);
  if (target == nullptr) throw std::logic_error("a rename between folders of two file systems");
  const std::string path = pathOf(name);
  const std::string toPath = target->pathOf(toName);
  const std::string entry(name);
  const std::string toEntry(toName);
  struct stat status;
  if (::fstatat(fd(), entry.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    throwPosixError(errno, FileOperation::kRename, path);
  }
  if (S_ISDIR(status.st_mode)) throwPosixError(EISDIR, FileOperation::kRename, path);
  if (::renameat(fd(), entry.c_str(), target->fd(), toEntry.c_str()) != 0) {
    // Named by the destination, where the refusals come from (a directory
    // there, no room, another file system).
    throwPosixError(errno, FileOperation::kRename, toPath);
  }
  removed(name);
  target->made(toName);
}

void PosixFolder::sync() {
  while (::fsync(fd()) != 0) {
    if (errno == EINTR) continue;
    if (errno == EINVAL || errno == EROFS) return;  // nothing that could be stored
    throwPosixError(errno, FileOperation::kFlush, prefix_);
  }
}

FileUse PosixFolder::fileUse(std::string_view name) {
  const std::string path = pathOf(name);
  const std::string entry(name);
  // Read access is all the lease needs.
  UniqueFd file(::openat(fd(), entry.c_str(), O_RDONLY | kFileFlags));
  if (!file.valid() && errno == ELOOP) {
    // A link, which a restore may write through: what it leads to is opened
    // when it is a regular file (and only then, as opening a device may do
    // something), and probed when it is still that file.
    struct stat target;
    if (::fstatat(fd(), entry.c_str(), &target, 0) != 0 || !S_ISREG(target.st_mode)) {
      return FileUse::kFree;
    }
    file = UniqueFd(::openat(fd(), entry.c_str(), O_RDONLY | (kFileFlags & ~O_NOFOLLOW)));
    struct stat opened;
    if (file.valid() &&
        (::fstat(file.get(), &opened) != 0 || identityOf(opened) != identityOf(target))) {
      return FileUse::kCannotTell;
    }
  }
  if (!file.valid()) {
    if (errno == ENOENT) return FileUse::kFree;
    if (errno == EWOULDBLOCK) return FileUse::kInUse;
    if (errno == EACCES || errno == EPERM) return FileUse::kCannotTell;
    throwPosixError(errno, FileOperation::kOpen, path);
  }
  return leaseProbe(file, path);
}

void PosixFolder::checkWritable(std::string_view name) {
  // The folder itself needs writing and searching to have its entries
  // changed.
  const std::string path = name.empty() ? prefix_ : pathOf(name);
  const std::string entry = name.empty() ? "." : std::string(name);
  const int wanted = name.empty() ? W_OK | X_OK : W_OK;
  if (::faccessat(fd(), entry.c_str(), wanted, AT_EACCESS) == 0) return;
  if (errno == ENOENT && !name.empty()) return;
  throw RunError(errorcode::kFileFailure, path, posixMessage(errno));
}

bool PosixFolder::recreatable(std::string_view name) {
  const std::string path = pathOf(name);
  const std::string file(name);
  struct stat status;
  if (!look(fd(), file, status, FileOperation::kResolve, path)) return false;
  if (!S_ISREG(status.st_mode) || status.st_nlink != 1 || status.st_uid != ::geteuid()) {
    return false;
  }
  struct stat folder;
  if (::fstat(fd(), &folder) != 0) throwPosixError(errno, FileOperation::kResolve, prefix_);
  const gid_t group = (folder.st_mode & S_ISGID) != 0 ? folder.st_gid : ::getegid();
  // The umask can only be read by setting it; it is set back at once.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (status.st_gid != group || (status.st_mode & 07777) != (0666 & ~mask)) return false;
  // Nor would a new file get the file's extended attributes (an access
  // list among them), and it would get the folder's default access list.
  if (::fgetxattr(fd(), "system.posix_acl_default", nullptr, 0) >= 0) return false;
  const UniqueFd opened(::openat(fd(), file.c_str(), O_RDONLY | kFileFlags));
  return opened.valid() && ::flistxattr(opened.get(), nullptr, 0) == 0;
}

}  // namespace slconvert
