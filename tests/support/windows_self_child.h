// The part of a Windows test that must run in a process of its own (one a
// console control event ends, one started without standard handles): the
// test program starts itself again with a variable in its environment,
// which the child's static initialiser finds before any test runs, and
// passes it handles to share as numbers. And the test process's own Ctrl-C,
// which reaches every process of the console, as it ends a child.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace slconvert::testing {

// An event a child inherits.
inline HANDLE inheritedEvent() {
  SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
  return CreateEventW(&inherited, TRUE, FALSE, nullptr);
}

// The handles given to startSelf, as the child reads them from its
// variable's value.
inline std::vector<HANDLE> handlesOf(const char* value) {
  std::string numbers(value);
  std::vector<HANDLE> handles;
  for (char* at = numbers.data(); *at != '\0' && *at != '-';) {
    handles.push_back(reinterpret_cast<HANDLE>(std::strtoull(at, &at, 10)));
    if (*at == ',') ++at;
  }
  return handles;
}

// Starts the test program again with variable set to the numbers of handles
// (inherited, so that the child can use them), with the startup information
// given (none: the console's handles) and the creation flags. The caller
// closes the process's handles. False when it could not be started
// (GetLastError tells why).
inline bool startSelf(const char* variable, const std::vector<HANDLE>& handles,
                      PROCESS_INFORMATION& child, const STARTUPINFOW* startup = nullptr,
                      DWORD flags = 0) {
  std::string value;
  for (const HANDLE h : handles) {
    if (!value.empty()) value += ',';
    value += std::to_string(reinterpret_cast<std::uintptr_t>(h));
  }
  SetEnvironmentVariableA(variable, value.empty() ? "-" : value.c_str());
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command = L"\"" + std::wstring(self) + L"\"";
  STARTUPINFOW plain{};
  plain.cb = sizeof plain;
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                     const_cast<STARTUPINFOW*>(startup != nullptr ? startup : &plain), &child);
  const DWORD error = GetLastError();
  SetEnvironmentVariableA(variable, nullptr);
  SetLastError(error);
  return started != FALSE;
}

// Takes the test process's own Ctrl-C while it lives, so that it goes on,
// and tells whether one came.
class OwnCtrlC {
 public:
  OwnCtrlC() {
    seen_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(note, TRUE);
  }
  ~OwnCtrlC() {
    SetConsoleCtrlHandler(note, FALSE);
    CloseHandle(seen_);
    seen_ = nullptr;
  }
  OwnCtrlC(const OwnCtrlC&) = delete;
  OwnCtrlC& operator=(const OwnCtrlC&) = delete;

  // Waits up to timeoutMs for a Ctrl-C since the last call; true when one
  // came.
  bool came(DWORD timeoutMs) {
    const bool seen = WaitForSingleObject(seen_, timeoutMs) == WAIT_OBJECT_0;
    ResetEvent(seen_);
    return seen;
  }

 private:
  static BOOL WINAPI note(DWORD event) {
    if (event != CTRL_C_EVENT) return FALSE;
    SetEvent(seen_);
    return TRUE;
  }

  static inline HANDLE seen_ = nullptr;
};

// Sends Ctrl-C to every process of the console, this one taking its own
// (own), and waits for process to end; returns its exit status.
inline DWORD statusAfterCtrlC(OwnCtrlC& own, HANDLE process) {
  EXPECT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(process, 20000), WAIT_OBJECT_0) << "the process did not end";
  EXPECT_TRUE(own.came(20000)) << "the test process had no Ctrl-C of its own";
  DWORD status = 0;
  GetExitCodeProcess(process, &status);
  return status;
}

}  // namespace slconvert::testing
