#include "files/posix_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "files/posix_error.h"
#include "files/unique_fd.h"

namespace slconvert {

namespace {

// Offsets beyond this cannot be passed to pread and pwrite.
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

class PosixFile final : public OpenFile {
 public:
  PosixFile(UniqueFd fd, std::string path, bool canRead, bool canWrite, FileIdentity identity)
      : fd_(std::move(fd)),
        path_(std::move(path)),
        canRead_(canRead),
        canWrite_(canWrite),
        identity_(identity) {}

  std::size_t readAt(std::uint64_t offset, Bytes buffer) override {
    if (!canRead_) throw RunError(errorcode::kFileFailure, path_, "opened without read access");
    // The file cannot hold bytes beyond the largest offset.
    if (offset >= kMaxOffset) return 0;
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), kMaxOffset - offset));
    std::size_t done = 0;
    while (done < wanted) {
      const ssize_t got = ::pread(fd_.get(), buffer.data() + done, wanted - done,
                                  static_cast<off_t>(offset + done));
      if (got < 0) {
        if (errno == EINTR) continue;
        throwPosixError(errno, FileOperation::kRead, path_);
      }
      if (got == 0) break;  // end of file
      done += static_cast<std::size_t>(got);
    }
    return done;
  }

  void writeAt(std::uint64_t offset, ConstBytes bytes) override {
    if (!canWrite_) {
      throw RunError(errorcode::kFileFailure, path_, "opened without write access");
    }
    if (offset > kMaxOffset || bytes.size() > kMaxOffset - offset) {
      throwPosixError(EFBIG, FileOperation::kWrite, path_);
    }
    // A short write stores what fits; the next call reports why the rest did
    // not (ENOSPC, EFBIG), so partial writes are continued until done or
    // refused.
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                                   static_cast<off_t>(offset + done));
      if (put < 0) {
        if (errno == EINTR) continue;
        throwPosixError(errno, FileOperation::kWrite, path_);
      }
      if (put == 0) {
        throw RunError(errorcode::kDiskFull, path_, "stored fewer bytes than asked");
      }
      done += static_cast<std::size_t>(put);
    }
  }

  void flush() override {
    while (::fdatasync(fd_.get()) != 0) {
      if (errno == EINTR) continue;
      // Files that cannot be synchronised (special file systems) keep what
      // the writes stored; there is nothing more to wait for.
      if (errno == EINVAL || errno == EROFS) return;
      throwPosixError(errno, FileOperation::kFlush, path_);
    }
  }

  FileIdentity identity() const override { return identity_; }

 private:
  UniqueFd fd_;
  std::string path_;
  bool canRead_;
  bool canWrite_;
  FileIdentity identity_;
};

// O_NONBLOCK keeps an open from waiting on a file another program holds a
// lease on (reported as a sharing conflict) or on a pipe. It stays set: it
// changes nothing for reads and writes of a regular file.
constexpr int kOpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// A file opened with the access the file system granted, or, when it granted
// none, an invalid descriptor and the error of the last attempt.
struct OpenedFile {
  UniqueFd fd;
  bool canRead = false;
  bool canWrite = false;
  int error = 0;
};

// The access an open asks for: the most the file system grants, or reading
// only.
enum class Access { kMost, kReadOnly };

// The access modes tried in turn: read-write, then write-only, then
// read-only; or read-only alone.
std::span<const int> accessModes(Access access) {
  static constexpr std::array<int, 3> kMost = {O_RDWR, O_WRONLY, O_RDONLY};
  static constexpr std::array<int, 1> kReadOnly = {O_RDONLY};
  if (access == Access::kReadOnly) return kReadOnly;
  return kMost;
}

// Opens name in the directory with the first access mode the file system
// grants (accessModes). Refusals other than of the access stop at once.
OpenedFile openWithFallback(int directoryFd, const char* name, Access wanted) {
  OpenedFile file;
  for (const int access : accessModes(wanted)) {
    file.fd = UniqueFd(::openat(directoryFd, name, access | kOpenFlags));
    if (file.fd.valid()) {
      file.canRead = access != O_WRONLY;
      file.canWrite = access != O_RDONLY;
      return file;
    }
    file.error = errno;
    if (file.error != EACCES && file.error != EPERM && file.error != EROFS) break;
  }
  return file;
}

// A file opened in a directory, with its name as found.
struct FoundFile {
  OpenedFile file;
  std::string spelling;
};

// Opens fileName in the directory, matched against its entries, with the
// access asked for. A missing file is created with the name as given
// (kCreateMissing) or gives nothing (kExistingOnly). path names the file in
// messages.
std::optional<FoundFile> openInDirectory(FoundDirectory& directory, const std::string& fileName,
                                         const std::string& path, OpenMode mode, Access access) {
  const std::optional<std::string> entry = NameResolver::findEntry(directory, fileName, path);
  const int directoryFd = directory.fd();
  FoundFile found{OpenedFile{}, entry ? *entry : fileName};
  // A link whose target is missing is created through, like any missing file.
  struct stat status;
  const bool missing = !entry || (::fstatat(directoryFd, found.spelling.c_str(), &status, 0) != 0 &&
                                  errno == ENOENT);
  if (missing && mode == OpenMode::kExistingOnly) return std::nullopt;
  if (missing) {
    found.file.fd = UniqueFd(
        ::openat(directoryFd, found.spelling.c_str(), O_RDWR | O_CREAT | kOpenFlags, 0666));
    if (!found.file.fd.valid()) throwPosixError(errno, FileOperation::kCreate, path);
    found.file.canRead = true;
    found.file.canWrite = true;
  } else {
    found.file = openWithFallback(directoryFd, found.spelling.c_str(), access);
    if (!found.file.fd.valid()) throwPosixError(found.file.error, FileOperation::kOpen, path);
  }
  return found;
}

// Opens path with one call where it is likely to be: where it was found
// before, else in its directory as found before, else as given. Every
// component then is the entry a lookup would choose, since an exact spelling
// wins. Gives an invalid descriptor when the path does not open there, for
// whatever reason; a lookup then finds out afresh and tells the failures
// apart.
OpenedFile openWhereLikely(const std::string& path, std::size_t fileStart, FoundPaths& foundPaths,
                           Access access) {
  std::optional<OpenedFile> known = foundPaths.openWhereFound(
      path, [access](const std::string& spelling) -> std::optional<OpenedFile> {
        OpenedFile file = openWithFallback(AT_FDCWD, spelling.c_str(), access);
        if (!file.fd.valid()) return std::nullopt;
        return file;
      });
  if (known) return std::move(*known);
  const std::string* directory = foundPaths.spellingOf(path.substr(0, fileStart));
  const std::string guess = directory ? *directory + path.substr(fileStart) : path;
  return openWithFallback(AT_FDCWD, guess.c_str(), access);
}

// Looks path up component by component, opens the file (creating it when
// missing, as the mode says) and remembers where it was found.
std::optional<OpenedFile> lookUp(const std::string& path, std::size_t fileStart,
                                 NameResolver& resolver, OpenMode mode, Access access) {
  FoundDirectory directory = resolver.openDirectory(path, fileStart);
  std::optional<FoundFile> found =
      openInDirectory(directory, path.substr(fileStart), path, mode, access);
  if (!found) return std::nullopt;
  resolver.foundPaths().remember(path, directory.spelling() + found->spelling);
  return std::move(found->file);
}

// Opens a directory prefix for reading, as locking it needs: where it was
// found before, else as given, else where a lookup finds it.
UniqueFd openLockableDirectory(const std::string& path, NameResolver& resolver) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const auto openAt = [](const std::string& spelling) -> std::optional<UniqueFd> {
    UniqueFd fd(::open(spelling.empty() ? "." : spelling.c_str(), kFlags));
    if (!fd.valid()) return std::nullopt;
    return fd;
  };
  if (std::optional<UniqueFd> known = resolver.foundPaths().openWhereFound(path, openAt)) {
    return std::move(*known);
  }
  if (std::optional<UniqueFd> given = openAt(path)) return std::move(*given);
  const FoundDirectory directory = resolver.openDirectory(path, path.size());
  UniqueFd fd(::openat(directory.fd(), ".", kFlags));
  if (!fd.valid()) throwPosixError(errno, FileOperation::kLock, path);
  return fd;
}

// The lock of a directory: an flock on a descriptor of its own, released as
// the descriptor is closed.
class PosixDirectoryLock final : public DirectoryLock {
 public:
  explicit PosixDirectoryLock(UniqueFd fd) : fd_(std::move(fd)) {}

 private:
  UniqueFd fd_;
};

// Throws 64 for a path the file system cannot take at all.
void checkUsablePath(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    throw RunError(errorcode::kBadFileName, path, "not a usable file name");
  }
  if (path.size() >= PATH_MAX) throwPosixError(ENAMETOOLONG, FileOperation::kResolve, path);
}

// Opens directory + name with the access asked for, as FileSystem::open
// says, after the rule of names of PosixFileSystem.
std::unique_ptr<OpenFile> openPath(NameResolver& resolver, std::string_view directory,
                                   std::string_view name, OpenMode mode, Access access) {
  // The path is the name appended to the prefix.
  const std::string path = std::string(directory) + std::string(name);
  if (name.empty() || name.find('/') != std::string_view::npos) {
    throw RunError(errorcode::kBadFileName, path, "not a usable file name");
  }
  checkUsablePath(path);

  const std::size_t fileStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  OpenedFile file = openWhereLikely(path, fileStart, resolver.foundPaths(), access);
  if (!file.fd.valid()) {
    std::optional<OpenedFile> found = lookUp(path, fileStart, resolver, mode, access);
    if (!found) return nullptr;
    file = std::move(*found);
  }

  struct stat status;
  if (::fstat(file.fd.get(), &status) != 0) throwPosixError(errno, FileOperation::kOpen, path);
  if (S_ISDIR(status.st_mode)) throwPosixError(EISDIR, FileOperation::kOpen, path);
  if (!S_ISREG(status.st_mode)) {
    throw RunError(errorcode::kFileFailure, path, "not a regular file");
  }
  const FileIdentity identity{static_cast<std::uint64_t>(status.st_dev),
                              static_cast<std::uint64_t>(status.st_ino)};
  return std::make_unique<PosixFile>(std::move(file.fd), path, file.canRead, file.canWrite,
                                     identity);
}

}  // namespace

PosixFileSystem::PosixFileSystem() {
  struct sigaction action;
  std::memset(&action, 0, sizeof action);
  action.sa_handler = SIG_IGN;
  sigemptyset(&action.sa_mask);
  ::sigaction(SIGXFSZ, &action, nullptr);
}

std::unique_ptr<OpenFile> PosixFileSystem::open(std::string_view directory, std::string_view name,
                                                OpenMode mode) {
  return openPath(resolver_, directory, name, mode, Access::kMost);
}

std::unique_ptr<OpenFile> PosixFileSystem::openForReading(std::string_view directory,
                                                          std::string_view name) {
  return openPath(resolver_, directory, name, OpenMode::kExistingOnly, Access::kReadOnly);
}

std::unique_ptr<DirectoryLock> PosixFileSystem::lockDirectory(std::string_view directory) {
  std::string path(directory);
  checkUsablePath(path);
  // A prefix ends in a separator; the lookup goes by whole components.
  if (!path.empty() && path.back() != '/') path += '/';
  UniqueFd fd = openLockableDirectory(path, resolver_);
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const std::string subject = path.empty() ? "." : path;
    if (errno == EWOULDBLOCK) {
      throw RunError(errorcode::kSharingConflict, subject, std::string(kDirectoryLockedReason));
    }
    throwPosixError(errno, FileOperation::kLock, subject);
  }
  return std::make_unique<PosixDirectoryLock>(std::move(fd));
}

}  // namespace slconvert
