#include "files/posix_file_system.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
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
#include "encoding/ascii_case.h"

namespace slconvert {

int posixErrorCode(int error, FileOperation operation) {
  const bool opening = operation == FileOperation::kResolve ||
                       operation == FileOperation::kCreate || operation == FileOperation::kOpen;
  const bool storing = operation == FileOperation::kWrite || operation == FileOperation::kFlush;
  if (error == ENOENT || error == ENOTDIR) return errorcode::kPathNotFound;
  if (error == ENAMETOOLONG || error == EILSEQ) return errorcode::kBadFileName;
  if (error == EINVAL && opening) return errorcode::kBadFileName;
  if (error == ENOSPC || error == EDQUOT) {
    if (operation == FileOperation::kCreate) return errorcode::kDirectoryFull;
    if (storing) return errorcode::kDiskFull;
  }
  if (error == EFBIG && storing) return errorcode::kDiskFull;
  if (error == EAGAIN || error == EWOULDBLOCK || error == ETXTBSY || error == EBUSY) {
    return errorcode::kSharingConflict;
  }
  return errorcode::kFileFailure;  // EACCES, EISDIR, EIO, ELOOP and the rest
}

namespace {

[[noreturn]] void throwPosixError(int error, FileOperation operation, const std::string& path) {
  throw RunError(posixErrorCode(error, operation), path, std::strerror(error));
}

// A file descriptor closed when it goes out of scope.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() {
    // A close failure after the data was made durable tells nothing useful,
    // and close must not be retried on Linux.
    if (fd_ >= 0) ::close(fd_);
  }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    UniqueFd old(std::exchange(fd_, std::exchange(other.fd_, -1)));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up ownership without closing.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_ = -1;
};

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

// Whether the directory holds an entry spelled exactly name (a dangling link
// counts). Needs only search access to the directory.
bool hasEntry(int directoryFd, const std::string& name, const std::string& path) {
  struct stat status;
  if (::fstatat(directoryFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return true;
  if (errno != ENOENT) throwPosixError(errno, FileOperation::kResolve, path);
  return false;
}

// "ambiguous: matches A, B and C", the names in byte order.
std::string ambiguity(std::vector<std::string> candidates) {
  std::sort(candidates.begin(), candidates.end());
  std::string text = "ambiguous: matches ";
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    if (i > 0) text += i + 1 == candidates.size() ? " and " : ", ";
    text += candidates[i];
  }
  return text;
}

// Bytes of directory entries read per call.
constexpr std::size_t kListingBlock = 32768;

// The entries of the directory that equal name ignoring case.
std::vector<std::string> entriesIgnoringCase(int directoryFd, const std::string& name,
                                             const std::string& path) {
  UniqueFd listing(::openat(directoryFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!listing.valid()) {
    // A directory that may be searched but not listed offers only the names
    // opened directly.
    if (errno == EACCES) return {};
    throwPosixError(errno, FileOperation::kResolve, path);
  }
  // The entries are read with getdents64 straight into a buffer: readdir
  // over fdopendir would add three calls (fstat, two fcntl) to each listing.
  // Each record holds its length and a NUL-terminated name at fixed offsets.
  std::vector<std::string> matches;
  std::vector<char> entries(kListingBlock);
  for (;;) {
    const ssize_t got = ::getdents64(listing.get(), entries.data(), entries.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throwPosixError(errno, FileOperation::kResolve, path);
    }
    if (got == 0) break;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      unsigned short length = 0;
      std::memcpy(&length, entries.data() + at + offsetof(dirent64, d_reclen), sizeof length);
      const std::string_view candidate(entries.data() + at + offsetof(dirent64, d_name));
      if (equalIgnoringCase(candidate, name)) matches.emplace_back(candidate);
      at += length;
    }
  }
  return matches;
}

// The entry of the directory that stands for name: the entry spelled as
// given, else the one spelled upper-case (the game's own names are), else the
// one entry that equals name ignoring case; nothing when no entry matches.
// Several entries of the last kind make the name ambiguous: 76, naming path
// and the candidates. path names the directory entry in messages.
std::optional<std::string> findEntry(int directoryFd, const std::string& name,
                                     const std::string& path) {
  if (hasEntry(directoryFd, name, path)) return name;
  const std::string upper = upperCased(name);
  if (upper != name && hasEntry(directoryFd, upper, path)) return upper;
  std::vector<std::string> matches = entriesIgnoringCase(directoryFd, name, path);
  if (matches.empty()) return std::nullopt;
  if (matches.size() > 1) throw RunError(errorcode::kPathNotFound, path, ambiguity(matches));
  return std::move(matches.front());
}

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

// A directory opened for lookups (O_PATH), with its path as found: each
// component spelled as the entry that matched, ending in '/'; "/" for the
// root and "" for the current directory.
struct FoundDirectory {
  UniqueFd fd;
  std::string spelling;
};

std::optional<FoundDirectory> openFoundDirectory(const std::string& spelling) {
  UniqueFd fd(::open(spelling.empty() ? "." : spelling.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) return std::nullopt;
  return FoundDirectory{std::move(fd), spelling};
}

// Opens the directory part of path (its first fileStart bytes), matching each
// component against the entries that exist. Starts from the deepest directory
// part found before that still opens, else from the root or the current
// directory, and remembers each directory part found on the way.
FoundDirectory openDirectory(const std::string& path, std::size_t fileStart,
                             FoundPaths& foundPaths) {
  std::optional<FoundDirectory> known;
  std::size_t start = fileStart;
  while (start > 0) {
    known = foundPaths.openWhereFound(path.substr(0, start), openFoundDirectory);
    if (known) break;
    // The next shorter directory part: up to the separator before this one.
    const std::size_t separator = start >= 2 ? path.rfind('/', start - 2) : std::string::npos;
    start = separator == std::string::npos ? 0 : separator + 1;
  }
  FoundDirectory directory;
  if (known) {
    directory = std::move(*known);
  } else {
    const bool absolute = !path.empty() && path.front() == '/';
    directory.fd = UniqueFd(::open(absolute ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory.fd.valid()) throwPosixError(errno, FileOperation::kResolve, path);
    directory.spelling.assign(absolute ? 1 : 0,
                              '/');  // the root, or nothing for the current directory
  }

  while (start < fileStart) {
    const std::size_t end = path.find('/', start);
    const std::string component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;  // the root, or a doubled separator
    const std::string walked = path.substr(0, end + 1);
    const std::optional<std::string> entry = findEntry(directory.fd.get(), component, walked);
    if (!entry) throwPosixError(ENOENT, FileOperation::kResolve, walked);
    UniqueFd next(::openat(directory.fd.get(), entry->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next.valid()) throwPosixError(errno, FileOperation::kResolve, walked);
    directory.fd = std::move(next);
    directory.spelling += *entry;
    directory.spelling += '/';
    foundPaths.remember(walked, directory.spelling);
  }
  return directory;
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
std::optional<FoundFile> openInDirectory(int directoryFd, const std::string& fileName,
                                         const std::string& path, OpenMode mode, Access access) {
  const std::optional<std::string> entry = findEntry(directoryFd, fileName, path);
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
                                 FoundPaths& foundPaths, OpenMode mode, Access access) {
  const FoundDirectory directory = openDirectory(path, fileStart, foundPaths);
  std::optional<FoundFile> found =
      openInDirectory(directory.fd.get(), path.substr(fileStart), path, mode, access);
  if (!found) return std::nullopt;
  foundPaths.remember(path, directory.spelling + found->spelling);
  return std::move(found->file);
}

// Opens a directory prefix for reading, as locking it needs: where it was
// found before, else as given, else where a lookup finds it.
UniqueFd openLockableDirectory(const std::string& path, FoundPaths& foundPaths) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const auto openAt = [](const std::string& spelling) -> std::optional<UniqueFd> {
    UniqueFd fd(::open(spelling.empty() ? "." : spelling.c_str(), kFlags));
    if (!fd.valid()) return std::nullopt;
    return fd;
  };
  if (std::optional<UniqueFd> known = foundPaths.openWhereFound(path, openAt)) {
    return std::move(*known);
  }
  if (std::optional<UniqueFd> given = openAt(path)) return std::move(*given);
  const FoundDirectory directory = openDirectory(path, path.size(), foundPaths);
  UniqueFd fd(::openat(directory.fd.get(), ".", kFlags));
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
std::unique_ptr<OpenFile> openPath(FoundPaths& foundPaths, std::string_view directory,
                                   std::string_view name, OpenMode mode, Access access) {
  // The path is the name appended to the prefix.
  const std::string path = std::string(directory) + std::string(name);
  if (name.empty() || name.find('/') != std::string_view::npos) {
    throw RunError(errorcode::kBadFileName, path, "not a usable file name");
  }
  checkUsablePath(path);

  const std::size_t fileStart = path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1;
  OpenedFile file = openWhereLikely(path, fileStart, foundPaths, access);
  if (!file.fd.valid()) {
    std::optional<OpenedFile> found = lookUp(path, fileStart, foundPaths, mode, access);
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

std::unique_ptr<OpenFile> PosixFileSystem::open(std::string_view directory, std::string_view name,
                                                OpenMode mode) {
  return openPath(foundPaths_, directory, name, mode, Access::kMost);
}

std::unique_ptr<OpenFile> PosixFileSystem::openForReading(std::string_view directory,
                                                          std::string_view name) {
  return openPath(foundPaths_, directory, name, OpenMode::kExistingOnly, Access::kReadOnly);
}

std::unique_ptr<DirectoryLock> PosixFileSystem::lockDirectory(std::string_view directory) {
  std::string path(directory);
  checkUsablePath(path);
  // A prefix ends in a separator; the lookup goes by whole components.
  if (!path.empty() && path.back() != '/') path += '/';
  UniqueFd fd = openLockableDirectory(path, foundPaths_);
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
