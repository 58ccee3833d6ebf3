// The standard streams on Windows: the process's standard handles, and the C
// runtime's streams on them.
#include <io.h>
#include <windows.h>

#include <cstdio>

#include "base/run_error.h"
#include "base/win32_message.h"
#include "console/standard_error.h"
#include "console/standard_streams.h"
#include "console/windows_console.h"

namespace slconvert {

MissingStreams openMissingStandardStreams() {
  MissingStreams missing;
  struct Stream {
    DWORD which;
    std::FILE* file;
    const char* mode;
    bool& missing;
  };
  const Stream streams[] = {{STD_INPUT_HANDLE, stdin, "r", missing.input},
                            {STD_OUTPUT_HANDLE, stdout, "w", missing.output},
                            {STD_ERROR_HANDLE, stderr, "w", missing.error}};
  for (const Stream& s : streams) {
    const HANDLE handle = GetStdHandle(s.which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) continue;
    s.missing = true;
    // The C runtime's stream on NUL, so that what the program writes to it
    // is lost rather than failing; the standard handle is then the stream's.
    HANDLE nul = INVALID_HANDLE_VALUE;
    if (std::freopen("NUL", s.mode, s.file) != nullptr) {
      nul = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(s.file)));
    }
    // A C runtime that cannot reopen a stream it has no descriptor for: the
    // handle alone, for the console's calls.
    if (nul == INVALID_HANDLE_VALUE) {
      nul = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
    }
    if (nul == INVALID_HANDLE_VALUE || !SetStdHandle(s.which, nul)) {
      throw RunError(errorcode::kConsoleFailure, "NUL", win32Message(GetLastError()));
    }
  }
  return missing;
}

bool standardErrorIsTerminal() {
  return isConsoleHandle(GetStdHandle(STD_ERROR_HANDLE));
}

int standardErrorColumns() {
  const HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!isConsoleHandle(error) || !GetConsoleScreenBufferInfo(error, &info)) return 0;
  return info.srWindow.Right - info.srWindow.Left + 1;
}

}  // namespace slconvert
