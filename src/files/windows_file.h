// What the Windows file system and its folders share: a handle closed with
// its owner, the one way a Win32 error is thrown, what is read off an open
// handle (identity, stamp, whether it may be written), and the open file
// both give out.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "files/file_operation.h"
#include "files/file_system.h"

namespace slconvert {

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
inline constexpr std::size_t kLargestTransfer = std::size_t{1} << 30;

// Every kind of sharing: an open that shares everything holds no other open
// back, and only a share mode of another open refuses it.
inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Why a file whose read-only attribute is set may not be written (75).
inline constexpr std::string_view kReadOnlyAttributeReason = "read-only";

// Throws the RunError of a Win32 error met during operation on path: its
// code by win32ErrorCode, Windows' own words for the reason.
[[noreturn]] void throwWin32Error(DWORD error, FileOperation operation, const std::string& path);

// The UTF-8 form of a name or path that Windows gives in UTF-16.
std::string narrowed(std::wstring_view wide);

// The identity of an open file or directory: its volume's serial number and
// its file index.
FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& information);

BY_HANDLE_FILE_INFORMATION informationOf(HANDLE handle, FileOperation operation,
                                         const std::string& path);

// A FILETIME as nanoseconds since 1970-01-01 00:00 UTC, and back (rounded
// down to its 100 ns); times beyond what either holds are held at its
// bounds.
std::int64_t nanosecondsOf(const FILETIME& time);
FILETIME fileTimeOf(std::int64_t nanoseconds);

// The stamp of a file as Windows keeps it: 0444 when its read-only
// attribute is set, else 0666; its last write time.
FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION& information);

// Throws 75, naming path, when the entry open on entry (for no more than
// its attributes) may not be written: its read-only attribute set
// ("read-only"; a directory's keeps nothing from being made in it), a volume
// mounted read-only (Windows' words for a write protected medium), or, as
// probe tells, no right to write it. probe opens the entry for writing,
// sharing everything, closes it at once and gives the error of the open (0
// when it was granted); any error but a refusal of the access (a sharing
// violation among them) is no refusal to write. Changes nothing.
void refuseUnwritable(HANDLE entry, const std::string& path, const std::function<DWORD()>& probe);

// An open disk file, read and written at offsets given in an OVERLAPPED,
// flushed with FlushFileBuffers; failures name path.
class WindowsFile final : public FolderFile {
 public:
  WindowsFile(UniqueHandle handle, std::string path, bool canWrite, FileIdentity identity)
      : handle_(std::move(handle)),
        path_(std::move(path)),
        canWrite_(canWrite),
        identity_(identity) {}

  std::size_t readAt(std::uint64_t offset, Bytes buffer) override;
  void writeAt(std::uint64_t offset, ConstBytes bytes) override;
  bool writable() const override { return canWrite_; }
  void flush() override;
  FileIdentity identity() const override { return identity_; }
  std::uint64_t size() const override;
  void setSize(std::uint64_t size) override;
  // GetFileInformationByHandle: the read-only attribute and the last write
  // time.
  FileStamp stamp() const override;
  // SetFileInformationByHandle (FileBasicInfo): the last write time, and
  // the read-only attribute set when the mode gives no one write access,
  // else cleared; the other attributes and times stay as they are.
  void setStamp(const FileStamp& stamp) override;
  // The attributes and times are the opener's to set: no owner is asked.
  bool stampSettable() const override { return true; }

 private:
  UniqueHandle handle_;
  std::string path_;
  bool canWrite_;
  FileIdentity identity_;
};

}  // namespace slconvert
