// Holds a file or a directory open as another program may, for the
// end-to-end cases on Windows: for reading and writing, sharing only reading
// (so that the converter's open of it for writing, or for removing it, meets
// a sharing violation), or sharing nothing at all.
// Usage: hold_file PATH [read|none]. Prints "holding" once the file is open
// and holds it until its standard input ends. Exit status 0, 1 when the file
// cannot be opened, 2 for a wrong use.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "files/windows_file_system.h"

int main(int argc, char** argv) {
  const bool shareNothing = argc == 3 && std::strcmp(argv[2], "none") == 0;
  if (argc < 2 || argc > 3 || (argc == 3 && !shareNothing && std::strcmp(argv[2], "read") != 0)) {
    std::fputs("usage: hold_file PATH [read|none]\n", stderr);
    return 2;
  }
  // A directory is opened itself, as a file is.
  const HANDLE held = CreateFileW(slconvert::widePath(argv[1]).c_str(),
                                  GENERIC_READ | GENERIC_WRITE, shareNothing ? 0 : FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (held == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "hold_file: cannot open %s: error %lu\n", argv[1], GetLastError());
    return 1;
  }
  std::fputs("holding\n", stdout);
  std::fflush(stdout);
  char ignored[256];
  DWORD read = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &read, nullptr) &&
         read > 0) {
  }
  CloseHandle(held);
  return 0;
}
