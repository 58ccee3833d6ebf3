// The one failure the converter knows: a numbered code that travels from the
// failing file or console operation straight to the error trap of the driver,
// together with what failed and why.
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
// A write to a pipe whose reader has gone: 128 + SIGPIPE's number, the
// status of a program that signal ends, as a stop of the run by a signal
// has 128 + that signal's.
inline constexpr int kReaderGone = 141;
}  // namespace errorcode

// The codes that send the user back to the first question of the dialog.
constexpr bool isPathError(int code) {
  return code == errorcode::kBadFileName || code == errorcode::kFileFailure ||
         code == errorcode::kPathNotFound;
}

class RunError : public std::exception {
 public:
  // subject names what failed (a path, "console input", "terminal"); reason
  // says why, in the system's words ("Permission denied", "end of input").
  // The user is shown only the code; subject and reason are diagnostics.
  RunError(int code, std::string subject, std::string reason);

  int code() const noexcept { return code_; }
  const std::string& subject() const noexcept { return subject_; }
  const std::string& reason() const noexcept { return reason_; }

  // "<subject>: <reason> (error N)", leaving out an empty subject or reason.
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  int code_;
  std::string subject_;
  std::string reason_;
  std::string what_;
};

// The line the error screen shows for a failure that ends the program:
// "Error #  N  Noted", the number with two spaces on each side. No line end.
std::string errorLine(int code);

// The line that tells an operator or a script what failed, for standard
// error: "slconvert: <subject>: <reason> (error N)", leaving out an empty
// subject or reason. Subject and reason are written as diagnosticText
// escapes them (a path's control bytes as \e, \a, \xHH), in this line and
// the two below. No line end.
std::string diagnosticsLine(const RunError& error);

// The diagnostics line of a path error after which the dialog starts again:
// "slconvert: cannot use <subject>: <reason> (error N)", so that a log tells
// a restart from the end of a run. No line end.
std::string restartDiagnosticsLine(const RunError& error);

// The line the dialog shows after a path error, saying what could not be
// used and why: "Cannot use <subject>: <reason>", the same words as the
// restart's diagnostics line without the program's name and the code. No
// line end.
std::string failureLine(const RunError& error);

// The failure of a console whose input has ended while an answer or a key is
// still needed: 62, "console input", "end of input".
RunError endOfInput();

}  // namespace slconvert
