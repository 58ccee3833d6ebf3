// The failure of a run: its code, what failed and why kept apart, and the two
// lines built from it (the error screen's line and the diagnostics line).
#include "base/run_error.h"

#include <gtest/gtest.h>

#include <string>

namespace slconvert {
namespace {

TEST(RunErrorTest, KeepsCodeSubjectAndReasonApart) {
  const RunError error(errorcode::kFileFailure, "OLD/SLDATA.DAT", "Permission denied");
  EXPECT_EQ(error.code(), 75);
  EXPECT_EQ(error.subject(), "OLD/SLDATA.DAT");
  EXPECT_EQ(error.reason(), "Permission denied");
  EXPECT_STREQ(error.what(), "OLD/SLDATA.DAT: Permission denied (error 75)");
}

TEST(RunErrorTest, ErrorLineHasTheNumberWithTwoSpacesOnEachSide) {
  const struct {
    int code;
    const char* line;
  } cases[] = {
      {7, "Error #  7  Noted"},
      {61, "Error #  61  Noted"},
      {62, "Error #  62  Noted"},
      {255, "Error #  255  Noted"},
  };
  for (const auto& c : cases) EXPECT_EQ(errorLine(c.code), c.line) << c.code;
}

// A failure and the line built from it.
struct LineCase {
  int code;
  const char* subject;
  const char* reason;
  const char* line;
};

TEST(RunErrorTest, DiagnosticsLineNamesWhatFailedWhyAndTheCode) {
  const LineCase cases[] = {
      {61, "NEW/SLSECT.DAT", "No space left on device",
       "slconvert: NEW/SLSECT.DAT: No space left on device (error 61)"},
      {62, "console input", "end of input", "slconvert: console input: end of input (error 62)"},
      {62, "terminal", "Input/output error", "slconvert: terminal: Input/output error (error 62)"},
      {76, "/srv/old/SLDATA.DAT", "no 1.03 game in this directory",
       "slconvert: /srv/old/SLDATA.DAT: no 1.03 game in this directory (error 76)"},
      {64, "caf\xE9/", "File name too long", "slconvert: caf\xE9/: File name too long (error 64)"},
      // An empty part is left out rather than shown as an empty field.
      {76, "OLD/", "", "slconvert: OLD/ (error 76)"},
      {51, "", "unexpected failure", "slconvert: unexpected failure (error 51)"},
      {51, "", "", "slconvert: error 51"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(diagnosticsLine(RunError(c.code, c.subject, c.reason)), c.line) << c.line;
  }
}

TEST(RunErrorTest, RestartDiagnosticsLineSaysWhatCouldNotBeUsed) {
  const LineCase cases[] = {
      {76, "/srv/old/SLDATA.DAT", "no 1.03 game in this directory",
       "slconvert: cannot use /srv/old/SLDATA.DAT: no 1.03 game in this directory (error 76)"},
      {75, "new/SLSECT.DAT", "Permission denied",
       "slconvert: cannot use new/SLSECT.DAT: Permission denied (error 75)"},
      {64, "caf\xE9/", "File name too long",
       "slconvert: cannot use caf\xE9/: File name too long (error 64)"},
      {76, "OLD/", "", "slconvert: cannot use OLD/ (error 76)"},
      {76, "", "no such directory", "slconvert: cannot use: no such directory (error 76)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(restartDiagnosticsLine(RunError(c.code, c.subject, c.reason)), c.line) << c.line;
  }
}

TEST(RunErrorTest, FailureLineSaysWhatCouldNotBeUsedInTheRestartsWords) {
  const LineCase cases[] = {
      {76, "/srv/old/SLDATA.DAT", "no 1.03 game in this directory",
       "Cannot use /srv/old/SLDATA.DAT: no 1.03 game in this directory"},
      {75, "/SRV/NEW/SLSECT.DAT", "Permission denied",
       "Cannot use /SRV/NEW/SLSECT.DAT: Permission denied"},
      {76, "old/", "", "Cannot use old/"},
  };
  for (const auto& c : cases) {
    const RunError error(c.code, c.subject, c.reason);
    EXPECT_EQ(failureLine(error), c.line) << c.line;
    // The same words in the restart's diagnostics line, behind the
    // program's name.
    EXPECT_EQ(restartDiagnosticsLine(error),
              "slconvert: c" + std::string(c.line + 1) + " (error " + std::to_string(c.code) + ")")
        << c.line;
  }
}

TEST(RunErrorTest, ControlBytesOfAPathAreEscapedInEveryLineForTheOperator) {
  // A typed path that would retitle and clear the terminal, and a Windows
  // path with a UTF-8 name, which stays as typed.
  const RunError retitles(76, "/x\x1b]0;T\a\x1b[2J/", "no 1.03 game in this directory");
  EXPECT_EQ(diagnosticsLine(retitles),
            "slconvert: /x\\e]0;T\\a\\e[2J/: no 1.03 game in this directory (error 76)");
  EXPECT_EQ(restartDiagnosticsLine(retitles),
            "slconvert: cannot use /x\\e]0;T\\a\\e[2J/: no 1.03 game in this directory (error 76)");
  EXPECT_EQ(failureLine(retitles),
            "Cannot use /x\\e]0;T\\a\\e[2J/: no 1.03 game in this directory");
  const RunError windows(75, "C:\\GAMES\\\xC3\xA9T\xC3\xA9\r\\SLDATA.DAT", "Access denied");
  EXPECT_EQ(diagnosticsLine(windows),
            "slconvert: C:\\GAMES\\\xC3\xA9T\xC3\xA9\\r\\SLDATA.DAT: Access denied (error 75)");
  // The failure itself keeps the path as it is, for the file layer.
  EXPECT_EQ(retitles.subject(), "/x\x1b]0;T\a\x1b[2J/");
}

TEST(RunErrorTest, EndOfInputIsAConsoleFailure) {
  const RunError error = endOfInput();
  EXPECT_EQ(error.code(), errorcode::kConsoleFailure);
  EXPECT_FALSE(isPathError(error.code()));
  EXPECT_EQ(diagnosticsLine(error), "slconvert: console input: end of input (error 62)");
}

}  // namespace
}  // namespace slconvert
