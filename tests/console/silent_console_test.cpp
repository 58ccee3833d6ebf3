// The silent console: it takes everything a phase prints, and any read of
// input fails as a console without input does.
#include "console/silent_console.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

TEST(SilentConsoleTest, EveryReadOfInputFailsWith62) {
  SilentConsole console;
  console.clearScreen();
  console.moveCursor(3, 1);
  console.setColour(colour::kGreen, colour::kBlack);
  console.printLine("Setting Configurations");
  console.printLastingLine("Error #  61  Noted");
  const std::vector<std::pair<std::string, std::function<void()>>> reads = {
      {"readLine", [&] { console.readLine(); }},
      {"readKey", [&] { console.readKey(); }},
      {"waitForKey", [&] { console.waitForKey(); }},
  };
  for (const auto& [name, read] : reads) {
    const RunError failure = testing::failureOf(read);
    EXPECT_EQ(failure.code(), errorcode::kConsoleFailure) << name;
    EXPECT_EQ(failure.subject(), "console input") << name;
  }
}

}  // namespace
}  // namespace slconvert
