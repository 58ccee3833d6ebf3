// The console's control events in a run from the command line: the first
// Ctrl-C requests a stop of the run, which goes on to meet it as a failure;
// a second one ends it at once. The run is a child process of the test on
// the same console (tools/wine_console.sh gives the test one).
#include "console/signals.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/run_error.h"
#include "base/stop_request.h"

namespace slconvert {
namespace {

constexpr const char* kChildVariable = "SLCONVERT_STOP_CHILD";

// The child, when kChildVariable names its two events "ready,stopped": it
// takes the command line's dispositions, sets ready, waits for the stop and
// checks its failure, sets stopped, and waits to be ended. It runs while the
// test program's static objects are made and never returns into the tests.
UINT runAsStopChild(const char* events) {
  char* rest = nullptr;
  const HANDLE ready = reinterpret_cast<HANDLE>(std::strtoull(events, &rest, 10));
  const HANDLE stopped = reinterpret_cast<HANDLE>(std::strtoull(rest + 1, nullptr, 10));
  installSignalDispositions(EndSignals::kStopTheRun);
  SetEvent(ready);
  for (int waited = 0; !stopRequested(); waited += 10) {
    if (waited > 20000) return 97;
    Sleep(10);
  }
  try {
    throwIfStopRequested();
    return 96;
  } catch (const RunError& e) {
    if (e.code() != 130 || diagnosticsLine(e) != "slconvert: stopped by Ctrl-C (error 130)") {
      return 95;
    }
  }
  SetEvent(stopped);
  Sleep(30000);
  return 94;
}

[[maybe_unused]] const bool kRanAsChild = [] {
  const char* events = std::getenv(kChildVariable);
  if (events != nullptr) ExitProcess(runAsStopChild(events));
  return false;
}();

// Set when the test process itself had its Ctrl-C.
HANDLE gSawCtrlC = nullptr;
BOOL WINAPI noteCtrlC(DWORD event) {
  if (event != CTRL_C_EVENT) return FALSE;
  SetEvent(gSawCtrlC);
  return TRUE;
}

TEST(WindowsSignals, CtrlCStopsARunFromTheCommandLineAndASecondOneEndsIt) {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  const HANDLE ready = CreateEventW(&inherited, TRUE, FALSE, nullptr);
  const HANDLE stopped = CreateEventW(&inherited, TRUE, FALSE, nullptr);
  const std::string events = std::to_string(reinterpret_cast<std::uintptr_t>(ready)) + "," +
                             std::to_string(reinterpret_cast<std::uintptr_t>(stopped));
  SetEnvironmentVariableA(kChildVariable, events.c_str());
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      nullptr, &startup, &child);
  SetEnvironmentVariableA(kChildVariable, nullptr);
  ASSERT_TRUE(started) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0) << "the child did not start";

  // Ctrl-C reaches every process of the console; this one takes note of its
  // own and goes on.
  gSawCtrlC = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  SetConsoleCtrlHandler(noteCtrlC, TRUE);
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(stopped, 20000), WAIT_OBJECT_0) << "no stop seen by the run";
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 0), WAIT_TIMEOUT) << "the first Ctrl-C ended it";
  ResetEvent(gSawCtrlC);
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(gSawCtrlC, 20000), WAIT_OBJECT_0);
  SetConsoleCtrlHandler(noteCtrlC, FALSE);
  DWORD status = 0;
  GetExitCodeProcess(child.hProcess, &status);
  EXPECT_EQ(status, 130u);
  for (HANDLE h : {child.hProcess, child.hThread, ready, stopped, gSawCtrlC}) CloseHandle(h);
}

}  // namespace
}  // namespace slconvert
