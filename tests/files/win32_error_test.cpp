// The mapping of Win32 errors onto the converter's failure codes, on every
// platform: the Windows file system's real faults are tested under Wine
// only, so this table is what the Linux build checks of it.
#include "files/win32_error.h"

#include <gtest/gtest.h>

namespace slconvert {
namespace {

using Call = FileOperation;

TEST(Win32ErrorCode, MapsEachErrorByTheCallItAroseIn) {
  struct Case {
    std::uint32_t error;
    Call call;
    int code;
  };
  const Case cases[] = {
      // A missing directory, drive or share: the directory is not found.
      {win32::kPathNotFound, Call::kOpen, 76},
      {win32::kFileNotFound, Call::kOpen, 76},
      {win32::kInvalidDrive, Call::kOpen, 76},
      {win32::kBadNetPath, Call::kOpen, 76},
      {win32::kBadNetName, Call::kOpen, 76},
      {win32::kPathNotFound, Call::kLock, 76},
      {win32::kPathNotFound, Call::kList, 76},
      {win32::kPathNotFound, Call::kRename, 76},
      // Names the file system cannot take.
      {win32::kInvalidName, Call::kOpen, 64},
      {win32::kBadPathname, Call::kOpen, 64},
      {win32::kFilenameExcedRange, Call::kOpen, 64},
      {win32::kInvalidName, Call::kLock, 64},
      // Another program's share mode or byte-range lock.
      {win32::kSharingViolation, Call::kOpen, 70},
      {win32::kSharingViolation, Call::kLock, 70},
      {win32::kSharingViolation, Call::kRemove, 70},
      {win32::kSharingViolation, Call::kRename, 70},
      {win32::kLockViolation, Call::kRead, 70},
      {win32::kLockViolation, Call::kWrite, 70},
      // No room: while opening, which creates a missing file, the directory
      // has no room for it; while writing, the disk is full.
      {win32::kCannotMake, Call::kOpen, 67},
      {win32::kDiskFull, Call::kOpen, 67},
      {win32::kHandleDiskFull, Call::kOpen, 67},
      {win32::kDiskFull, Call::kWrite, 61},
      {win32::kHandleDiskFull, Call::kWrite, 61},
      {win32::kDiskFull, Call::kFlush, 61},
      {win32::kDiskFull, Call::kCreate, 67},
      {win32::kDiskFull, Call::kRename, 67},
      {win32::kDiskFull, Call::kRead, 75},
      {win32::kDiskFull, Call::kRemove, 75},
      {win32::kDiskFull, Call::kList, 75},
      {win32::kDiskFull, Call::kLock, 75},
      // Access denied and everything else.
      {win32::kAccessDenied, Call::kOpen, 75},
      {win32::kAccessDenied, Call::kWrite, 75},
      {win32::kAccessDenied, Call::kLock, 75},
      {win32::kAccessDenied, Call::kRemove, 75},
      {145, Call::kRemove, 75},  // a directory that is not empty
      {183, Call::kCreate, 75},  // an entry of that name exists already
      {17, Call::kRename, 75},   // onto another drive
      {win32::kWriteProtect, Call::kWrite, 75},
      {win32::kHandleEof, Call::kRead, 75},
      {0, Call::kRead, 75},
      {1117, Call::kRead, 75},  // an I/O device error
      {0xFFFFFFFF, Call::kWrite, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(win32ErrorCode(c.error, c.call), c.code)
        << "error " << c.error << " in operation " << static_cast<int>(c.call);
  }
}

}  // namespace
}  // namespace slconvert
