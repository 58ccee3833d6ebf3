/*
 * Does the handle-level work on open Windows files: transfers at explicit offsets, flushing,
 * sizes, stamps and the test whether an entry may be written. The WindowsFile methods pass their
 * handle and path to the free functions, which read the file's information and convert its times.
 * A Win32 failure reaches the caller through throwWin32Error, so GetLastError has to be taken
 * before another call can replace it. Each transfer carries its own offset, so the reads and
 * writes do not depend on where an earlier one ended.
 */
#include "files/windows_file.h"

#include <algorithm>
#include <limits>

#include "base/run_error.h"
#include "base/win32_message.h"
#include "encoding/utf16.h"
#include "encoding/utf8.h"
#include "files/win32_error.h"
#include "files/windows_path.h"

namespace slconvert {

namespace {

// A FILETIME counts 100 ns from 1601-01-01 00:00 UTC: this many of them
// lie before 1970.
constexpr std::int64_t kTicksBefore1970 = 116'444'736'000'000'000;
constexpr std::int64_t kNanosecondsPerTick = 100;

// The position of a positioned read or write on a handle opened for
// synchronous calls.
OVERLAPPED at(std::uint64_t offset) {
  // The braces also clear hEvent, which the system would otherwise take for an event handle. The
  // offset goes in as two halves: 0x100000005 becomes Offset 5 and OffsetHigh 1.
  OVERLAPPED position{};
  position.Offset = static_cast<DWORD>(offset & 0xFFFFFFFFu);
  position.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return position;
}

std::uint64_t ticksOf(const FILETIME& time) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
}

FILE_BASIC_INFO basicInformationOf(HANDLE handle, FileOperation operation,
                                   const std::string& path) {
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    throwWin32Error(GetLastError(), operation, path);
  }
  return basic;
}

bool onReadOnlyVolume(HANDLE handle) {
  DWORD flags = 0;
  // A volume that tells nothing is taken for a writable one: the probe of
  // the access tells the rest.
  if (!GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) {
    return false;
  }
  return (flags & FILE_READ_ONLY_VOLUME) != 0;
}

}  // namespace

std::wstring widePath(std::string_view path) {
  // wchar_t has 16 bits on Windows, so each UTF-16 unit fills one and a surrogate pair stays two
  // units.
  const std::u16string units = encodeUtf16(decodeUtf8(path));
  return std::wstring(units.begin(), units.end());
}

void throwWin32Error(DWORD error, FileOperation operation, const std::string& path) {
  // The operation can change the code but not the text, which comes from the error alone.
  throw RunError(win32ErrorCode(error, operation), path, win32Message(error));
}

std::string narrowed(std::wstring_view wide) {
  return encodeUtf8(decodeUtf16(std::u16string(wide.begin(), wide.end())));
}

FileIdentity identityOf(const BY_HANDLE_FILE_INFORMATION& information) {
  // Both halves of the index count: files that differ only in the high one would otherwise pass
  // for the same file.
  return {information.dwVolumeSerialNumber,
          (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow};
}

BY_HANDLE_FILE_INFORMATION informationOf(HANDLE handle, FileOperation operation,
                                         const std::string& path) {
  BY_HANDLE_FILE_INFORMATION information{};
  if (!GetFileInformationByHandle(handle, &information)) {
    throwWin32Error(GetLastError(), operation, path);
  }
  return information;
}

std::int64_t nanosecondsOf(const FILETIME& time) {
  constexpr std::int64_t kMost = std::numeric_limits<std::int64_t>::max();
  const std::uint64_t ticks = ticksOf(time);
  // Checked before the cast, which would turn such a count negative. Below this bound the
  // subtraction that follows cannot overflow.
  if (ticks > static_cast<std::uint64_t>(kMost)) return kMost;
  const std::int64_t since1970 = static_cast<std::int64_t>(ticks) - kTicksBefore1970;
  // The bounds are divided, because the product itself could overflow. A FILETIME of 0 lies
  // 116444736000000000 ticks before 1970, beyond the 92233720368547758 that fit, and so gives the
  // lowest value.
  if (since1970 > kMost / kNanosecondsPerTick) return kMost;
  if (since1970 < std::numeric_limits<std::int64_t>::min() / kNanosecondsPerTick) {
    return std::numeric_limits<std::int64_t>::min();
  }
  return since1970 * kNanosecondsPerTick;
}

FILETIME fileTimeOf(std::int64_t nanoseconds) {
  // Rounded down, also before 1970.
  std::int64_t ticks = nanoseconds / kNanosecondsPerTick;
  // Division truncates toward zero: -150 ns gives -1 with remainder -50, and the step down makes
  // it -2 ticks, or -200 ns.
  if (nanoseconds % kNanosecondsPerTick < 0) --ticks;
  // Before 1601 a FILETIME holds nothing; every tick count after 1970 fits.
  const std::uint64_t since1601 =
      ticks < -kTicksBefore1970 ? 0 : static_cast<std::uint64_t>(ticks + kTicksBefore1970);
  FILETIME time;
  time.dwLowDateTime = static_cast<DWORD>(since1601 & 0xFFFFFFFFu);
  time.dwHighDateTime = static_cast<DWORD>(since1601 >> 32);
  return time;
}

FileStamp stampOf(const BY_HANDLE_FILE_INFORMATION& information) {
  const bool readOnly = (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return {readOnly ? 0444u : 0666u, nanosecondsOf(information.ftLastWriteTime)};
}

void refuseUnwritable(HANDLE entry, const std::string& path, const std::function<DWORD()>& probe) {
  const BY_HANDLE_FILE_INFORMATION information =
      informationOf(entry, FileOperation::kResolve, path);
  const bool directory = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  // Tested ahead of the probe, whose open Windows would refuse with a plain access denied, hiding
  // that the attribute is the reason.
  if (!directory && (information.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
    throw RunError(errorcode::kFileFailure, path, std::string(kReadOnlyAttributeReason));
  }
  if (onReadOnlyVolume(entry)) {
    throw RunError(errorcode::kFileFailure, path, win32Message(ERROR_WRITE_PROTECT));
  }
  const DWORD error = probe();
  if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT) {
    throw RunError(errorcode::kFileFailure, path, win32Message(error));
  }
}

std::size_t WindowsFile::readAt(std::uint64_t offset, Bytes buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // The minimum is taken in size_t before the cast, so a buffer over 4 GiB is not cut short. One
    // of 2.5 GiB takes three full calls.
    const DWORD wanted = static_cast<DWORD>(std::min(buffer.size() - done, kLargestTransfer));
    OVERLAPPED position = at(offset + done);
    DWORD got = 0;
    if (!ReadFile(handle_.get(), buffer.data() + done, wanted, &got, &position)) {
      const DWORD error = GetLastError();
      // A read that starts at or past the end of the file.
      if (error == ERROR_HANDLE_EOF) break;
      throwWin32Error(error, FileOperation::kRead, path_);
    }
    // Without this a call that succeeds with no bytes would repeat forever.
    if (got == 0) break;  // end of file
    done += got;
  }
  return done;
}

void WindowsFile::writeAt(std::uint64_t offset, ConstBytes bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const DWORD wanted = static_cast<DWORD>(std::min(bytes.size() - done, kLargestTransfer));
    OVERLAPPED position = at(offset + done);
    DWORD put = 0;
    if (!WriteFile(handle_.get(), bytes.data() + done, wanted, &put, &position)) {
      // Pieces stored by earlier passes stay in the file when a later one fails.
      throwWin32Error(GetLastError(), FileOperation::kWrite, path_);
    }
    // Success with nothing stored leaves no error to map, so the code is given directly; going on
    // would loop without end.
    if (put == 0) throw RunError(errorcode::kDiskFull, path_, "stored fewer bytes than asked");
    done += put;
  }
}

void WindowsFile::flush() {
  // Without write access nothing was stored, and FlushFileBuffers refuses
  // such a handle.
  if (!canWrite_) return;
  if (!FlushFileBuffers(handle_.get())) {
    throwWin32Error(GetLastError(), FileOperation::kFlush, path_);
  }
}

std::uint64_t WindowsFile::size() const {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(handle_.get(), &size)) {
    throwWin32Error(GetLastError(), FileOperation::kRead, path_);
  }
  return static_cast<std::uint64_t>(size.QuadPart);
}

void WindowsFile::setSize(std::uint64_t size) {
  if (!canWrite_) {
    throw RunError(errorcode::kFileFailure, path_, std::string(kReadOnlyReason));
  }
  FILE_END_OF_FILE_INFO end{};
  // The end is set by value, without moving the handle's file pointer as SetEndOfFile would
  // require.
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
  if (!SetFileInformationByHandle(handle_.get(), FileEndOfFileInfo, &end, sizeof end)) {
    throwWin32Error(GetLastError(), FileOperation::kWrite, path_);
  }
}

FileStamp WindowsFile::stamp() const {
  return stampOf(informationOf(handle_.get(), FileOperation::kRead, path_));
}

void WindowsFile::setStamp(const FileStamp& stamp) {
  // Read first because the call below writes the whole structure: attributes such as hidden must
  // be carried over to survive.
  FILE_BASIC_INFO basic = basicInformationOf(handle_.get(), FileOperation::kWrite, path_);
  // A time of 0 leaves a time as it is: only the last write time is given.
  const FILETIME written = fileTimeOf(stamp.modified);
  basic.CreationTime.QuadPart = 0;
  basic.LastAccessTime.QuadPart = 0;
  basic.ChangeTime.QuadPart = 0;
  basic.LastWriteTime.QuadPart = static_cast<LONGLONG>(ticksOf(written));
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it is removed before another attribute may join.
  DWORD attributes = basic.FileAttributes & ~DWORD{FILE_ATTRIBUTE_NORMAL};
  // Any one write bit is enough to clear the attribute: 0644 keeps 0200 and clears it, 0444 keeps
  // none and sets it. The modes from stampOf therefore restore the attribute they were read from.
  if ((stamp.mode & 0222) == 0) {
    attributes |= FILE_ATTRIBUTE_READONLY;
  } else {
    attributes &= ~DWORD{FILE_ATTRIBUTE_READONLY};
  }
  // No attribute at all is said as FILE_ATTRIBUTE_NORMAL: 0 would change
  // none.
  basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (!SetFileInformationByHandle(handle_.get(), FileBasicInfo, &basic, sizeof basic)) {
    throwWin32Error(GetLastError(), FileOperation::kWrite, path_);
  }
}

}  // namespace slconvert
