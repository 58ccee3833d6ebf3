// What the real consoles share: whether the environment lets them set
// colours.
#include "console/screen_console.h"

#include <gtest/gtest.h>

namespace slconvert {
namespace {

TEST(ScreenConsole, ColoursUnlessNoColourIsSetAndNotEmpty) {
  struct Case {
    const char* noColour;
    bool colours;
  };
  const Case cases[] = {{nullptr, true}, {"", true}, {"1", false}, {"0", false}, {"no", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(coloursWanted(c.noColour), c.colours) << (c.noColour ? c.noColour : "(unset)");
  }
}

}  // namespace
}  // namespace slconvert
