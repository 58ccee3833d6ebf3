#include "base/run_error.h"

#include <string_view>
#include <utility>

namespace slconvert {

namespace {

constexpr std::string_view kProgramName = "slconvert";

// What failed and why, then the code: the text of what() and the diagnostics.
std::string describe(int code, const std::string& subject, const std::string& reason) {
  const std::string number = "error " + std::to_string(code);
  std::string text = subject;
  if (!subject.empty() && !reason.empty()) text += ": ";
  text += reason;
  return text.empty() ? number : text + " (" + number + ")";
}

}  // namespace

RunError::RunError(int code, std::string subject, std::string reason)
    : code_(code),
      subject_(std::move(subject)),
      reason_(std::move(reason)),
      what_(describe(code_, subject_, reason_)) {}

std::string errorLine(int code) {
  return "Error #  " + std::to_string(code) + "  Noted";
}

std::string diagnosticsLine(const RunError& error) {
  return std::string(kProgramName) + ": " + describe(error.code(), error.subject(), error.reason());
}

}  // namespace slconvert
