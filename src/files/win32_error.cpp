/*
 * Turns a Win32 error number into one of the converter's failure codes by a single switch that
 * keeps no state. The operation matters only for a full disk and for a closed pipe, where one
 * number stands for different failures.
 */
#include "files/win32_error.h"

#include "base/run_error.h"

namespace slconvert {

int win32ErrorCode(std::uint32_t error, FileOperation operation) {
  using Op = FileOperation;
  switch (error) {
    case win32::kFileNotFound:
    case win32::kPathNotFound:
    case win32::kInvalidDrive:
    case win32::kBadNetPath:
    case win32::kBadNetName:
      return errorcode::kPathNotFound;
    case win32::kInvalidName:
    case win32::kBadPathname:
    case win32::kFilenameExcedRange:
      return errorcode::kBadFileName;
    case win32::kSharingViolation:
    case win32::kLockViolation:
      return errorcode::kSharingConflict;
    case win32::kCannotMake:
      return errorcode::kDirectoryFull;
    case win32::kDiskFull:
    case win32::kHandleDiskFull:
      // The same error 112 gives kDirectoryFull for kCreate and kDiskFull for kWrite; for an
      // operation in neither test it falls through to kFileFailure.
      if (operation == Op::kOpen || operation == Op::kCreate || operation == Op::kRename) {
        return errorcode::kDirectoryFull;
      }
      if (operation == Op::kWrite || operation == Op::kFlush) return errorcode::kDiskFull;
      return errorcode::kFileFailure;
    case win32::kBrokenPipe:
    case win32::kNoData:
      if (operation == Op::kWrite) return errorcode::kReaderGone;
      return errorcode::kFileFailure;
    default:
      return errorcode::kFileFailure;  // access denied, write protection and the rest
  }
}

}  // namespace slconvert
