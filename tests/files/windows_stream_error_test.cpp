// The failure of a write to a C runtime stream on Windows, mapped from the
// system's error the runtime keeps, as every other write's.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "base/run_error.h"
#include "base/win32_message.h"
#include "files/stream_error.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::failureOf;

TEST(StreamWriteError, TakesTheSystemsErrorOfTheFailedWrite) {
  struct Case {
    unsigned long systemError;
    int runtimeError;
    int code;
  };
  const Case cases[] = {
      {ERROR_DISK_FULL, ENOSPC, errorcode::kDiskFull},
      {ERROR_HANDLE_DISK_FULL, ENOSPC, errorcode::kDiskFull},
      {ERROR_NO_DATA, EPIPE, errorcode::kReaderGone},  // the pipe's reader has gone
      {ERROR_BROKEN_PIPE, EPIPE, errorcode::kReaderGone},
      {ERROR_ACCESS_DENIED, EBADF, errorcode::kFileFailure},
      // No system error, yet no byte stored: the runtime's full disk.
      {0, ENOSPC, errorcode::kDiskFull},
  };
  for (const Case& c : cases) {
    _doserrno = c.systemError;
    errno = c.runtimeError;
    const RunError failure = failureOf([] { throwStreamWriteError("standard output"); });
    EXPECT_EQ(failure.code(), c.code) << c.systemError;
    EXPECT_EQ(failure.subject(), "standard output");
    EXPECT_EQ(failure.reason(), win32Message(c.systemError == 0 ? ERROR_DISK_FULL : c.systemError))
        << c.systemError;
  }
  _doserrno = 0;
  errno = 0;
  EXPECT_EQ(failureOf([] { throwStreamWriteError("standard output"); }).code(),
            errorcode::kFileFailure);
}

TEST(StreamWriteError, APipeWhoseReaderHasGone) {
  HANDLE reader = nullptr;
  HANDLE writer = nullptr;
  ASSERT_TRUE(CreatePipe(&reader, &writer, nullptr, 0));
  CloseHandle(reader);
  std::FILE* stream =
      _fdopen(_open_osfhandle(reinterpret_cast<std::intptr_t>(writer), _O_WRONLY), "wb");
  ASSERT_NE(stream, nullptr);
  const bool written = std::fputs("report\n", stream) >= 0 && std::fflush(stream) == 0;
  EXPECT_FALSE(written);
  EXPECT_EQ(failureOf([] { throwStreamWriteError("standard output"); }).code(),
            errorcode::kReaderGone);
  std::fclose(stream);
}

}  // namespace
}  // namespace slconvert
