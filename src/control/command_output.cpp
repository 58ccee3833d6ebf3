/*
 * Both writers flush before returning; one throws on failure, the other ignores it.
 */
#include "control/command_output.h"

#include "files/stream_error.h"

namespace slconvert {

void writeOut(std::FILE* stream, const std::string& text, std::string_view subject) {
  clearStreamError();
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  // fwrite may succeed by only filling the buffer, so a full disk can first show here.
  if (std::fflush(stream) != 0 || !written || std::ferror(stream) != 0) {
    throwStreamWriteError(subject);
  }
}

void tell(std::FILE* standardError, const std::string& lines) {
  // Stops at the first null byte in lines.
  static_cast<void>(std::fputs(lines.c_str(), standardError));
  static_cast<void>(std::fflush(standardError));
}

}  // namespace slconvert
