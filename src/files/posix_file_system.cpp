#include "files/posix_file_system.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/posix_message.h"
#include "base/run_error.h"
#include "encoding/ascii_case.h"
#include "files/posix_error.h"
#include "files/posix_file.h"
#include "files/posix_folder.h"
#include "files/unique_fd.h"

namespace slconvert {

namespace {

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
  // A file that is only read is read without leaving a trace: its access
  // time stays as it was. The kernel allows that only to the file's owner
  // (or with CAP_FOWNER); for any other file the open is made without it.
  if (wanted == Access::kReadOnly) {
    file.fd = UniqueFd(::openat(directoryFd, name, O_RDONLY | O_NOATIME | kOpenFlags));
    if (file.fd.valid()) {
      file.canRead = true;
      return file;
    }
    if (errno != EPERM) {
      file.error = errno;
      return file;
    }
  }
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
std::optional<FoundFile> openInDirectory(NameResolver& resolver, FoundDirectory& directory,
                                         const std::string& fileName, const std::string& path,
                                         OpenMode mode, Access access) {
  const std::optional<std::string> entry = resolver.findEntry(directory, fileName, path);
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
    // Made in the directory, or where the link whose target was missing
    // leads.
    if (entry) {
      resolver.forgetListings();
    } else {
      resolver.madeEntry(directory.spelling(), fileName);
    }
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
std::optional<OpenedFile> openByLookup(const std::string& path, std::size_t fileStart,
                                       NameResolver& resolver, OpenMode mode, Access access) {
  FoundDirectory directory = resolver.openDirectory(path, fileStart);
  std::optional<FoundFile> found =
      openInDirectory(resolver, directory, path.substr(fileStart), path, mode, access);
  if (!found) return std::nullopt;
  resolver.foundPaths().remember(path, directory.spelling() + found->spelling);
  return std::move(found->file);
}

// A directory opened for its lock, and its spelling as found (as the
// lookups spell it).
struct LockableDirectory {
  UniqueFd fd;
  std::string spelling;
};

// Opens a directory prefix for reading, as locking it needs: where it was
// found before, else as given, else where a lookup finds it.
LockableDirectory openLockableDirectory(const std::string& path, NameResolver& resolver) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  const auto openAt = [](const std::string& spelling) -> std::optional<UniqueFd> {
    UniqueFd fd(::open(spelling.empty() ? "." : spelling.c_str(), kFlags));
    if (!fd.valid()) return std::nullopt;
    return fd;
  };
  if (std::optional<UniqueFd> known = resolver.foundPaths().openWhereFound(path, openAt)) {
    return {std::move(*known), *resolver.foundPaths().spellingOf(path)};
  }
  // Opened as given, each component is spelled as on disk.
  if (std::optional<UniqueFd> given = openAt(path)) return {std::move(*given), path};
  const FoundDirectory directory = resolver.openDirectory(path, path.size());
  UniqueFd fd(::openat(directory.fd(), ".", kFlags));
  if (!fd.valid()) throwPosixError(errno, FileOperation::kLock, path);
  return {std::move(fd), directory.spelling()};
}

// The lock of a directory: an flock on a descriptor of its own, released as
// the descriptor is closed, and the hold on the directory's listing, kept
// while no other converter may change the directory.
class PosixDirectoryLock final : public DirectoryLock {
 public:
  PosixDirectoryLock(UniqueFd fd, ListingHold listing)
      : fd_(std::move(fd)), listing_(std::move(listing)) {}

 private:
  UniqueFd fd_;
  ListingHold listing_;
};

// Throws 64 for a path the file system cannot take at all.
void checkUsablePath(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    throw RunError(errorcode::kBadFileName, path, "not a usable file name");
  }
  if (path.size() >= PATH_MAX) throwPosixError(ENAMETOOLONG, FileOperation::kResolve, path);
}

// The path of name in directory, the name appended to the prefix; throws 64
// when it cannot be used.
std::string pathOf(std::string_view directory, std::string_view name) {
  std::string path = std::string(directory) + std::string(name);
  if (name.empty() || name.find('/') != std::string_view::npos) {
    throw RunError(errorcode::kBadFileName, path, "not a usable file name");
  }
  checkUsablePath(path);
  return path;
}

// Where the file's name starts in path.
std::size_t fileStartOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? 0 : slash + 1;
}

// A directory prefix as the lookup takes it: ending in '/' unless empty.
// Throws 64 when it cannot be used.
std::string prefixOf(std::string_view directory) {
  std::string path(directory);
  checkUsablePath(path);
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

// A directory prefix as messages name it: the current directory is ".".
std::string shown(const std::string& prefix) {
  return prefix.empty() ? "." : prefix;
}

FileIdentity identityOfDirectory(int fd, const std::string& path) {
  struct stat status;
  if (::fstat(fd, &status) != 0) throwPosixError(errno, FileOperation::kResolve, path);
  return identityOf(status);
}

// A name looked up in its directory, for an operation on the entry itself.
struct NamedEntry {
  std::string path;  // directory + name as given, for messages
  FoundDirectory directory;
  std::optional<std::string> entry;  // as spelled on disk; none when missing
  std::string name;                  // as given

  // The entry's spelling, or the name as given for one to be made.
  const std::string& spelling() const { return entry ? *entry : name; }
};

NamedEntry findNamed(NameResolver& resolver, std::string_view directory, std::string_view name) {
  NamedEntry named{pathOf(directory, name), FoundDirectory(), std::nullopt, std::string(name)};
  named.directory = resolver.openDirectory(named.path, fileStartOf(named.path));
  named.entry = resolver.findEntry(named.directory, named.name, named.path);
  return named;
}

// The status of the entry itself (a link is not followed); nothing when it
// has gone.
std::optional<struct stat> entryStatus(const NamedEntry& named, FileOperation operation) {
  struct stat status;
  if (::fstatat(named.directory.fd(), named.entry->c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    return status;
  }
  if (errno != ENOENT) throwPosixError(errno, operation, named.path);
  return std::nullopt;
}

// The missing entry a chain of symbolic links ends in: its directory, open,
// and its name there as the last link spells it.
struct MissingTarget {
  UniqueFd directory;
  std::string name;
};

// Follows the symbolic link name in the directory at, and the links it leads
// to, up to the entry that is missing. Nothing when name is no link, or the
// chain leads to an entry that exists (it was made meanwhile). Throws 76 for
// a link into a missing directory, 75 for a loop. path names the link in
// messages.
std::optional<MissingTarget> missingTarget(int at, std::string name, const std::string& path) {
  UniqueFd current;
  for (int hops = 0; hops < kMostLinks; ++hops) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(at, name.c_str(), target.data(), target.size());
    if (length < 0) {
      if (errno == EINVAL || errno == ENOENT) return std::nullopt;  // no link (any more)
      throwPosixError(errno, FileOperation::kResolve, path);
    }
    target.resize(static_cast<std::size_t>(length));
    // A relative target is found from the link's own directory.
    const std::size_t slash = target.rfind('/');
    const std::string directoryPart =
        slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? target : target.substr(slash + 1);
    UniqueFd next(::openat(at, directoryPart.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!next.valid()) throwPosixError(errno, FileOperation::kResolve, path);
    // A link to a directory that exists leads to an entry that exists.
    if (last.empty() || last == "." || last == "..") return std::nullopt;
    struct stat status;
    if (::fstatat(next.get(), last.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) throwPosixError(errno, FileOperation::kResolve, path);
      return MissingTarget{std::move(next), std::move(last)};
    }
    if (!S_ISLNK(status.st_mode)) return std::nullopt;
    current = std::move(next);
    at = current.get();
    name = std::move(last);
  }
  throwPosixError(ELOOP, FileOperation::kResolve, path);
}

// An output file: a regular file written from its start, or a pipe or a
// character device written in order.
class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(UniqueFd fd, std::string path, bool regular, FileIdentity identity)
      : fd_(std::move(fd)), path_(std::move(path)), regular_(regular), identity_(identity) {}

  void write(ConstBytes bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t put = ::write(fd_.get(), bytes.data() + done, bytes.size() - done);
      if (put < 0) {
        if (errno == EINTR) continue;
        throwPosixError(errno, FileOperation::kWrite, path_);
      }
      if (put == 0) throw RunError(errorcode::kDiskFull, path_, "stored fewer bytes than asked");
      done += static_cast<std::size_t>(put);
    }
  }

  void empty() override {
    if (!regular_) return;
    if (::ftruncate(fd_.get(), 0) != 0 || ::lseek(fd_.get(), 0, SEEK_SET) != 0) {
      throwPosixError(errno, FileOperation::kWrite, path_);
    }
  }

  void flush() override {
    if (!regular_) return;
    while (::fdatasync(fd_.get()) != 0) {
      if (errno == EINTR) continue;
      if (errno == EINVAL || errno == EROFS) return;
      throwPosixError(errno, FileOperation::kFlush, path_);
    }
  }

  FileIdentity identity() const override { return identity_; }

 private:
  UniqueFd fd_;
  std::string path_;
  bool regular_;
  FileIdentity identity_;
};

// Opens path where it is likely to be, else where a lookup finds it (as the
// mode says for a missing file); nothing for a missing file left missing.
// Whether the kept listing of path's directory (NameResolver::holdListing),
// spelled as found before or as given, holds no entry that stands for the
// file's name: then a lookup finds none, and no open need try it.
bool knownMissing(const std::string& path, NameResolver& resolver) {
  const std::size_t fileStart = fileStartOf(path);
  const std::string prefix = path.substr(0, fileStart);
  const std::string* found = resolver.foundPaths().spellingOf(prefix);
  const std::vector<std::string>* kept = resolver.keptListing(found ? *found : prefix);
  if (kept == nullptr) return false;
  const std::string_view name = std::string_view(path).substr(fileStart);
  return std::none_of(kept->begin(), kept->end(),
                      [&](const std::string& entry) { return equalIgnoringCase(entry, name); });
}

std::optional<OpenedFile> openFound(NameResolver& resolver, const std::string& path, OpenMode mode,
                                    Access access) {
  const std::size_t fileStart = fileStartOf(path);
  if (!knownMissing(path, resolver)) {
    OpenedFile file = openWhereLikely(path, fileStart, resolver.foundPaths(), access);
    if (file.fd.valid()) return file;
  }
  return openByLookup(path, fileStart, resolver, mode, access);
}

// Opens directory + name with the access asked for, as FileSystem::open
// says, after the rule of names of PosixFileSystem.
std::unique_ptr<OpenFile> openPath(NameResolver& resolver, std::string_view directory,
                                   std::string_view name, OpenMode mode, Access access) {
  const std::string path = pathOf(directory, name);
  std::optional<OpenedFile> found = openFound(resolver, path, mode, access);
  if (!found) return nullptr;
  OpenedFile file = std::move(*found);

  struct stat status;
  if (::fstat(file.fd.get(), &status) != 0) throwPosixError(errno, FileOperation::kOpen, path);
  if (S_ISDIR(status.st_mode)) throwPosixError(EISDIR, FileOperation::kOpen, path);
  if (!S_ISREG(status.st_mode)) {
    throw RunError(errorcode::kFileFailure, path, "not a regular file");
  }
  return std::make_unique<PosixFile>(std::move(file.fd), path, file.canRead, file.canWrite,
                                     identityOf(status));
}

}  // namespace

std::unique_ptr<OpenFile> PosixFileSystem::open(std::string_view directory, std::string_view name,
                                                OpenMode mode) {
  return openPath(resolver_, directory, name, mode, Access::kMost);
}

std::unique_ptr<OpenFile> PosixFileSystem::openForReading(std::string_view directory,
                                                          std::string_view name) {
  return openPath(resolver_, directory, name, OpenMode::kExistingOnly, Access::kReadOnly);
}

std::unique_ptr<OpenFile> PosixFileSystem::reopenForReading(std::string_view directory,
                                                            std::string_view name) {
  const std::string path = pathOf(directory, name);
  std::optional<OpenedFile> found =
      openFound(resolver_, path, OpenMode::kExistingOnly, Access::kReadOnly);
  if (!found) return nullptr;
  return std::make_unique<PosixFile>(std::move(found->fd), path, true, false, std::nullopt);
}

std::unique_ptr<DirectoryLock> PosixFileSystem::lockDirectory(std::string_view directory) {
  const std::string path = prefixOf(directory);
  LockableDirectory opened = openLockableDirectory(path, resolver_);
  const UniqueFd& fd = opened.fd;
  while (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    const std::string subject = shown(path);
    if (errno == EWOULDBLOCK) {
      throw RunError(errorcode::kSharingConflict, subject, std::string(kDirectoryLockedReason));
    }
    throwPosixError(errno, FileOperation::kLock, subject);
  }
  return std::make_unique<PosixDirectoryLock>(std::move(opened.fd),
                                              resolver_.holdListing(std::move(opened.spelling)));
}

namespace {

// Where path most likely is on disk: where it was found before, else in its
// directory as found before, else as given. Wherever that spelling leads to
// an entry, it is the entry a lookup would choose (an exact spelling wins),
// found with one call; where it leads nowhere, only a lookup tells why.
std::string likelySpelling(const std::string& path, const FoundPaths& foundPaths) {
  if (const std::string* known = foundPaths.spellingOf(path)) return *known;
  const std::size_t fileStart = fileStartOf(path);
  const std::string* directory = foundPaths.spellingOf(path.substr(0, fileStart));
  return directory ? *directory + path.substr(fileStart) : path;
}

}  // namespace

FileUse PosixFileSystem::fileUse(std::string_view directory, std::string_view name) {
  // Read access is all the lease needs; O_NONBLOCK keeps the open from
  // waiting on another program's lease.
  constexpr int kProbeFlags = O_RDONLY | kOpenFlags;
  const std::string path = pathOf(directory, name);
  if (UniqueFd likely(::open(likelySpelling(path, resolver_.foundPaths()).c_str(), kProbeFlags));
      likely.valid()) {
    return leaseProbe(likely, path);
  }
  if (errno == EWOULDBLOCK) return FileUse::kInUse;
  const NamedEntry named = findNamed(resolver_, directory, name);
  if (!named.entry) return FileUse::kFree;
  UniqueFd fd(::openat(named.directory.fd(), named.entry->c_str(), kProbeFlags));
  if (!fd.valid()) {
    if (errno == ENOENT) return FileUse::kFree;  // a link whose target is missing
    if (errno == EWOULDBLOCK) return FileUse::kInUse;
    if (errno == EACCES || errno == EPERM) return FileUse::kCannotTell;
    throwPosixError(errno, FileOperation::kOpen, named.path);
  }
  return leaseProbe(fd, named.path);
}

namespace {

// What an entry that exists leads to: its identity and, for a file, its
// length.
FoundEntry existingEntry(std::string name, const struct stat& status) {
  FoundEntry found;
  found.kind = EntryKind::kExists;
  found.name = std::move(name);
  found.identity = identityOf(status);
  if (S_ISREG(status.st_mode)) found.size = static_cast<std::uint64_t>(status.st_size);
  return found;
}

}  // namespace

FoundEntry PosixFileSystem::lookUp(std::string_view directory, std::string_view name) {
  if (knownMissing(pathOf(directory, name), resolver_)) {
    FoundEntry missing;
    missing.name = std::string(name);
    return missing;
  }
  {
    const std::string likely = likelySpelling(pathOf(directory, name), resolver_.foundPaths());
    struct stat status;
    if (::stat(likely.c_str(), &status) == 0) {
      return existingEntry(likely.substr(fileStartOf(likely)), status);
    }
  }
  const NamedEntry named = findNamed(resolver_, directory, name);
  FoundEntry found;
  found.name = named.spelling();
  if (!named.entry) return found;
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct stat status;
    if (::fstatat(named.directory.fd(), named.entry->c_str(), &status, 0) == 0) {
      return existingEntry(found.name, status);
    }
    if (errno != ENOENT) throwPosixError(errno, FileOperation::kResolve, named.path);
    // An entry that leads nowhere: a link whose target is missing, unless
    // the entry has gone or the target been made meanwhile (then once more).
    if (!entryStatus(named, FileOperation::kResolve)) return found;
    std::optional<MissingTarget> target =
        missingTarget(named.directory.fd(), *named.entry, named.path);
    if (target) {
      found.kind = EntryKind::kDanglingLink;
      found.targetDirectory = identityOfDirectory(target->directory.get(), named.path);
      found.targetName = std::move(target->name);
      return found;
    }
  }
  return found;
}

std::unique_ptr<Folder> PosixFileSystem::openFolder(std::string_view directory) {
  const std::string path = prefixOf(directory);
  FoundDirectory found = resolver_.openDirectory(path, path.size());
  if (!found.readable()) throwPosixError(EACCES, FileOperation::kList, shown(path));
  return std::make_unique<PosixFolder>(std::move(found), path, &resolver_);
}

void PosixFileSystem::checkWritable(std::string_view directory, std::string_view name) {
  if (name.empty()) {
    const std::string path = prefixOf(directory);
    const FoundDirectory found = resolver_.openDirectory(path, path.size());
    if (::faccessat(found.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
      throw RunError(errorcode::kFileFailure, shown(path), posixMessage(errno));
    }
    return;
  }
  const NamedEntry named = findNamed(resolver_, directory, name);
  if (!named.entry) return;
  if (::faccessat(named.directory.fd(), named.entry->c_str(), W_OK, AT_EACCESS) == 0) return;
  // A link that leads nowhere is made through, as a missing file is.
  if (errno == ENOENT) return;
  throw RunError(errorcode::kFileFailure, named.path, posixMessage(errno));
}

FileIdentity PosixFileSystem::directoryIdentity(std::string_view directory) {
  const std::string path = prefixOf(directory);
  {
    // Where the directory was found before, or as given: one call.
    const std::string* known = resolver_.foundPaths().spellingOf(path);
    struct stat status;
    if (::stat(shown(known ? *known : path).c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
      return identityOf(status);
    }
  }
  const FoundDirectory found = resolver_.openDirectory(path, path.size());
  return identityOfDirectory(found.fd(), shown(path));
}

std::unique_ptr<OutputFile> PosixFileSystem::openOutput(std::string_view directory,
                                                        std::string_view name,
                                                        const OutputCheck& check) {
  const NamedEntry named = findNamed(resolver_, directory, name);
  int placeFd = named.directory.fd();
  std::string placeName = named.spelling();
  std::optional<MissingTarget> target;
  struct stat status;
  if (named.entry && ::fstatat(placeFd, placeName.c_str(), &status, 0) != 0) {
    if (errno != ENOENT) throwPosixError(errno, FileOperation::kOpen, named.path);
    // A link whose target is missing: the file is made where the link leads.
    target = missingTarget(placeFd, placeName, named.path);
    if (target) {
      placeFd = target->directory.get();
      placeName = target->name;
    }
  }
  check(OutputPlace{identityOfDirectory(placeFd, named.path), placeName});

  // O_NONBLOCK: a FIFO that no program reads fails (ENXIO) instead of waiting
  // for a reader; it is cleared once the file is open.
  UniqueFd fd(::openat(placeFd, placeName.c_str(), O_WRONLY | O_CREAT | kOpenFlags, 0666));
  if (!fd.valid()) {
    if (errno == ENXIO)
      throw RunError(errorcode::kFileFailure, named.path, "no program reads this pipe");
    throwPosixError(errno, named.entry ? FileOperation::kOpen : FileOperation::kCreate, named.path);
  }
  if (target) {
    resolver_.forgetListings();  // made where the link leads
  } else if (!named.entry) {
    resolver_.madeEntry(named.directory.spelling(), named.name);
  }
  if (::fstat(fd.get(), &status) != 0) throwPosixError(errno, FileOperation::kOpen, named.path);
  if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) && !S_ISCHR(status.st_mode)) {
    throw RunError(errorcode::kFileFailure, named.path, "not a file, a pipe or a terminal");
  }
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK) != 0) {
    throwPosixError(errno, FileOperation::kOpen, named.path);
  }
  return std::make_unique<PosixOutputFile>(std::move(fd), named.path, S_ISREG(status.st_mode),
                                           identityOf(status));
}

}  // namespace slconvert
