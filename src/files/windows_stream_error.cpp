// The failure of a write to a C runtime stream on Windows: the runtime keeps
// the system's own error of the failed call beside errno (_doserrno), which
// the one mapping of Win32 errors takes. Where the system refused nothing
// but stored no byte either, the runtime says ENOSPC and keeps no system
// error: that is a full disk.
#include <windows.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/run_error.h"
#include "base/win32_message.h"
#include "files/stream_error.h"
#include "files/win32_error.h"

namespace slconvert {

void clearStreamError() {
  errno = 0;
  _doserrno = 0;
}

void throwStreamWriteError(std::string_view subject) {
  unsigned long error = _doserrno;
  if (error == 0 && errno == ENOSPC) error = ERROR_DISK_FULL;
  if (error == 0) throw RunError(errorcode::kFileFailure, std::string(subject), "write failed");
  throw RunError(win32ErrorCode(static_cast<std::uint32_t>(error), FileOperation::kWrite),
                 std::string(subject), win32Message(error));
}

}  // namespace slconvert
