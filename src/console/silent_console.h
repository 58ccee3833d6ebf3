// A console that shows nothing and has no input: the console of a conversion
// started from the command line, whose phases print their headings and dots
// into it while the operator follows the progress on standard error.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"

namespace slconvert {

class SilentConsole final : public Console {
 public:
  // Drawing and printing do nothing.
  void clearScreen() override {}
  void moveCursor(int /*row*/, int /*column*/) override {}
  void setColour(int /*foreground*/, int /*background*/) override {}
  void print(std::string_view /*text*/) override {}
  void printLastingLine(std::string_view /*text*/) override {}

  // Diagnostics go to standard error from the command line itself.
  void printDiagnosticsLine(std::string_view /*line*/, Diagnostics /*about*/) override {}

  // There is nothing to read: each throws RunError 62.
  std::string readLine() override;
  char32_t readKey() override;
  bool waitForKey() override;
};

}  // namespace slconvert
