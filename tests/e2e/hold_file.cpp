// Holds a file open as another program may, for the end-to-end cases on
// Windows: for reading and writing, sharing only reading, so that the
// converter's open of it for writing meets a sharing violation.
// Usage: hold_file PATH. Prints "holding" once the file is open and holds
// it until its standard input ends. Exit status 0, or 1 when the file cannot
// be opened.
#include <windows.h>

#include <cstdio>
#include <string>

#include "files/windows_file_system.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: hold_file PATH\n", stderr);
    return 2;
  }
  const HANDLE held =
      CreateFileW(slconvert::widePath(argv[1]).c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
