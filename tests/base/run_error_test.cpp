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

TEST(RunErrorTest, DiagnosticsLineNamesWhatFailedWhyAndTheCode) {
  const struct {
    int code;
    const char* subject;
    const char* reason;
    const char* line;
  } cases[] = {
      {61, "NEW/SLSECT.DAT", "No space left on device",
       "slconvert: NEW/SLSECT.DAT: No space left on device (error 61)"},
      {62, "console input", "end of input", "slconvert: console input: end of input (error 62)"},
      {62, "terminal", "Input/output error", "slconvert: terminal: Input/output error (error 62)"},
      // An empty part is left out rather than shown as an empty field.
      {76, "OLD/", "", "slconvert: OLD/ (error 76)"},
      {51, "", "unexpected failure", "slconvert: unexpected failure (error 51)"},
      {51, "", "", "slconvert: error 51"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(diagnosticsLine(RunError(c.code, c.subject, c.reason)), c.line) << c.line;
  }
}

}  // namespace
}  // namespace slconvert
