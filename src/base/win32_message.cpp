/*
 * Fetches the system's text for an error code, converts it from UTF-16 to UTF-8 and trims its end.
 */
#include "base/win32_message.h"

#include <windows.h>

#include <string>

#include "encoding/utf16.h"
#include "encoding/utf8.h"

namespace slconvert {

std::string win32Message(unsigned long error) {
  wchar_t* text = nullptr;
  // With ALLOCATE_BUFFER the call stores the address of a buffer of its own in text, hence the
  // cast; that buffer must be copied before LocalFree.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  if (length == 0) return "Windows error " + std::to_string(error);
  const std::u16string units(text, text + length);
  LocalFree(text);
  std::string message = encodeUtf8(decodeUtf16(units));
  while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                              message.back() == ' ' || message.back() == '.')) {
    message.pop_back();
  }
  return message;
}

}  // namespace slconvert
