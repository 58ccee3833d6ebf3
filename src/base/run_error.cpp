#include "base/run_error.h"

#include <string_view>
#include <utility>

#include "base/escaped_bytes.h"
#include "version.h"

namespace slconvert {

namespace {

// What failed and why: "<subject>: <reason>", leaving out an empty part.
std::string whatAndWhy(const std::string& subject, const std::string& reason) {
  std::string text = subject;
  if (!subject.empty() && !reason.empty()) text += ": ";
  return text + reason;
}

// What failed and why, then the code: the text of what() and the diagnostics.
std::string describe(int code, const std::string& what) {
  const std::string number = "error " + std::to_string(code);
  return what.empty() ? number : what + " (" + number + ")";
}

// What a path error could not use, with the why; the dialog and the
// diagnostics line say it with these words. lead is "Cannot use" or "cannot
// use", as the word stands first in a line or not.
std::string cannotUse(std::string_view lead, const RunError& error) {
  const std::string subject =
      error.subject().empty() ? std::string(lead) : std::string(lead) + " " + error.subject();
  return whatAndWhy(subject, error.reason());
}

}  // namespace

RunError::RunError(int code, std::string subject, std::string reason)
    : code_(code),
      subject_(std::move(subject)),
      reason_(std::move(reason)),
      what_(describe(code_, whatAndWhy(subject_, reason_))) {}

std::string errorLine(int code) {
  return "Error #  " + std::to_string(code) + "  Noted";
}

std::string diagnosticsLine(const RunError& error) {
  return std::string(kProgramName) + ": " +
         describe(error.code(), diagnosticText(whatAndWhy(error.subject(), error.reason())));
}

std::string restartDiagnosticsLine(const RunError& error) {
  return std::string(kProgramName) + ": " +
         describe(error.code(), diagnosticText(cannotUse("cannot use", error)));
}

std::string failureLine(const RunError& error) {
  return diagnosticText(cannotUse("Cannot use", error));
}

RunError endOfInput() {
  return {errorcode::kConsoleFailure, "console input", "end of input"};
}

}  // namespace slconvert
