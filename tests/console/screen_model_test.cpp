// The screen model the virtual screen and the consoles share, the characters
// a screen shows for the ones printed, and the two writers that turn the
// model's changes into bytes: escape sequences for a terminal, plain lines
// for anything else.
#include "console/screen_model.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "console/plain_line_writer.h"
#include "console/vt_screen_writer.h"

namespace slconvert {
namespace {

void putText(ScreenModel& screen, std::u32string_view text) {
  for (const char32_t c : text) screen.put(c);
}

TEST(ScreenModel, WrapsAfterColumn80AndScrollsBelowRow25) {
  ScreenModel screen;
  screen.setColour(colour::kYellow, colour::kBlue);
  screen.moveTo(24, 79);
  EXPECT_FALSE(screen.put(U'a'));
  EXPECT_FALSE(screen.put(U'b'));  // column 80: on to row 25
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorColumn(), 1);
  putText(screen, U"cd");
  EXPECT_TRUE(screen.put(U'\n'));  // below row 25: everything one row up
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.rowText(23), std::string(78, ' ') + "ab");
  EXPECT_EQ(screen.rowText(24), "cd");
  EXPECT_EQ(screen.rowText(25), "");
  const ScreenModel::Cell kept = screen.cell(24, 1);
  EXPECT_EQ(kept, (ScreenModel::Cell{U'c', colour::kYellow, colour::kBlue, true}));
  // The new bottom row is blank in the current colours, with nothing put on it.
  EXPECT_EQ(screen.cell(25, 80), (ScreenModel::Cell{U' ', colour::kYellow, colour::kBlue, false}));
  screen.moveTo(25, 80);
  EXPECT_TRUE(screen.put(U'x'));
  EXPECT_EQ(screen.rowText(24), std::string(79, ' ') + "x");
}

TEST(ScreenModel, LineEndsClearsAndPlacement) {
  ScreenModel screen;
  putText(screen, U"ab\ncd\ref");
  EXPECT_EQ(screen.rowText(1), "ab");
  EXPECT_EQ(screen.rowText(2), "cd");
  EXPECT_EQ(screen.rowText(3), "ef");
  screen.moveTo(30, -4);  // kept on the screen
  EXPECT_EQ(screen.cursorRow(), 25);
  EXPECT_EQ(screen.cursorColumn(), 1);
  screen.setColour(colour::kWhite, colour::kRed);
  screen.clear();
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.rowText(3), "");
  EXPECT_EQ(screen.cell(3, 1), (ScreenModel::Cell{U' ', colour::kWhite, colour::kRed, false}));
  EXPECT_THROW(screen.setColour(16, 0), std::logic_error);
  EXPECT_THROW(screen.setColour(0, -1), std::logic_error);
  EXPECT_THROW(static_cast<void>(screen.cell(26, 1)), std::out_of_range);
}

TEST(ScreenModel, RubsOutBackOverTheRowStart) {
  struct Case {
    int row;
    int column;
    bool rubbed;
    int toRow;
    int toColumn;
  };
  for (const Case& c : {Case{5, 3, true, 5, 2}, Case{5, 1, true, 4, 80}, Case{1, 1, false, 1, 1}}) {
    ScreenModel screen;
    screen.moveTo(c.row, c.column);
    if (c.rubbed) {
      screen.moveTo(c.toRow, c.toColumn);
      screen.put(U'z');
      screen.moveTo(c.row, c.column);
    }
    screen.setColour(colour::kGreen, colour::kBlack);
    EXPECT_EQ(screen.rubOut(), c.rubbed) << c.row << "," << c.column;
    EXPECT_EQ(screen.cursorRow(), c.toRow) << c.row << "," << c.column;
    EXPECT_EQ(screen.cursorColumn(), c.toColumn) << c.row << "," << c.column;
    if (c.rubbed) {
      EXPECT_EQ(screen.cell(c.toRow, c.toColumn),
                (ScreenModel::Cell{U' ', colour::kGreen, colour::kBlack, true}));
    }
  }
}

// A screen with its writer, changed the way a console changes it.
template <typename Writer>
struct Written {
  template <typename... Args>
  explicit Written(Args... args) : writer(out, screen, args...) {}
  void put(std::u32string_view text) {
    for (const char32_t c : text) {
      const ScreenPlace from{screen.cursorRow(), screen.cursorColumn()};
      const bool scrolled = screen.put(c);
      writer.put(c, from, scrolled);
    }
  }
  void moveTo(int row, int column) {
    const ScreenPlace from{screen.cursorRow(), screen.cursorColumn()};
    screen.moveTo(row, column);
    writer.moved(from);
  }
  void setColour(int foreground, int background) {
    screen.setColour(foreground, background);
    writer.colourSet();
  }
  // The writer is told only of a rub-out that happened, as the console tells it.
  void rubOut() {
    const ScreenPlace from{screen.cursorRow(), screen.cursorColumn()};
    ASSERT_TRUE(screen.rubOut()) << "nothing before the cursor to rub out";
    writer.rubbedOut(from);
  }
  std::string taken() { return std::exchange(out, std::string()); }

  std::string out;
  ScreenModel screen;
  Writer writer;
};

TEST(VtScreenWriter, RedrawsWhatWasPutAndLeavesBlankedCellsToTheClear) {
  Written<VtScreenWriter> vt;
  vt.setColour(colour::kGreen, colour::kBlack);
  vt.moveTo(3, 1);
  vt.put(U"a b");
  vt.setColour(colour::kYellow, colour::kBlue);
  vt.moveTo(5, 79);
  vt.put(U"\u00a7cd");  // wraps onto row 6
  vt.setColour(colour::kLightGreen, colour::kBlack);
  vt.taken();
  vt.writer.redraw();
  EXPECT_EQ(vt.taken(),
            "\x1b[1;25r\x1b[0;92;40m\x1b[2J"
            "\x1b[3;1H\x1b[0;32;40ma b"
            "\x1b[5;79H\x1b[0;93;44m\xC2\xA7"
            "c\x1b[6;1Hd"
            "\x1b[0;92;40m\x1b[6;2H");
}

TEST(VtScreenWriter, NothingReachesRow25OfA24RowTerminal) {
  Written<VtScreenWriter> vt;
  vt.writer.setTerminalRows(24);
  vt.writer.scrollRegion();
  EXPECT_EQ(vt.taken(), "\x1b[1;24r");
  vt.moveTo(24, 1);
  vt.put(U"a\nb");  // b lands on row 25: kept in the model only
  EXPECT_EQ(vt.taken(), "\x1b[24;1Ha");
  vt.moveTo(25, 5);
  vt.put(U"c");
  EXPECT_EQ(vt.taken(), "");
  vt.moveTo(3, 1);  // shown again: the cursor placed as usual
  vt.put(U"d\n");
  EXPECT_EQ(vt.taken(), "\x1b[3;1Hd\r\n");
  // Scrolling from row 25 shows on the terminal as a redraw of rows 1 to 24.
  vt.moveTo(25, 1);
  vt.put(U"\n");
  const std::string redraw = vt.taken();
  EXPECT_EQ(redraw.rfind("\x1b[1;24r\x1b[0;37;40m\x1b[2J", 0), 0u) << redraw;
  EXPECT_NE(redraw.find("\x1b[2;1Hd"), std::string::npos) << redraw;
  EXPECT_NE(redraw.find("\x1b[23;1Ha"), std::string::npos) << redraw;
  // What went on row 25 unseen is on row 24 now.
  EXPECT_NE(redraw.find("\x1b[24;1Hb\x1b[24;5Hc"), std::string::npos) << redraw;
  EXPECT_EQ(redraw.find("\x1b[25;"), std::string::npos) << redraw;
  EXPECT_EQ(vt.screen.rowText(24), "b   c");
}

TEST(PlainLineWriter, ReprintsTheRowsUpToTheCursor) {
  Written<PlainLineWriter> plain("\r\n");
  plain.moveTo(3, 1);
  plain.put(U"Question\n\n? ans");
  plain.put(U"\n\nANS Y/N");
  EXPECT_EQ(plain.taken(), "Question\r\n\r\n? ans\r\n\r\nANS Y/N");
  plain.writer.reprint(1);
  EXPECT_EQ(plain.taken(), "Question\r\n\r\n? ans\r\n\r\nANS Y/N");
  plain.writer.reprint(plain.screen.cursorRow());
  EXPECT_EQ(plain.taken(), "ANS Y/N");
  plain.moveTo(8, 1);
  plain.writer.reprint(1);  // the cursor's row holds nothing before the cursor
  EXPECT_EQ(plain.taken(), "\r\nQuestion\r\n\r\n? ans\r\n\r\nANS Y/N\r\n");
}

TEST(PlainLineWriter, RubsOutOnlyOnTheSameRow) {
  Written<PlainLineWriter> plain("\n");
  plain.put(U"ab");
  plain.taken();
  plain.rubOut();
  plain.rubOut();
  EXPECT_EQ(plain.taken(), "\b \b\b \b");
  plain.moveTo(2, 1);
  plain.rubOut();
  EXPECT_EQ(plain.taken(), "");  // nothing goes back up to the row above
}

TEST(ShownCharacter, ControlCharactersDoNotMoveTheRealCursor) {
  struct Case {
    char32_t printed;
    char32_t shown;
    bool control;
  };
  const Case cases[] = {
      {U'a', U'a', false},     {U' ', U' ', false},       {U'~', U'~', false}, {U'\t', U' ', true},
      {U'\n', U'\n', true},    {U'\r', U'\r', true},      {0x00, U'?', true},  {0x01, U'?', true},
      {0x08, U'?', true},      {0x1B, U'?', true},        {0x1F, U'?', true},  {0x7F, U'?', true},
      {0x80, U'?', true},      {0x9F, U'?', true},        {0xA0, 0xA0, false}, {0xA7, 0xA7, false},
      {0x20AC, 0x20AC, false}, {0x1F600, 0x1F600, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shownCharacter(c.printed), c.shown) << static_cast<unsigned>(c.printed);
    EXPECT_EQ(isControlCharacter(c.printed), c.control) << static_cast<unsigned>(c.printed);
  }
}

}  // namespace
}  // namespace slconvert
