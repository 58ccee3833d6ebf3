// Whether a Windows test runs under Wine, which is not Windows: where Wine
// behaves otherwise, a test accepts Wine's behaviour as well behind this
// flag, and checks Windows' own everywhere else.
#pragma once

#include <windows.h>

namespace slconvert::testing {

// True under Wine, whose ntdll has wine_get_version; false on Windows.
inline bool underWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace slconvert::testing
