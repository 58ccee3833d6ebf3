#include "files/windows_file_system.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <utility>

#include "base/run_error.h"
#include "base/win32_message.h"
#include "encoding/utf16.h"
#include "encoding/utf8.h"
#include "files/win32_error.h"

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
static_assert(win32::kCannotMake == ERROR_CANNOT_MAKE);
static_assert(win32::kDiskFull == ERROR_DISK_FULL);
static_assert(win32::kInvalidName == ERROR_INVALID_NAME);
static_assert(win32::kBadPathname == ERROR_BAD_PATHNAME);
static_assert(win32::kFilenameExcedRange == ERROR_FILENAME_EXCED_RANGE);

std::wstring widePath(std::string_view path) {
  const std::u16string units = encodeUtf16(decodeUtf8(path));
  return std::wstring(units.begin(), units.end());
}

namespace {

[[noreturn]] void throwWin32Error(DWORD error, FileOperation operation, const std::string& path) {
  throw RunError(win32ErrorCode(error, operation), path, win32Message(error));
}

// A handle closed when it goes out of scope.
class UniqueHandle {
 public:
  UniqueHandle() = default;
  explicit UniqueHandle(HANDLE handle) : handle_(handle) {}
  ~UniqueHandle() {
    if (valid()) CloseHandle(handle_);
  }
  UniqueHandle(UniqueHandle&& other) noexcept
      : handle_(std::exchange(other.handle_, INVALID_HANDLE_VALUE)) {}
  UniqueHandle& operator=(UniqueHandle&& other) noexcept {
    UniqueHandle old(std::exchange(handle_, std::exchange(other.handle_, INVALID_HANDLE_VALUE)));
    return *this;
  }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;

  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// The most bytes one ReadFile or WriteFile moves here.
constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// The position of a positioned read or write on a handle opened for
// synchronous calls.
OVERLAPPED at(std::uint64_t offset) {
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

class WindowsFile final : public OpenFile {
 public:
  WindowsFile(UniqueHandle handle, std::string path, bool canWrite, FileIdentity identity)
      : handle_(std::move(handle)),
        path_(std::move(path)),
        canWrite_(canWrite),
        identity_(identity) {}

  std::size_t readAt(std::uint64_t offset, Bytes buffer) override {
    std::size_t done = 0;
    while (done < buffer.size()) {
      const DWORD wanted = static_cast<DWORD>(std::min(buffer.size() - done, kLargestTransfer));
      OVERLAPPED position = at(offset + done);
      DWORD got = 0;
      if (!ReadFile(handle_.get(), buffer.data() + done, wanted, &got, &position)) {
        const DWORD error = GetLastError();
        // A read that starts at or past the end of the file.
        if (error == ERROR_HANDLE_EOF) break;
        throwWin32Error(error, FileOperation::kRead, path_);
      }
      if (got == 0) break;  // end of file
      done += got;
    }
    return done;
  }

  void writeAt(std::uint64_t offset, ConstBytes bytes) override {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const DWORD wanted = static_cast<DWORD>(std::min(bytes.size() - done, kLargestTransfer));
      OVERLAPPED position = at(offset + done);
      DWORD put = 0;
      if (!WriteFile(handle_.get(), bytes.data() + done, wanted, &put, &position)) {
        throwWin32Error(GetLastError(), FileOperation::kWrite, path_);
      }
      if (put == 0) throw RunError(errorcode::kDiskFull, path_, "stored fewer bytes than asked");
      done += put;
    }
  }

  void flush() override {
    // Without write access nothing was stored, and FlushFileBuffers refuses
    // such a handle.
    if (!canWrite_) return;
    if (!FlushFileBuffers(handle_.get())) {
      throwWin32Error(GetLastError(), FileOperation::kFlush, path_);
    }
  }

  FileIdentity identity() const override { return identity_; }

 private:
  UniqueHandle handle_;
  std::string path_;
  bool canWrite_;
  FileIdentity identity_;
};

class WindowsDirectoryLock final : public DirectoryLock {
 public:
  explicit WindowsDirectoryLock(UniqueHandle handle) : handle_(std::move(handle)) {}

 private:
  UniqueHandle handle_;
};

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
  // The path is the name appended to the prefix.
  const std::string path = std::string(directory) + std::string(name);
  if (name.empty() || name.find_first_of("\\/") != std::string_view::npos) {
    throw RunError(errorcode::kBadFileName, path, "not a usable file name");
  }
  const std::wstring wide = usableWidePath(path);
  const DWORD disposition = mode == OpenMode::kCreateMissing ? OPEN_ALWAYS : OPEN_EXISTING;

  UniqueHandle handle;
  DWORD granted = 0;
  DWORD error = 0;
  for (const DWORD access : accessesOf(wanted)) {
    // Where writing is refused, a missing file cannot be created either: the
    // read-only open is only for a file that exists, and asks for no more
    // (Wine refuses even an existing file on a read-only mount to
    // OPEN_ALWAYS).
    const bool readOnly = access == GENERIC_READ;
    handle = UniqueHandle(CreateFileW(wide.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, readOnly ? OPEN_EXISTING : disposition,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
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
  if (!handle.valid()) throwWin32Error(error, FileOperation::kOpen, path);

  if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
    throw RunError(errorcode::kFileFailure, path, "not a disk file");
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle.get(), &information)) {
    throwWin32Error(GetLastError(), FileOperation::kOpen, path);
  }
  const FileIdentity identity{
      information.dwVolumeSerialNumber,
      (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
  return std::make_unique<WindowsFile>(std::move(handle), path, (granted & GENERIC_WRITE) != 0,
                                       identity);
}

}  // namespace

std::unique_ptr<OpenFile> WindowsFileSystem::open(std::string_view directory, std::string_view name,
                                                  OpenMode mode) {
  return openPath(directory, name, mode, Access::kMost);
}

std::unique_ptr<OpenFile> WindowsFileSystem::openForReading(std::string_view directory,
                                                            std::string_view name) {
  return openPath(directory, name, OpenMode::kExistingOnly, Access::kReadOnly);
}

std::unique_ptr<DirectoryLock> WindowsFileSystem::lockDirectory(std::string_view directory) {
  const std::string path = directory.empty() ? std::string(".") : std::string(directory);
  const std::wstring wide = usableWidePath(path);
  UniqueHandle handle(CreateFileW(wide.c_str(), FILE_ADD_FILE, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!handle.valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION) {
      throw RunError(errorcode::kSharingConflict, path, std::string(kDirectoryLockedReason));
    }
    throwWin32Error(error, FileOperation::kLock, path);
  }
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle.get(), &information)) {
    throwWin32Error(GetLastError(), FileOperation::kLock, path);
  }
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    throw RunError(errorcode::kPathNotFound, path, "not a directory");
  }
  return std::make_unique<WindowsDirectoryLock>(std::move(handle));
}

}  // namespace slconvert
