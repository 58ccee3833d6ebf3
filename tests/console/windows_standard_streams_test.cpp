// A program started without standard handles (as a service, or a program
// that hands none on, starts it): each becomes NUL, for the C runtime's
// streams and for the handle alike, so that output is lost rather than
// failing and input reads as ended.
#include "console/standard_streams.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "support/under_wine.h"
#include "support/windows_self_child.h"

namespace slconvert {
namespace {

constexpr const char* kChildVariable = "SLCONVERT_NO_HANDLES_CHILD";

// The child, started without standard handles: 0 when every check holds,
// otherwise the checks that failed, one bit each. It runs while the test
// program's static objects are made and never returns into the tests.
UINT runWithoutHandles() {
  UINT wrong = 0;
  const DWORD streams[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  for (const DWORD which : streams) {
    const HANDLE handle = GetStdHandle(which);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) wrong |= 1;  // not missing at start
  }
  try {
    openMissingStandardStreams();
  } catch (...) {
    return 2;
  }
  for (const DWORD which : streams) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE) wrong |= 4;
  }
  DWORD written = 0;
  if (!WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), "x", 1, &written, nullptr) || written != 1) {
    wrong |= 8;
  }
  // Wine's C runtime cannot reopen a stream that has no descriptor (Windows'
  // can): there its streams' writes fail, and only the handles are NUL.
  if (!testing::underWine()) {
    if (std::fputs("to standard output\n", stdout) < 0 || std::fflush(stdout) != 0) wrong |= 16;
    if (std::fputs("to standard error\n", stderr) < 0 || std::fflush(stderr) != 0) wrong |= 32;
    if (std::fgetc(stdin) != EOF || !std::feof(stdin)) wrong |= 64;
  }
  char byte = 0;
  DWORD got = 1;
  if (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &byte, 1, &got, nullptr) && got != 0) wrong |= 128;
  return wrong;
}

[[maybe_unused]] const bool kRanAsChild = [] {
  if (std::getenv(kChildVariable) != nullptr) ExitProcess(runWithoutHandles());
  return false;
}();

TEST(WindowsStandardStreams, MissingHandlesBecomeNul) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nullptr;
  startup.hStdOutput = nullptr;
  startup.hStdError = nullptr;
  PROCESS_INFORMATION child{};
  // Detached: no console either, whose handles could stand in for the
  // missing ones.
  ASSERT_TRUE(testing::startSelf(kChildVariable, {}, child, &startup, DETACHED_PROCESS))
      << GetLastError();
  ASSERT_EQ(WaitForSingleObject(child.hProcess, 20000), WAIT_OBJECT_0);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  EXPECT_EQ(status, 0u);
  CloseHandle(child.hProcess);
  CloseHandle(child.hThread);
}

}  // namespace
}  // namespace slconvert
