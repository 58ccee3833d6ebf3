// The Windows console on a real console (the program runs in a terminal that
// Wine turns into one: tools/wine_console.sh), and over plain pipes as a
// scripted run has them. Output goes to a screen buffer of the test's own,
// read back cell by cell; keys are written into the console's input.
#include "console/windows_console.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "console/signals.h"
#include "console/standard_error.h"
#include "support/plain_stream_script.h"
#include "support/run_error_code.h"
#include "support/windows_self_child.h"

namespace slconvert {
namespace {

using testing::codeOf;

// A key event: pressed (or released), with its virtual-key code, the
// character it types, a repeat count and the state of Shift, Ctrl and Alt.
INPUT_RECORD keyEvent(WORD virtualKey, char16_t character, bool down = true, WORD repeat = 1,
                      DWORD state = 0) {
  INPUT_RECORD record{};
  record.EventType = KEY_EVENT;
  record.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
  record.Event.KeyEvent.wRepeatCount = repeat;
  record.Event.KeyEvent.wVirtualKeyCode = virtualKey;
  record.Event.KeyEvent.uChar.UnicodeChar = static_cast<wchar_t>(character);
  record.Event.KeyEvent.dwControlKeyState = state;
  return record;
}

// The virtual-key code of a typed character, as far as the console tells
// keys apart by it.
WORD virtualKeyOf(char16_t c) {
  if (c >= u'a' && c <= u'z') return static_cast<WORD>(c - u'a' + 'A');
  if ((c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u' ') return c;
  if (c == u'\r') return VK_RETURN;
  if (c == u'\b') return VK_BACK;
  return 0;
}

HANDLE openConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
}

class WindowsConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    input = openConsole(L"CONIN$");
    ASSERT_NE(input, INVALID_HANDLE_VALUE) << "no console: run the test by tools/wine_console.sh";
    FlushConsoleInputBuffer(input);
    buffer =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(buffer, INVALID_HANDLE_VALUE);
    shape(80, 25, 0, 25);
  }
  void TearDown() override {
    CloseHandle(buffer);
    CloseHandle(input);
  }

  // Gives the screen buffer a size and a window of its rows top to
  // top + rows - 1, 80 columns wide.
  void shape(SHORT width, SHORT height, SHORT top, SHORT rows) {
    const SMALL_RECT small{0, 0, 0, 0};
    SetConsoleWindowInfo(buffer, TRUE, &small);
    ASSERT_TRUE(SetConsoleScreenBufferSize(buffer, COORD{width, height})) << GetLastError();
    const SMALL_RECT window{0, top, static_cast<SHORT>(std::min<SHORT>(width, 80) - 1),
                            static_cast<SHORT>(top + rows - 1)};
    ASSERT_TRUE(SetConsoleWindowInfo(buffer, TRUE, &window)) << GetLastError();
  }

  void press(const std::vector<INPUT_RECORD>& events) {
    DWORD written = 0;
    ASSERT_TRUE(
        WriteConsoleInputW(input, events.data(), static_cast<DWORD>(events.size()), &written));
    ASSERT_EQ(written, events.size());
  }
  // Types the characters as key presses, each pressed and released.
  void type(std::u16string_view characters) {
    std::vector<INPUT_RECORD> events;
    for (const char16_t c : characters) {
      events.push_back(keyEvent(virtualKeyOf(c), c));
      events.push_back(keyEvent(virtualKeyOf(c), c, false));
    }
    press(events);
  }

  // The characters of a buffer row from column 1 on (0-based row), trailing
  // spaces removed.
  std::wstring bufferRow(SHORT row, DWORD width = 80) {
    std::wstring text(width, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(buffer, text.data(), width, COORD{0, row}, &read);
    text.resize(read);
    while (!text.empty() && text.back() == L' ') text.pop_back();
    return text;
  }
  WORD attributeAt(SHORT row, SHORT column) {
    WORD attributes = 0;
    DWORD read = 0;
    ReadConsoleOutputAttribute(buffer, &attributes, 1, COORD{column, row}, &read);
    return attributes;
  }
  CONSOLE_SCREEN_BUFFER_INFO info() {
    CONSOLE_SCREEN_BUFFER_INFO got{};
    GetConsoleScreenBufferInfo(buffer, &got);
    return got;
  }
  COORD cursorAt() { return info().dwCursorPosition; }
  void writeAt(SHORT row, SHORT column, const std::wstring& text) {
    DWORD written = 0;
    WriteConsoleOutputCharacterW(buffer, text.data(), static_cast<DWORD>(text.size()),
                                 COORD{column, row}, &written);
  }

  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE buffer = INVALID_HANDLE_VALUE;
};

TEST_F(WindowsConsoleTest, ColourPairsBecomeAttributes) {
  WindowsConsole console(input, buffer);
  EXPECT_TRUE(console.inputIsConsole());
  EXPECT_TRUE(console.outputIsConsole());
  struct Case {
    int foreground;
    int background;
    WORD attributes;
  };
  const Case cases[] = {{0, 0, 0x00},  {2, 0, 0x02},  {7, 0, 0x07},  {8, 0, 0x08},
                        {14, 0, 0x0E}, {15, 0, 0x0F}, {7, 1, 0x17},  {12, 4, 0x4C},
                        {0, 8, 0x80},  {0, 15, 0xF0}, {15, 7, 0x7F}, {9, 14, 0xE9}};
  SHORT column = 0;
  for (const Case& c : cases) {
    console.setColour(c.foreground, c.background);
    console.print("x");
    EXPECT_EQ(attributeAt(0, column), c.attributes) << c.foreground << "/" << c.background;
    EXPECT_EQ(info().wAttributes, c.attributes);
    ++column;
  }
}

TEST_F(WindowsConsoleTest, WithoutColoursTheConsolesOwnStay) {
  SetConsoleTextAttribute(buffer, 0x1E);
  {
    WindowsConsole console(input, buffer, GetStdHandle(STD_ERROR_HANDLE), false);
    console.setColour(colour::kYellow, colour::kBlue);
    console.clearScreen();
    console.moveCursor(3, 1);
    console.print("x");
    console.setColour(colour::kLightRed, colour::kBlack);
    console.print("y");
    EXPECT_EQ(bufferRow(2), L"xy");
    for (const SHORT column : {0, 1, 2, 79}) {
      EXPECT_EQ(attributeAt(2, column), 0x1E) << column;
      EXPECT_EQ(attributeAt(24, column), 0x1E) << column;
    }
    EXPECT_EQ(info().wAttributes, 0x1E);
  }
  EXPECT_EQ(info().wAttributes, 0x1E);
}

TEST_F(WindowsConsoleTest, PlacesEveryCharacterByTheModel) {
  WindowsConsole console(input, buffer);
  console.clearScreen();
  console.moveCursor(3, 5);
  console.print("x\ny\rz");
  console.moveCursor(30, 99);  // kept on the 80x25 screen
  EXPECT_EQ(cursorAt().X, 79);
  EXPECT_EQ(cursorAt().Y, 24);
  console.moveCursor(1, 1);
  console.print(std::string(80, 'a') + "b");
  console.print("\xC2\xA7\x01\t\xF0\x9F\x98\x80");
  EXPECT_EQ(bufferRow(0), std::wstring(80, L'a'));
  EXPECT_EQ(bufferRow(1, 6), L"b\u00A7? \xD83D\xDE00");
  EXPECT_EQ(bufferRow(2), L"    x");
  EXPECT_EQ(bufferRow(3), L"y");
  EXPECT_EQ(bufferRow(4), L"z");
  EXPECT_EQ(cursorAt().X, 5);
  EXPECT_EQ(cursorAt().Y, 1);
}

TEST_F(WindowsConsoleTest, RowsOneTo25StandFromTheWindowsTopAndScrollThemselves) {
  // A buffer of 100x60 whose window shows rows 21 to 50 (0-based 20 to 49).
  shape(100, 60, 20, 30);
  writeAt(10, 0, L"above the window");
  writeAt(55, 0, L"below the window");
  WindowsConsole console(input, buffer);
  console.clearScreen();
  for (SHORT row = 20; row < 50; ++row) EXPECT_EQ(bufferRow(row, 100), L"") << row;
  EXPECT_EQ(bufferRow(10), L"above the window");
  EXPECT_EQ(bufferRow(55), L"below the window");
  writeAt(46, 0, L"row 27 of the window");
  console.moveCursor(1, 1);
  console.print("first");
  console.moveCursor(2, 1);
  console.print("second");
  console.moveCursor(25, 78);
  console.setColour(colour::kYellow, colour::kBlue);
  console.print("abc");  // c on column 80 of row 25: the screen scrolls
  EXPECT_EQ(bufferRow(20), L"second");
  EXPECT_EQ(bufferRow(43), std::wstring(77, L' ') + L"abc");
  EXPECT_EQ(bufferRow(44, 100), L"");
  EXPECT_EQ(attributeAt(44, 0), 0x1E);  // the new row blank in the current colours
  EXPECT_EQ(cursorAt().X, 0);
  EXPECT_EQ(cursorAt().Y, 44);
  console.print("\n");  // a line end on row 25 scrolls too
  EXPECT_EQ(bufferRow(42), std::wstring(77, L' ') + L"abc");
  EXPECT_EQ(cursorAt().Y, 44);
  // Nothing outside rows 1 to 25 of the window moved.
  EXPECT_EQ(bufferRow(46), L"row 27 of the window");
  EXPECT_EQ(bufferRow(10), L"above the window");
  EXPECT_EQ(bufferRow(55), L"below the window");
  EXPECT_EQ(info().srWindow.Top, 20);
}

TEST_F(WindowsConsoleTest, ABufferSmallerThanTheScreenIsMadeLargeEnough) {
  shape(60, 20, 0, 20);
  WindowsConsole console(input, buffer);
  EXPECT_GE(info().dwSize.X, 80);
  EXPECT_GE(info().dwSize.Y, 25);
  console.moveCursor(25, 80);
  console.print("z");
  WCHAR cell = 0;
  DWORD read = 0;
  ReadConsoleOutputCharacterW(buffer, &cell, 1, COORD{79, 23}, &read);
  EXPECT_EQ(cell, L'z');  // on row 24 after the scroll
}

TEST_F(WindowsConsoleTest, TheConsoleIsGivenBackAsItWas) {
  SetConsoleTextAttribute(buffer, 0x1E);
  const CONSOLE_CURSOR_INFO shape{50, TRUE};
  SetConsoleCursorInfo(buffer, &shape);
  DWORD inputBefore = 0;
  DWORD outputBefore = 0;
  GetConsoleMode(input, &inputBefore);
  GetConsoleMode(buffer, &outputBefore);
  {
    WindowsConsole console(input, buffer);
    DWORD mode = 0;
    GetConsoleMode(input, &mode);
    EXPECT_EQ(mode & (ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT),
              DWORD{ENABLE_PROCESSED_INPUT});
    GetConsoleMode(buffer, &mode);
    EXPECT_EQ(mode & ENABLE_WRAP_AT_EOL_OUTPUT, 0u);
    console.setColour(colour::kLightRed, colour::kBlack);
    console.print("bye");
  }
  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  EXPECT_EQ(mode, inputBefore);
  GetConsoleMode(buffer, &mode);
  EXPECT_EQ(mode, outputBefore);
  EXPECT_EQ(info().wAttributes, 0x1E);
  CONSOLE_CURSOR_INFO after{};
  GetConsoleCursorInfo(buffer, &after);
  EXPECT_EQ(after.dwSize, 50u);
  EXPECT_TRUE(after.bVisible);
}

TEST_F(WindowsConsoleTest, LastingLinesComeOnceTheConsoleIsGivenBack) {
  SetConsoleTextAttribute(buffer, 0x1E);
  {
    WindowsConsole console(input, buffer);
    console.setColour(colour::kLightGrey, colour::kBlack);
    console.clearScreen();
    console.printLastingLine("Error #  61  Noted");
    EXPECT_EQ(bufferRow(0), L"");
  }
  EXPECT_EQ(bufferRow(0), L"Error #  61  Noted");
  EXPECT_EQ(attributeAt(0, 0), 0x1E);  // in the console's own colours
  EXPECT_EQ(cursorAt().X, 0);
  EXPECT_EQ(cursorAt().Y, 1);
}

TEST_F(WindowsConsoleTest, KeyPressesFromTheConsoleInput) {
  WindowsConsole console(input, buffer);
  INPUT_RECORD mouse{};
  mouse.EventType = MOUSE_EVENT;
  INPUT_RECORD focus{};
  focus.EventType = FOCUS_EVENT;
  const DWORD alt = LEFT_ALT_PRESSED;
  press({
      keyEvent(VK_SHIFT, 0),  // Shift alone is no key press
      keyEvent('Y', u'Y', true, 1, SHIFT_PRESSED),
      keyEvent('Y', u'Y', false, 1, SHIFT_PRESSED),
      keyEvent(VK_SHIFT, 0, false),
      keyEvent('Y', u'y', true, 2),  // held: counts twice
      mouse,
      focus,
      keyEvent(VK_LEFT, 0),
      keyEvent(VK_F1, 0),
      keyEvent(VK_ESCAPE, 0x1B),
      keyEvent(VK_RETURN, u'\r'),
      keyEvent(0, 0xD83D),  // U+1F600 in two halves
      keyEvent(0, 0xDE00),
      keyEvent(VK_MENU, 0, true, 1, alt),  // Alt+0167 on the keypad
      keyEvent(VK_NUMPAD0, 0, true, 1, alt),
      keyEvent(VK_NUMPAD1, 0, true, 1, alt),
      keyEvent(VK_NUMPAD6, 0, true, 1, alt),
      keyEvent(VK_NUMPAD7, 0, true, 1, alt),
      keyEvent(VK_MENU, 0xA7, false),
      keyEvent(0, 0xDE00),  // a low half alone
      keyEvent(0, 0xD83D),  // a high half without its low one
      keyEvent('Q', u'q'),
  });
  const std::vector<char32_t> keys = {U'Y',           U'y',           U'y',        key::kOtherKey,
                                      key::kOtherKey, key::kOtherKey, key::kEnter, U'\U0001F600',
                                      U'\xA7',        U'\uFFFD',      U'\uFFFD',   U'q'};
  for (const char32_t expected : keys) EXPECT_EQ(console.readKey(), expected);
  EXPECT_EQ(bufferRow(0), L"");  // keys are not echoed
}

TEST_F(WindowsConsoleTest, ReadsALineWithEchoAndBackspace) {
  WindowsConsole console(input, buffer);
  console.moveCursor(7, 1);
  console.setColour(colour::kGreen, colour::kBlack);
  console.print("? ");
  type(u"ab\bc");
  press({keyEvent(VK_LEFT, 0), keyEvent(VK_BACK, u'\b'), keyEvent('D', u'd'),
         keyEvent(VK_RETURN, u'\r')});
  EXPECT_EQ(console.readLine(), "ad");
  EXPECT_EQ(bufferRow(6), L"? ad");
  EXPECT_EQ(attributeAt(6, 3), 0x02);
  EXPECT_EQ(cursorAt().X, 0);
  EXPECT_EQ(cursorAt().Y, 7);
  // Back over the start of a row.
  console.moveCursor(5, 80);
  type(u"xy\b\b\bz\r");
  EXPECT_EQ(console.readLine(), "z");
  EXPECT_EQ(bufferRow(4), std::wstring(79, L' ') + L"z");
  EXPECT_EQ(bufferRow(5), L"");
  EXPECT_EQ(cursorAt().Y, 6);
}

TEST_F(WindowsConsoleTest, TypedLinesAreUtf8) {
  struct Case {
    std::u16string typed;
    std::string line;
  };
  const Case cases[] = {
      {u"\u00A7\r", "\xC2\xA7"},
      {u"\u00E9t\u00E9\r", "\xC3\xA9t\xC3\xA9"},
      {u"c:\\jeu\\\u20AC\r", "c:\\jeu\\\xE2\x82\xAC"},
      {u"\xD83D\xDE00!\r", "\xF0\x9F\x98\x80!"},
      {u"a\tb\x01\x1B\r", "ab"},  // control keys are not typed
      {u"x\x1A\r", "x"},          // Ctrl-Z only ends an empty line
      {u"\r", ""},
      // Backspace removes one character, all the bytes it takes.
      {u"a\u00E9\bb\r", "ab"},
      {u"\xD83D\xDE00\u20AC\b\r", "\xF0\x9F\x98\x80"},
      {u"\u20AC\xD83D\xDE00\b\b\bz\r", "z"},
  };
  WindowsConsole console(input, buffer);
  for (const Case& c : cases) {
    type(c.typed);
    EXPECT_EQ(console.readLine(), c.line);
  }
  type(u"\x1A");
  EXPECT_EQ(codeOf([&] { console.readLine(); }), 62);
}

TEST_F(WindowsConsoleTest, KeepsToTheLongestLine) {
  WindowsConsole console(input, buffer);
  type(std::u16string(300, u'x') + u"\r");
  EXPECT_EQ(console.readLine(), std::string(Console::kLongestLine, 'x'));
  // Characters are counted, not bytes: two bytes each in UTF-8.
  type(std::u16string(300, u'\u00E9') + u"\r");
  std::string longest;
  for (std::size_t i = 0; i < Console::kLongestLine; ++i) longest += "\xC3\xA9";
  EXPECT_EQ(console.readLine(), longest);
}

TEST_F(WindowsConsoleTest, AWaitForAKeyDropsTheKeysTypedBefore) {
  WindowsConsole console(input, buffer);
  type(u"abc");
  std::atomic<bool> done = false;
  bool pressed = false;
  std::thread waiting([&] {
    pressed = console.waitForKey();
    done = true;
  });
  // Keys until the wait takes one; the ones typed before it are gone.
  while (!done) {
    type(u"z");
    Sleep(20);
  }
  waiting.join();
  EXPECT_TRUE(pressed);
  type(u"k");
  char32_t next = U'z';
  while (next == U'z') next = console.readKey();
  EXPECT_EQ(next, U'k');
}

TEST_F(WindowsConsoleTest, DiagnosticsComeAfterTheConsoleIsGivenBack) {
  // Standard error is the console too: the line of the failure that ended
  // the run stands below the error line; the line of a restart is not
  // written where the user sees the screen.
  {
    WindowsConsole console(input, buffer, buffer);
    console.clearScreen();
    console.printDiagnosticsLine("slconvert: old\\: gone (error 76)", Diagnostics::kDialogRestarts);
    console.printDiagnosticsLine("slconvert: new\\SLSECT.DAT: full \xC3\xA9 (error 61)",
                                 Diagnostics::kRunEnds);
    console.printLastingLine("Error #  61  Noted");
    EXPECT_EQ(bufferRow(0), L"");
    EXPECT_EQ(bufferRow(1), L"");
  }
  EXPECT_EQ(bufferRow(0), L"Error #  61  Noted");
  EXPECT_EQ(bufferRow(1), L"slconvert: new\\SLSECT.DAT: full \u00E9 (error 61)");
  EXPECT_EQ(bufferRow(2), L"");
  EXPECT_EQ(cursorAt().X, 0);
  EXPECT_EQ(cursorAt().Y, 2);
}

TEST_F(WindowsConsoleTest, StandardErrorIsAConsoleOnlyWhenItIsOne) {
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  const HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  HANDLE pipeRead = nullptr;
  HANDLE pipeWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&pipeRead, &pipeWrite, nullptr, 0));
  struct Case {
    const char* name;
    HANDLE handle;
    bool console;
  };
  // NUL is a character device, which GetFileType would take for a console.
  const Case cases[] = {{"console", buffer, true}, {"NUL", nul, false}, {"pipe", pipeWrite, false}};
  for (const Case& c : cases) {
    SetStdHandle(STD_ERROR_HANDLE, c.handle);
    const bool console = standardErrorIsTerminal();
    SetStdHandle(STD_ERROR_HANDLE, saved);
    EXPECT_EQ(console, c.console) << c.name;
  }
  for (const HANDLE h : {nul, pipeRead, pipeWrite}) CloseHandle(h);
}

TEST_F(WindowsConsoleTest, StandardErrorTellsItsWindowsWidthAsItIsNow) {
  const HANDLE saved = GetStdHandle(STD_ERROR_HANDLE);
  HANDLE pipeRead = nullptr;
  HANDLE pipeWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&pipeRead, &pipeWrite, nullptr, 0));
  std::vector<int> widths;
  SetStdHandle(STD_ERROR_HANDLE, buffer);
  for (const SHORT columns : {80, 60, 30}) {
    shape(columns, 25, 0, 25);
    widths.push_back(standardErrorColumns());
  }
  SetStdHandle(STD_ERROR_HANDLE, pipeWrite);
  widths.push_back(standardErrorColumns());
  SetStdHandle(STD_ERROR_HANDLE, saved);
  EXPECT_EQ(widths, (std::vector<int>{80, 60, 30, 0}));
  for (const HANDLE h : {pipeRead, pipeWrite}) CloseHandle(h);
}

TEST(WindowsConsoleStreams, NulIsNoConsole) {
  const HANDLE nul =
      CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileType(nul), FILE_TYPE_CHAR);  // what GetFileType would mistake
  {
    WindowsConsole console(nul, nul);
    EXPECT_FALSE(console.inputIsConsole());
    EXPECT_FALSE(console.outputIsConsole());
    console.printLine("gone");
    EXPECT_EQ(codeOf([&] { console.readLine(); }), 62);
  }
  CloseHandle(nul);
}

// Pipes for a scripted run's input and output.
class WindowsPipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreatePipe(&inputRead, &inputWrite, nullptr, 0));
    ASSERT_TRUE(CreatePipe(&outputRead, &outputWrite, nullptr, 1 << 20));
  }
  void TearDown() override {
    for (HANDLE h : {inputRead, inputWrite, outputRead, outputWrite}) {
      if (h != nullptr) CloseHandle(h);
    }
  }
  void feed(const std::string& bytes) {
    DWORD written = 0;
    ASSERT_TRUE(
        WriteFile(inputWrite, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  }
  void closeInput() {
    CloseHandle(inputWrite);
    inputWrite = nullptr;
  }
  // What the console wrote, once it has ended.
  std::string written() {
    CloseHandle(outputWrite);
    outputWrite = nullptr;
    std::string got;
    char chunk[4096];
    DWORD read = 0;
    while (ReadFile(outputRead, chunk, sizeof chunk, &read, nullptr) && read > 0) {
      got.append(chunk, read);
    }
    return got;
  }

  HANDLE inputRead = nullptr;
  HANDLE inputWrite = nullptr;
  HANDLE outputRead = nullptr;
  HANDLE outputWrite = nullptr;
};

TEST_F(WindowsPipeTest, WritesPlainLinesEndedWithCrLf) {
  {
    WindowsConsole console(inputRead, outputWrite);
    EXPECT_FALSE(console.inputIsConsole());
    EXPECT_FALSE(console.outputIsConsole());
    testing::drawPlainLines(console);
    console.printLastingLine("Error #  61  Noted");
  }
  EXPECT_EQ(written(), testing::plainLinesDrawn("\r\n") + "Error #  61  Noted\r\n");
}

TEST_F(WindowsPipeTest, ReadsLinesAndKeysFromLines) {
  {
    WindowsConsole console(inputRead, outputWrite);
    feed(testing::kLinesAndKeys);
    closeInput();
    testing::readLinesAndKeys(console);
  }
  EXPECT_EQ(written(), testing::linesAndKeysShown("\r\n"));
}

// The answers C:\ÉTÉ and y, in UTF-8.
constexpr std::string_view kAnswersAsUtf8 = "C:\\\xC3\x89T\xC3\x89\r\ny\r\n";

TEST_F(WindowsPipeTest, AnswersSavedWithAUtf8MarkAreReadWithoutIt) {
  // As Notepad saves them.
  feed("\xEF\xBB\xBF" + std::string(kAnswersAsUtf8));
  closeInput();
  WindowsConsole console(inputRead, outputWrite);
  EXPECT_EQ(console.readLine(), "C:\\\xC3\x89T\xC3\x89");
  EXPECT_EQ(console.readKey(), U'y');
}

TEST_F(WindowsPipeTest, AnswersInUtf16LeWithItsMarkAreReadAsUtf8) {
  // As PowerShell 5's ">" writes them.
  const std::string units("C\0:\0\\\0\xC9\0T\0\xC9\0\r\0\n\0y\0\r\0\n\0", 22);
  feed("\xFF\xFE" + units);
  closeInput();
  WindowsConsole console(inputRead, outputWrite);
  EXPECT_EQ(console.readLine(), "C:\\\xC3\x89T\xC3\x89");
  EXPECT_EQ(console.readKey(), U'y');
}

TEST_F(WindowsPipeTest, LinesAreBytesAsTheyCameCutToTheLongestLine) {
  // Longer than the pipe holds: written while the console reads.
  const std::string lines = testing::longLines();
  std::thread writer([&] {
    DWORD written = 0;
    for (std::size_t at = 0; at < lines.size(); at += written) {
      const DWORD piece = static_cast<DWORD>(std::min<std::size_t>(lines.size() - at, 65536));
      if (!WriteFile(inputWrite, lines.data() + at, piece, &written, nullptr)) break;
    }
    closeInput();
  });
  {
    WindowsConsole console(inputRead, outputWrite);
    testing::readLongLines(console);
  }
  writer.join();
}

TEST_F(WindowsPipeTest, DiagnosticsGoToStandardError) {
  HANDLE errorRead = nullptr;
  HANDLE errorWrite = nullptr;
  ASSERT_TRUE(CreatePipe(&errorRead, &errorWrite, nullptr, 1 << 16));
  // What standard error holds so far.
  const auto errors = [&] {
    std::string got;
    DWORD waiting = 0;
    while (PeekNamedPipe(errorRead, nullptr, 0, nullptr, &waiting, nullptr) && waiting > 0) {
      std::string chunk(waiting, '\0');
      DWORD read = 0;
      ReadFile(errorRead, chunk.data(), waiting, &read, nullptr);
      got += chunk.substr(0, read);
    }
    return got;
  };
  {
    WindowsConsole console(inputRead, outputWrite, errorWrite);
    testing::tellDiagnosticsUntilTheOutputFails(
        console,
        {"slconvert: old\\: gone (error 76)", "slconvert: console output: broken (error 62)"},
        "\r\n", errors, [&] {
          CloseHandle(outputRead);
          outputRead = nullptr;
        });
  }
  EXPECT_EQ(errors(), "slconvert: console output: broken (error 62)\r\n");
  CloseHandle(errorRead);
  CloseHandle(errorWrite);
}

TEST_F(WindowsPipeTest, ClosedOutputIsAConsoleFailure) {
  WindowsConsole console(inputRead, outputWrite);
  CloseHandle(outputRead);
  outputRead = nullptr;
  EXPECT_EQ(codeOf([&] { console.print("lost"); }), 62);
}

TEST(ControlEventStatus, EndsAsTheSignalsEndARunOnLinux) {
  EXPECT_EQ(controlEventStatus(CTRL_C_EVENT), 130);
  EXPECT_EQ(controlEventStatus(CTRL_BREAK_EVENT), 130);
  EXPECT_EQ(controlEventStatus(CTRL_CLOSE_EVENT), 129);
  EXPECT_EQ(controlEventStatus(CTRL_LOGOFF_EVENT), 129);
  EXPECT_EQ(controlEventStatus(CTRL_SHUTDOWN_EVENT), 129);
  EXPECT_EQ(controlEventStatus(3), 0);
  EXPECT_EQ(controlEventStatus(4), 0);
}

// A child process of the control-event test, when SLCONVERT_CONSOLE_CHILD
// names the event it sets once it waits for a key: a console in the colours
// 0x1E with a cursor of 50 draws "ready" and waits; the test ends it with
// Ctrl-C. It runs while the test program's static objects are made, and never
// returns into the tests.
UINT runAsConsoleChild(HANDLE ready) {
  const HANDLE input = openConsole(L"CONIN$");
  const HANDLE output = openConsole(L"CONOUT$");
  SetConsoleTextAttribute(output, 0x1E);
  const CONSOLE_CURSOR_INFO shape{50, TRUE};
  SetConsoleCursorInfo(output, &shape);
  // As the program does at start.
  installSignalDispositions(EndSignals::kEndAtOnce);
  try {
    WindowsConsole console(input, output);
    console.clearScreen();
    console.setColour(colour::kGreen, colour::kBlack);
    console.print("ready");
    SetEvent(ready);
    console.readKey();
  } catch (...) {
    return 97;
  }
  return 98;
}

constexpr const char* kConsoleChild = "SLCONVERT_CONSOLE_CHILD";

[[maybe_unused]] const bool kRanAsChild = [] {
  const char* readyEvent = std::getenv(kConsoleChild);
  if (readyEvent != nullptr) ExitProcess(runAsConsoleChild(testing::handlesOf(readyEvent).at(0)));
  return false;
}();

TEST(WindowsConsoleControlEvents, CtrlCGivesTheConsoleBackAndEndsWith130) {
  const HANDLE input = openConsole(L"CONIN$");
  const HANDLE output = openConsole(L"CONOUT$");
  ASSERT_NE(input, INVALID_HANDLE_VALUE) << "no console: run the test by tools/wine_console.sh";
  DWORD inputBefore = 0;
  DWORD outputBefore = 0;
  GetConsoleMode(input, &inputBefore);
  GetConsoleMode(output, &outputBefore);

  const HANDLE ready = testing::inheritedEvent();
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(testing::startSelf(kConsoleChild, {ready}, child)) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0) << "the child did not start";

  // Ctrl-C reaches every process of the console; this one takes note of its
  // own and goes on.
  {
    testing::OwnCtrlC own;
    EXPECT_EQ(testing::statusAfterCtrlC(own, child.hProcess), 130u);
  }

  DWORD mode = 0;
  GetConsoleMode(input, &mode);
  EXPECT_EQ(mode, inputBefore);
  GetConsoleMode(output, &mode);
  EXPECT_EQ(mode, outputBefore);
  CONSOLE_SCREEN_BUFFER_INFO after{};
  GetConsoleScreenBufferInfo(output, &after);
  EXPECT_EQ(after.wAttributes, 0x1E);
  EXPECT_EQ(after.dwCursorPosition.X, 0);  // the prompt starts a row of its own
  EXPECT_EQ(after.dwCursorPosition.Y, after.srWindow.Top + 1);
  CONSOLE_CURSOR_INFO cursor{};
  GetConsoleCursorInfo(output, &cursor);
  EXPECT_EQ(cursor.dwSize, 50u);
  for (HANDLE h : {child.hProcess, child.hThread, ready, input, output}) CloseHandle(h);
}

}  // namespace
}  // namespace slconvert
