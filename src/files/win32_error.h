// The Win32 error codes that the Windows file system meets, and the one
// mapping of them onto the converter's failure codes.
//
// The codes are written as the numbers Windows defines (the names follow its
// ERROR_ constants), not taken from the Windows headers, so that the mapping
// is built and tested on every platform; the Windows file system checks the
// numbers against its headers.
#pragma once

#include <cstdint>

#include "files/file_operation.h"

namespace slconvert {

namespace win32 {
inline constexpr std::uint32_t kFileNotFound = 2;
inline constexpr std::uint32_t kPathNotFound = 3;
inline constexpr std::uint32_t kAccessDenied = 5;
inline constexpr std::uint32_t kInvalidDrive = 15;
inline constexpr std::uint32_t kWriteProtect = 19;
inline constexpr std::uint32_t kSharingViolation = 32;
inline constexpr std::uint32_t kLockViolation = 33;
inline constexpr std::uint32_t kHandleEof = 38;
inline constexpr std::uint32_t kHandleDiskFull = 39;
inline constexpr std::uint32_t kBadNetPath = 53;
inline constexpr std::uint32_t kBadNetName = 67;
inline constexpr std::uint32_t kBrokenPipe = 109;
inline constexpr std::uint32_t kCannotMake = 82;
inline constexpr std::uint32_t kDiskFull = 112;
inline constexpr std::uint32_t kInvalidName = 123;
inline constexpr std::uint32_t kBadPathname = 161;
inline constexpr std::uint32_t kNoData = 232;  // the pipe is being closed
inline constexpr std::uint32_t kFilenameExcedRange = 206;
}  // namespace win32

// Maps a Win32 error met during an operation onto a RunError code: 76 for a
// path that is not found (a missing directory, drive or network share), 64
// for a name the file system cannot use, 70 for a sharing or lock violation,
// 67 for no room for a new entry (a full disk while a file is opened, since
// opening may create it, or while a file or directory is made or renamed),
// 61 for a full disk while storing bytes, 141 for a pipe whose reader has
// gone while writing, 75 for everything else (access denied, a directory
// that is not empty, an entry that exists already).
int win32ErrorCode(std::uint32_t error, FileOperation operation);

}  // namespace slconvert
