// A virtual 80x25 text screen with scripted input, the console of the tests:
// every cell keeps its character and colours, and input comes from a queue of
// typed lines and keys. When the script runs out, reading throws RunError 62
// and a wait for a key says the input ended, as a console without input does.
// Diagnostics lines are kept rather than written.
#pragma once

#include <deque>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "console/console.h"
#include "console/screen_model.h"

namespace slconvert {

class VirtualConsole final : public Console {
 public:
  using Cell = ScreenModel::Cell;

  VirtualConsole();

  // Script: a line to be read by readLine (typed, then Enter; its bytes as
  // given, cut to kLongestLine characters), a key to be read by readKey or
  // waitForKey.
  void typeLine(std::string_view line);
  void pressKey(char32_t key);
  // How many scripted inputs are still unread.
  std::size_t pendingInput() const { return input_.size(); }

  void clearScreen() override;
  void moveCursor(int row, int column) override;
  void setColour(int foreground, int background) override;
  void print(std::string_view text) override;
  void printLastingLine(std::string_view text) override;
  std::string readLine() override;
  char32_t readKey() override;
  bool waitForKey() override;
  void printDiagnosticsLine(std::string_view line, Diagnostics about) override;

  // The screen as it stands.
  const Cell& cell(int row, int column) const { return screen_.cell(row, column); }
  // A row's characters as UTF-8, trailing spaces removed.
  std::string rowText(int row) const { return screen_.rowText(row); }
  int cursorRow() const { return screen_.cursorRow(); }
  int cursorColumn() const { return screen_.cursorColumn(); }
  int foreground() const { return screen_.foreground(); }
  int background() const { return screen_.background(); }
  // The lines printed as lasting lines, in order.
  const std::vector<std::string>& lastingLines() const { return lasting_; }
  // The diagnostics lines given, in order, each with what it is about.
  struct DiagnosticsLine {
    std::string line;
    Diagnostics about;
    bool operator==(const DiagnosticsLine&) const = default;
  };
  const std::vector<DiagnosticsLine>& diagnosticsLines() const { return diagnostics_; }
  // Everything printed or echoed since the start, as UTF-8, including line
  // ends; clearing the screen adds a form feed (12).
  const std::string& transcript() const { return transcript_; }
  // How many times the screen was cleared, and waits for a key made.
  int clearCount() const { return clears_; }
  int keyWaits() const { return keyWaits_; }

 private:
  using Input = std::variant<std::string, char32_t>;

  ScreenModel screen_;
  std::deque<Input> input_;
  std::string transcript_;
  std::vector<std::string> lasting_;
  std::vector<DiagnosticsLine> diagnostics_;
  int clears_ = 0;
  int keyWaits_ = 0;
};

}  // namespace slconvert
