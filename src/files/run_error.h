// The one failure the converter knows: a numbered code that travels from the
// failing file or console operation straight to the error trap of the driver.
#pragma once

#include <exception>
#include <string>

namespace slconvert {

namespace errorcode {
inline constexpr int kOutOfMemory = 7;
inline constexpr int kInternal = 51;
inline constexpr int kSlotInUse = 55;
inline constexpr int kDiskFull = 61;
inline constexpr int kConsoleFailure = 62;  // the console has no more input, or cannot be used
inline constexpr int kBadRecordNumber = 63;
inline constexpr int kBadFileName = 64;
inline constexpr int kDirectoryFull = 67;
inline constexpr int kSharingConflict = 70;
inline constexpr int kFileFailure = 75;
inline constexpr int kPathNotFound = 76;
}  // namespace errorcode

// The codes that send the user back to the first question of the dialog.
constexpr bool isPathError(int code) {
  return code == errorcode::kBadFileName || code == errorcode::kFileFailure ||
         code == errorcode::kPathNotFound;
}

class RunError : public std::exception {
 public:
  // detail says what failed (a path, a system error) for a developer; the user
  // is shown only the code.
  explicit RunError(int code, const std::string& detail = {})
      : code_(code), detail_(std::to_string(code) + (detail.empty() ? "" : ": " + detail)) {}

  int code() const noexcept { return code_; }
  const char* what() const noexcept override { return detail_.c_str(); }

 private:
  int code_;
  std::string detail_;
};

}  // namespace slconvert
