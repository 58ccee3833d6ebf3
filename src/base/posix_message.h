// The system's own words for a POSIX error, for the reason a RunError
// carries on Linux.
#pragma once

#include <string>
#include <system_error>

namespace slconvert {

// The C library's text for the error (an errno value), as strerror gives it.
inline std::string posixMessage(int error) {
  return std::system_category().message(error);
}

}  // namespace slconvert
