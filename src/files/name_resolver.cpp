#include "files/name_resolver.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <utility>

#include "base/run_error.h"
#include "encoding/ascii_case.h"
#include "files/posix_error.h"

namespace slconvert {

// Bytes of directory entries read per call.
constexpr std::size_t kListingBlock = 32768;

std::vector<std::string> FoundDirectory::entries(const std::string& path) {
  // The entries are read with getdents64 on the directory's own descriptor,
  // straight into a buffer: readdir over fdopendir would add three calls
  // (fstat and two fcntl) to each listing (docs/performance.md). Each record
  // holds its length and a NUL-terminated name at fixed offsets.
  if (listed_ && ::lseek(fd_.get(), 0, SEEK_SET) != 0) {
    throwPosixError(errno, FileOperation::kList, path);
  }
  listed_ = true;
  std::vector<std::string> names;
  std::vector<char> records(kListingBlock);
  for (;;) {
    const ssize_t got = ::getdents64(fd_.get(), records.data(), records.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      throwPosixError(errno, FileOperation::kList, path);
    }
    if (got == 0) return names;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      unsigned short length = 0;
      std::memcpy(&length, records.data() + at + offsetof(dirent64, d_reclen), sizeof length);
      const std::string_view name(records.data() + at + offsetof(dirent64, d_name));
      if (name != "." && name != "..") names.emplace_back(name);
      at += length;
    }
  }
}

namespace {

constexpr int kReadFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
constexpr int kSearchFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Opens the directory name relative to at, for reading where it may be read,
// else for lookups only; nothing, with errno set, when it does not open.
std::optional<FoundDirectory> openDirectoryAt(int at, const char* name, std::string spelling) {
  UniqueFd fd(::openat(at, name, kReadFlags));
  const bool readable = fd.valid();
  if (!readable && errno == EACCES) fd = UniqueFd(::openat(at, name, kSearchFlags));
  if (!fd.valid()) return std::nullopt;
  return FoundDirectory(std::move(fd), readable, std::move(spelling));
}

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

}  // namespace

std::optional<FoundDirectory> openFoundDirectory(const std::string& spelling) {
  return openDirectoryAt(AT_FDCWD, spelling.empty() ? "." : spelling.c_str(), spelling);
}

KeptListing* NameResolver::held(const std::string& spelling) const {
  for (const std::weak_ptr<KeptListing>& hold : holds_) {
    if (const ListingHold kept = hold.lock(); kept && kept->spelling == spelling) return kept.get();
  }
  return nullptr;
}

ListingHold NameResolver::holdListing(std::string spelling) {
  std::erase_if(holds_, [](const std::weak_ptr<KeptListing>& hold) { return hold.expired(); });
  ListingHold hold = std::make_shared<KeptListing>(KeptListing{std::move(spelling), std::nullopt});
  holds_.push_back(hold);
  return hold;
}

std::vector<std::string> NameResolver::entriesOf(FoundDirectory& directory,
                                                 const std::string& path) {
  KeptListing* const kept = held(directory.spelling());
  if (kept == nullptr) return directory.entries(path);
  if (!kept->names) kept->names = directory.entries(path);
  return *kept->names;
}

const std::vector<std::string>* NameResolver::keptListing(const std::string& spelling) const {
  const KeptListing* const kept = held(spelling);
  return kept != nullptr && kept->names ? &*kept->names : nullptr;
}

void NameResolver::madeEntry(const std::string& spelling, const std::string& name) {
  KeptListing* const kept = held(spelling);
  if (kept == nullptr || !kept->names) return;
  if (std::find(kept->names->begin(), kept->names->end(), name) == kept->names->end()) {
    kept->names->push_back(name);
  }
}

void NameResolver::removedEntry(const std::string& spelling, const std::string& name) {
  KeptListing* const kept = held(spelling);
  if (kept != nullptr && kept->names) std::erase(*kept->names, name);
}

void NameResolver::forgetListings() {
  for (const std::weak_ptr<KeptListing>& hold : holds_) {
    if (const ListingHold kept = hold.lock()) kept->names.reset();
  }
}

std::optional<std::string> NameResolver::findEntry(FoundDirectory& directory,
                                                   const std::string& name,
                                                   const std::string& path) {
  const std::vector<std::string>* const kept = keptListing(directory.spelling());
  if (kept != nullptr) {
    // The kept listing holds every entry, those spelled as given or in upper
    // case too.
    if (std::find(kept->begin(), kept->end(), name) != kept->end()) return name;
    const std::string upper = upperCased(name);
    if (std::find(kept->begin(), kept->end(), upper) != kept->end()) return upper;
  } else {
    if (hasEntry(directory.fd(), name, path)) return name;
    const std::string upper = upperCased(name);
    if (upper != name && hasEntry(directory.fd(), upper, path)) return upper;
  }
  // A directory that may be searched but not listed offers only the names
  // found directly.
  if (!directory.readable()) return std::nullopt;
  std::vector<std::string> matches = entriesOf(directory, path);
  std::erase_if(matches,
                [&](const std::string& candidate) { return !equalIgnoringCase(candidate, name); });
  if (matches.empty()) return std::nullopt;
  if (matches.size() > 1) throw RunError(errorcode::kPathNotFound, path, ambiguity(matches));
  return std::move(matches.front());
}

FoundDirectory NameResolver::openDirectory(const std::string& path, std::size_t fileStart) {
  std::optional<FoundDirectory> known;
  std::size_t start = fileStart;
  while (start > 0) {
    known = foundPaths_.openWhereFound(path.substr(0, start), openFoundDirectory);
    if (known) break;
    // The next shorter directory part: up to the separator before this one.
    const std::size_t separator = start >= 2 ? path.rfind('/', start - 2) : std::string::npos;
    start = separator == std::string::npos ? 0 : separator + 1;
  }
  if (!known) {
    // The root, or nothing for the current directory.
    const bool absolute = !path.empty() && path.front() == '/';
    known = openDirectoryAt(AT_FDCWD, absolute ? "/" : ".", absolute ? "/" : "");
    if (!known) throwPosixError(errno, FileOperation::kResolve, path);
  }
  FoundDirectory directory = std::move(*known);

  while (start < fileStart) {
    const std::size_t end = path.find('/', start);
    const std::string component = path.substr(start, end - start);
    start = end + 1;
    if (component.empty()) continue;  // the root, or a doubled separator
    const std::string walked = path.substr(0, end + 1);
    const std::optional<std::string> entry = findEntry(directory, component, walked);
    if (!entry) throwPosixError(ENOENT, FileOperation::kResolve, walked);
    std::optional<FoundDirectory> next =
        openDirectoryAt(directory.fd(), entry->c_str(), directory.spelling() + *entry + "/");
    if (!next) throwPosixError(errno, FileOperation::kResolve, walked);
    directory = std::move(*next);
    foundPaths_.remember(walked, directory.spelling());
  }
  return directory;
}

}  // namespace slconvert
