// The answer rules of the line reader, on the virtual screen.
#include <gtest/gtest.h>

#include <string>

#include "console/answer.h"
#include "support/virtual_console.h"

namespace slconvert {
namespace {

TEST(ReadAnswer, TakesTheAnswerFromTheTypedLine) {
  struct Case {
    const char* line;
    const char* answer;
  };
  const Case cases[] = {
      {"", ""},
      {"c:\\game", "c:\\game"},
      {"   c:\\game   ", "c:\\game"},
      {"\t\n c:\\game", "c:\\game"},
      {"c:\\game\\", "c:\\game\\"},
      {"two words here ", "two words here"},
      {"tab kept\t", "tab kept\t"},  // only spaces are trimmed behind an answer
      {"\"a,b\"", "a,b"},
      {"  \"  spaced  \"  ", "  spaced  "},
      {"\"open quote, to the end", "open quote, to the end"},
      {"\"\"", ""},
      {"in\"side\"", "in\"side\""},
      {"\xC2\xA7", "\xC2\xA7"},
  };
  for (const Case& c : cases) {
    VirtualConsole console;
    console.typeLine(c.line);
    EXPECT_EQ(readAnswer(console), c.answer) << c.line;
    EXPECT_EQ(console.transcript().find("Redo from start"), std::string::npos) << c.line;
  }
}

TEST(ReadAnswer, RefusesALineWithMoreBehindTheAnswer) {
  for (const char* line : {"a,b", "a,", ",", "  ,a", "\"a\"b", "\"a\" ,", "\"a,b\"\"c\""}) {
    VirtualConsole console;
    console.typeLine(line);
    console.typeLine("next");
    EXPECT_EQ(readAnswer(console), "next") << line;
    // The refused line, "Redo from start" on the row below it, then a new prompt.
    EXPECT_EQ(console.rowText(1), std::string("? ") + line) << line;
    EXPECT_EQ(console.rowText(2), "Redo from start") << line;
    EXPECT_EQ(console.rowText(3), "? next") << line;
    EXPECT_EQ(console.cursorRow(), 4) << line;
    EXPECT_EQ(console.cursorColumn(), 1) << line;
  }
}

TEST(ReadAnswer, AcceptsBlanksBehindAClosingQuote) {
  VirtualConsole console;
  console.typeLine("\"x\" \t ");
  EXPECT_EQ(readAnswer(console), "x");
  EXPECT_EQ(console.pendingInput(), 0u);
}

}  // namespace
}  // namespace slconvert
