#include "files/windows_file_system.h"

#include <windows.h>
#include <winioctl.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "base/win32_message.h"
#include "encoding/ascii_case.h"
#include "encoding/bytes.h"
#include "files/win32_error.h"
#include "files/windows_file.h"
#include "files/windows_folder.h"

namespace slconvert {

// The mapping's numbers are Windows' own.
static_assert(win32::kFileNotFound == ERROR_FILE_NOT_FOUND);
static_assert(win32::kPathNotFound == ERROR_PATH_NOT_FOUND);
static_assert(win32::kAccessDenied == ERROR_ACCESS_DENIED);
static_assert(win32::kInvalidDrive == ERROR_INVALID_DRIVE);
static_assert(win32::kWriteProtect == ERROR_WRITE_PROTECT);
static_assert(win32::kSharingViolation == ERROR_SHARING_VIOLATION);
static_assert(win32::kLockViolation == ERROR_LOCK_VIOLATION);
static_assert(win32::kHandleEof == ERROR_HANDLE_EOF);
static_assert(win32::kHandleDiskFull == ERROR_HANDLE_DISK_FULL);
static_assert(win32::kBadNetPath == ERROR_BAD_NETPATH);
static_assert(win32::kBadNetName == ERROR_BAD_NET_NAME);
static_assert(win32::kBrokenPipe == ERROR_BROKEN_PIPE);
static_assert(win32::kNoData == ERROR_NO_DATA);
static_assert(win32::kCannotMake == ERROR_CANNOT_MAKE);
static_assert(win32::kDiskFull == ERROR_DISK_FULL);
static_assert(win32::kInvalidName == ERROR_INVALID_NAME);
static_assert(win32::kBadPathname == ERROR_BAD_PATHNAME);
static_assert(win32::kFilenameExcedRange == ERROR_FILENAME_EXCED_RANGE);

namespace {

// An output file: a disk file written from its start, or a pipe or a
// character device (the console, NUL) written in order.
class WindowsOutputFile final : public OutputFile {
 public:
  WindowsOutputFile(UniqueHandle handle, std::string path, bool disk, FileIdentity identity)
      : handle_(std::move(handle)), path_(std::move(path)), disk_(disk), identity_(identity) {}

  void write(ConstBytes bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const DWORD wanted = static_cast<DWORD>(std::min(bytes.size() - done, kLargestTransfer));
      DWORD put = 0;
      if (!WriteFile(handle_.get(), bytes.data() + done, wanted, &put, nullptr)) {
        throwWin32Error(GetLastError(), FileOperation::kWrite, path_);
      }
      if (put == 0) throw RunError(errorcode::kDiskFull, path_, "stored fewer bytes than asked");
      done += put;
    }
  }

  void empty() override {
    if (!disk_) return;
    const LARGE_INTEGER start{};
    if (!SetFilePointerEx(handle_.get(), start, nullptr, FILE_BEGIN) ||
        !SetEndOfFile(handle_.get())) {
      throwWin32Error(GetLastError(), FileOperation::kWrite, path_);
    }
  }

  void flush() override {
    if (disk_ && !FlushFileBuffers(handle_.get())) {
      throwWin32Error(GetLastError(), FileOperation::kFlush, path_);
    }
  }

  FileIdentity identity() const override { return identity_; }

 private:
  UniqueHandle handle_;
  std::string path_;
  bool disk_;
  FileIdentity identity_;
};

class WindowsDirectoryLock final : public DirectoryLock {
 public:
  explicit WindowsDirectoryLock(UniqueHandle handle) : handle_(std::move(handle)) {}

 private:
  UniqueHandle handle_;
};

// Windows says a directory that is itself opened and missing is a file not
// found (Wine says so in more places): for a missing directory, Windows' own
// words are those of a path not found.
DWORD directoryMissing(DWORD error) {
  return error == ERROR_FILE_NOT_FOUND ? ERROR_PATH_NOT_FOUND : error;
}

// The wide form of path for the Windows calls; 64 for a path they cannot take.
std::wstring usableWidePath(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    throw RunError(errorcode::kBadFileName, path, "not a usable file name");
  }
  std::wstring wide = widePath(path);
  if (wide.size() >= MAX_PATH)
    throwWin32Error(ERROR_FILENAME_EXCED_RANGE, FileOperation::kOpen, path);
  return wide;
}

// The path of name in directory, the name appended to the prefix; 64 for a
// name with a separator or a wildcard, or a path the calls cannot take.
std::string pathOf(std::string_view directory, std::string_view name) {
  std::string path = std::string(directory) + std::string(name);
  if (name.empty() || name.find_first_of("\\/") != std::string_view::npos) {
    throw RunError(errorcode::kBadFileName, path, "not a usable file name");
  }
  if (name.find_first_of("*?") != std::string_view::npos) {
    throwWin32Error(ERROR_INVALID_NAME, FileOperation::kResolve, path);
  }
  return path;
}

// A directory prefix as the calls take it: "." for the current directory.
std::string directoryPath(std::string_view directory) {
  return directory.empty() ? std::string(".") : std::string(directory);
}

// A directory, opened itself (FILE_FLAG_BACKUP_SEMANTICS) with the access
// and sharing given; 76 when it is missing or no directory.
UniqueHandle openDirectoryHandle(const std::string& path, DWORD access, DWORD share,
                                 FileOperation operation) {
  UniqueHandle handle(CreateFileW(usableWidePath(path).c_str(), access, share, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) return handle;
  if ((informationOf(handle.get(), operation, path).dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ==
      0) {
    throw RunError(errorcode::kPathNotFound, path, "not a directory");
  }
  return handle;
}

// The identity of the directory path names; 76 when it does not exist.
FileIdentity identityOfDirectory(const std::string& path) {
  const UniqueHandle handle = openDirectoryHandle(path, 0, kShareAll, FileOperation::kResolve);
  if (!handle.valid()) {
    throwWin32Error(directoryMissing(GetLastError()), FileOperation::kResolve, path);
  }
  return identityOf(informationOf(handle.get(), FileOperation::kResolve, path));
}

// The attributes of the entry path names (a link itself), and its name as
// spelled on disk; nothing when there is no entry.
struct EntryData {
  DWORD attributes = 0;
  DWORD reparseTag = 0;
  std::wstring name;
};

std::optional<EntryData> entryData(const std::wstring& wide, const std::string& path) {
  WIN32_FIND_DATAW data{};
  const HANDLE find = FindFirstFileW(wide.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) {
    // Wine finds no more files for a Unix link whose target is missing.
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return std::nullopt;
    throwWin32Error(error, FileOperation::kResolve, path);
  }
  FindClose(find);
  const bool reparse = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return EntryData{data.dwFileAttributes, reparse ? data.dwReserved0 : 0, data.cFileName};
}

bool isLinkTag(DWORD tag) {
  return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

// The directory part of a wide path, up to its last separator ("." for
// none), and its last component.
std::wstring wideDirectoryOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring(L".") : path.substr(0, separator + 1);
}
std::wstring wideNameOf(const std::wstring& path) {
  const std::size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? path : path.substr(separator + 1);
}

// The target of the symbolic link or junction wide, as a path: a relative
// one taken from the link's directory.
std::wstring targetOfLink(const std::wstring& wide, const std::string& path) {
  const UniqueHandle handle(
      CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) throwWin32Error(GetLastError(), FileOperation::kResolve, path);
  std::vector<std::uint8_t> data(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!DeviceIoControl(handle.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, data.data(),
                       static_cast<DWORD>(data.size()), &got, nullptr)) {
    throwWin32Error(GetLastError(), FileOperation::kResolve, path);
  }
  const std::optional<LinkTarget> target = linkTargetOf(ConstBytes(data).first(got));
  if (!target) throw RunError(errorcode::kFileFailure, path, "a link of a kind not followed");
  return target->relative ? wideDirectoryOf(wide) + target->path : target->path;
}

// What the entry wide leads to, found as lookUp says; for a link whose target
// is missing, also the target's path.
struct WideEntry {
  FoundEntry found;
  std::wstring targetPath;
};

// The entry wide leads to, opened for no access, so that no share mode
// refuses it: an invalid handle, with the error left for GetLastError, where
// it leads nowhere.
UniqueHandle openForNothing(const std::wstring& wide) {
  return UniqueHandle(CreateFileW(wide.c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// What an open entry is: a disk file or directory has an identity, and a
// file its length; a device (CON, NUL) or a pipe has neither (all zero).
void describeOpen(HANDLE handle, const std::string& path, FoundEntry& found) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return;
  const BY_HANDLE_FILE_INFORMATION information =
      informationOf(handle, FileOperation::kResolve, path);
  found.identity = identityOf(information);
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    found.size = (std::uint64_t{information.nFileSizeHigh} << 32) | information.nFileSizeLow;
  }
}

WideEntry findEntry(const std::wstring& wide, const std::string& path, std::string_view name) {
  WideEntry entry;
  entry.found.name = std::string(name);
  const UniqueHandle handle = openForNothing(wide);
  if (handle.valid()) {
    entry.found.kind = EntryKind::kExists;
    describeOpen(handle.get(), path, entry.found);
    if (GetFileType(handle.get()) == FILE_TYPE_DISK) {
      if (const std::optional<EntryData> data = entryData(wide, path)) {
        entry.found.name = narrowed(data->name);
      }
    }
    return entry;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_FILE_NOT_FOUND) throwWin32Error(error, FileOperation::kResolve, path);
  // Nothing there, or a link that leads nowhere: followed to the target that
  // is missing.
  std::optional<EntryData> data = entryData(wide, path);
  if (!data) return entry;
  entry.found.name = narrowed(data->name);
  std::wstring at = wide;
  for (int hops = 0; hops < kMostLinks && data && isLinkTag(data->reparseTag); ++hops) {
    at = targetOfLink(at, path);
    if (const UniqueHandle target = openForNothing(at); target.valid()) {
      // Made meanwhile.
      entry.found.kind = EntryKind::kExists;
      describeOpen(target.get(), path, entry.found);
      return entry;
    }
    data = entryData(at, path);
    if (!data) {
      entry.found.kind = EntryKind::kDanglingLink;
      entry.found.targetDirectory = identityOfDirectory(narrowed(wideDirectoryOf(at)));
      entry.found.targetName = narrowed(wideNameOf(at));
      entry.targetPath = at;
      return entry;
    }
  }
  if (data && isLinkTag(data->reparseTag)) {
    throw RunError(errorcode::kFileFailure, path, "too many levels of symbolic links");
  }
  throwWin32Error(error, FileOperation::kResolve, path);
}

// Access refused by the file system: a weaker access may still be granted.
bool accessRefused(DWORD error) {
  return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT;
}

// The access an open asks for: the most the file system grants, or reading
// only.
enum class Access { kMost, kReadOnly };

// The accesses tried in turn: read and write, then write-only, then
// read-only; or read-only alone.
std::span<const DWORD> accessesOf(Access access) {
  static constexpr std::array<DWORD, 3> kMost = {GENERIC_READ | GENERIC_WRITE, GENERIC_WRITE,
                                                 GENERIC_READ};
  static constexpr std::array<DWORD, 1> kReadOnly = {GENERIC_READ};
  if (access == Access::kReadOnly) return kReadOnly;
  return kMost;
}

// Opens directory + name with the first of the accesses asked for that is
// granted, as WindowsFileSystem::open says.
std::unique_ptr<OpenFile> openPath(std::string_view directory, std::string_view name, OpenMode mode,
                                   Access wanted) {
  const std::string path = pathOf(directory, name);
  const std::wstring wide = usableWidePath(path);
  const DWORD disposition = mode == OpenMode::kCreateMissing ? OPEN_ALWAYS : OPEN_EXISTING;
  // A file only read shares only reading: another program's open of it for
  // writing is found here, not later in a read.
  const DWORD share =
      wanted == Access::kReadOnly ? FILE_SHARE_READ : FILE_SHARE_READ | FILE_SHARE_WRITE;

  UniqueHandle handle;
  DWORD granted = 0;
  DWORD error = 0;
  for (const DWORD access : accessesOf(wanted)) {
    // Where writing is refused, a missing file cannot be created either: the
    // read-only open is only for a file that exists, and asks for no more
    // (Wine refuses even an existing file on a read-only mount to
    // OPEN_ALWAYS).
    const bool readOnly = access == GENERIC_READ;
    handle = UniqueHandle(CreateFileW(wide.c_str(), access, share, nullptr,
                                      readOnly ? OPEN_EXISTING : disposition, FILE_ATTRIBUTE_NORMAL,
                                      nullptr));
    if (handle.valid()) {
      granted = access;
      break;
    }
    const DWORD refusal = GetLastError();
    if (refusal == ERROR_FILE_NOT_FOUND && mode == OpenMode::kExistingOnly) return nullptr;
    // A file missing at the read-only open: the earlier refusal tells why.
    if (readOnly && refusal == ERROR_FILE_NOT_FOUND) break;
    error = refusal;
    if (!accessRefused(error)) break;
  }
  if (!handle.valid()) {
    if (error == ERROR_SHARING_VIOLATION && wanted == Access::kReadOnly) {
      throw RunError(errorcode::kSharingConflict, path, std::string(kInUseReason));
    }
    // An open that creates a missing file finds no file only where its
    // directory is missing.
    if (disposition == OPEN_ALWAYS) error = directoryMissing(error);
    throwWin32Error(error, FileOperation::kOpen, path);
  }

  if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
    throw RunError(errorcode::kFileFailure, path, "not a disk file");
  }
  const FileIdentity identity = identityOf(informationOf(handle.get(), FileOperation::kOpen, path));
  return std::make_unique<WindowsFile>(std::move(handle), path, (granted & GENERIC_WRITE) != 0,
                                       identity);
}

}  // namespace

std::string WindowsFileSystem::resolveBareDrive(std::string_view directory) const {
  const char letter = upperCasedLetter(directory.empty() ? '\0' : directory[0]);
  if (directory.size() != 2 || directory[1] != ':' || letter < 'A' || letter > 'Z') {
    return std::string(directory);
  }
  const std::wstring drive = widePath(directory);
  std::wstring full(MAX_PATH, L'\0');
  const auto fullPath = [&] {
    return GetFullPathNameW(drive.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
  };
  DWORD length = fullPath();
  // Too small a buffer: length is the room the name needs, its null included.
  if (length >= full.size()) {
    full.resize(length);
    length = fullPath();
  }
  if (length == 0 || length >= full.size()) {
    // Longer still: the current directory changed between the two calls.
    const DWORD error = length == 0 ? GetLastError() : ERROR_FILENAME_EXCED_RANGE;
    throwWin32Error(error, FileOperation::kResolve, std::string(directory));
  }
  full.resize(length);
  // Windows names the directory without a separator at its end, a root with
  // one; Wine ends every directory with one.
  if (full.size() > 3 && full.back() == L'\\') full.pop_back();
  return narrowed(full);
}

std::unique_ptr<OpenFile> WindowsFileSystem::open(std::string_view directory, std::string_view name,
                                                  OpenMode mode) {
  return openPath(directory, name, mode, Access::kMost);
}

std::unique_ptr<OpenFile> WindowsFileSystem::openForReading(std::string_view directory,
                                                            std::string_view name) {
  return openPath(directory, name, OpenMode::kExistingOnly, Access::kReadOnly);
}

std::unique_ptr<DirectoryLock> WindowsFileSystem::lockDirectory(std::string_view directory) {
  const std::string path = directoryPath(directory);
  UniqueHandle handle =
      openDirectoryHandle(path, FILE_ADD_FILE, FILE_SHARE_READ, FileOperation::kLock);
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      throw RunError(errorcode::kSharingConflict, path, std::string(kDirectoryLockedReason));
    }
    throwWin32Error(directoryMissing(error), FileOperation::kLock, path);
  }
  return std::make_unique<WindowsDirectoryLock>(std::move(handle));
}

FileUse WindowsFileSystem::fileUse(std::string_view directory, std::string_view name) {
  const std::string path = pathOf(directory, name);
  const UniqueHandle handle(CreateFileW(usableWidePath(path).c_str(), GENERIC_READ, 0, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (handle.valid()) {
    return GetFileType(handle.get()) == FILE_TYPE_DISK ? FileUse::kFree : FileUse::kCannotTell;
  }
  const DWORD error = GetLastError();
  if (error == ERROR_SHARING_VIOLATION) return FileUse::kInUse;
  if (error == ERROR_FILE_NOT_FOUND) return FileUse::kFree;
  if (error == ERROR_ACCESS_DENIED) return FileUse::kCannotTell;
  throwWin32Error(error, FileOperation::kOpen, path);
}

FoundEntry WindowsFileSystem::lookUp(std::string_view directory, std::string_view name) {
  const std::string path = pathOf(directory, name);
  return findEntry(usableWidePath(path), path, name).found;
}

std::unique_ptr<Folder> WindowsFileSystem::openFolder(std::string_view directory) {
  const std::string path = directoryPath(directory);
  std::string prefix(directory);
  if (!prefix.empty() && prefix.back() != '\\' && prefix.back() != '/') prefix += '\\';
  UniqueHandle handle = openDirectoryHandle(path, kFolderAccess, kShareAll, FileOperation::kOpen);
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      throw RunError(errorcode::kSharingConflict, path, std::string(kInUseReason));
    }
    throwWin32Error(directoryMissing(error), FileOperation::kOpen, path);
  }
  return std::make_unique<WindowsFolder>(std::move(handle), std::move(prefix));
}

void WindowsFileSystem::checkWritable(std::string_view directory, std::string_view name) {
  if (name.empty()) {
    const std::string path = directoryPath(directory);
    const UniqueHandle handle =
        openDirectoryHandle(path, FILE_READ_ATTRIBUTES, kShareAll, FileOperation::kResolve);
    if (!handle.valid()) {
      throwWin32Error(directoryMissing(GetLastError()), FileOperation::kResolve, path);
    }
    refuseUnwritable(handle.get(), path, [&] {
      const UniqueHandle probe = openDirectoryHandle(path, FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY,
                                                     kShareAll, FileOperation::kResolve);
      return probe.valid() ? DWORD{0} : GetLastError();
    });
    return;
  }
  const std::string path = pathOf(directory, name);
  const std::wstring wide = usableWidePath(path);
  // A link is followed, to what would be written.
  const auto openFor = [&](DWORD access) {
    return UniqueHandle(CreateFileW(wide.c_str(), access, kShareAll, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  };
  const UniqueHandle entry = openFor(FILE_READ_ATTRIBUTES);
  if (!entry.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND) return;  // a missing file, or a link to one
    throwWin32Error(error, FileOperation::kResolve, path);
  }
  refuseUnwritable(entry.get(), path, [&] {
    const UniqueHandle probe = openFor(FILE_WRITE_DATA);
    return probe.valid() ? DWORD{0} : GetLastError();
  });
}

FileIdentity WindowsFileSystem::directoryIdentity(std::string_view directory) {
  return identityOfDirectory(directoryPath(directory));
}

std::unique_ptr<OutputFile> WindowsFileSystem::openOutput(std::string_view directory,
                                                          std::string_view name,
                                                          const OutputCheck& check) {
  const std::string path = pathOf(directory, name);
  const std::wstring wide = usableWidePath(path);
  // The directory is held, sharing no deletion, so that it cannot be renamed
  // or removed between the check and the open.
  const std::string folder = directoryPath(directory);
  const UniqueHandle held =
      openDirectoryHandle(folder, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, FileOperation::kResolve);
  if (!held.valid()) {
    throwWin32Error(directoryMissing(GetLastError()), FileOperation::kResolve, folder);
  }
  const WideEntry entry = findEntry(wide, path, name);
  OutputPlace place{identityOf(informationOf(held.get(), FileOperation::kResolve, folder)),
                    entry.found.name};
  std::wstring target = wide;
  if (entry.found.kind == EntryKind::kDanglingLink) {
    place = {entry.found.targetDirectory, entry.found.targetName};
    target = entry.targetPath;
  }
  check(place);

  UniqueHandle handle(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) {
    throwWin32Error(directoryMissing(GetLastError()), FileOperation::kOpen, path);
  }
  const DWORD type = GetFileType(handle.get());
  if (type == FILE_TYPE_DISK) {
    const FileIdentity identity =
        identityOf(informationOf(handle.get(), FileOperation::kOpen, path));
    return std::make_unique<WindowsOutputFile>(std::move(handle), path, true, identity);
  }
  if (type != FILE_TYPE_CHAR && type != FILE_TYPE_PIPE) {
    throw RunError(errorcode::kFileFailure, path, "not a file, a pipe or a terminal");
  }
  return std::make_unique<WindowsOutputFile>(std::move(handle), path, false, FileIdentity{});
}

std::optional<LinkTarget> linkTargetOf(ConstBytes reparseData) {
  // REPARSE_DATA_BUFFER: the tag and the length of what follows, then for a
  // symbolic link or a junction the offsets and lengths (in bytes, from the
  // start of the path buffer) of the substitute and the print name; a
  // symbolic link has its flags before the path buffer.
  constexpr std::size_t kTag = 0;
  constexpr std::size_t kSubstituteOffset = 8;
  constexpr std::size_t kSubstituteLength = 10;
  constexpr std::size_t kPrintOffset = 12;
  constexpr std::size_t kPrintLength = 14;
  constexpr std::size_t kLinkFlags = 16;
  constexpr std::size_t kLinkPaths = kLinkFlags + 4;
  constexpr std::size_t kJunctionPaths = kLinkFlags;
  constexpr std::uint32_t kRelative = 1;  // SYMLINK_FLAG_RELATIVE
  if (reparseData.size() < kLinkFlags) return std::nullopt;
  const std::uint32_t tag = loadUInt32(reparseData, kTag);
  if (!isLinkTag(tag)) return std::nullopt;
  const bool symbolic = tag == IO_REPARSE_TAG_SYMLINK;
  if (symbolic && reparseData.size() < kLinkPaths) return std::nullopt;
  const std::size_t paths = symbolic ? kLinkPaths : kJunctionPaths;
  const auto name = [&](std::size_t offsetField, std::size_t lengthField) {
    const std::size_t start = paths + loadUInt16(reparseData, offsetField);
    const std::size_t length = loadUInt16(reparseData, lengthField);
    std::wstring text;
    if (start + length > reparseData.size()) return text;
    for (std::size_t at = start; at + 1 < start + length; at += 2) {
      text.push_back(static_cast<wchar_t>(loadUInt16(reparseData, at)));
    }
    return text;
  };
  LinkTarget target;
  target.relative = symbolic && (loadUInt32(reparseData, kLinkFlags) & kRelative) != 0;
  target.path = name(kPrintOffset, kPrintLength);
  if (target.path.empty()) {
    // The substitute name of an absolute target starts with the NT prefix.
    target.path = name(kSubstituteOffset, kSubstituteLength);
    if (target.path.rfind(L"\\??\\", 0) == 0) target.path.erase(0, 4);
  }
  if (target.path.empty()) return std::nullopt;
  return target;
}

}  // namespace slconvert
