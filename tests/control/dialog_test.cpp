// The directory dialog on the virtual screen: its screens, the answer and
// confirmation rules, the file system's separator, quitting and the hidden
// message.
#include "control/dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/run_error.h"
#include "encoding/utf8.h"
#include "support/memory_file_system.h"
#include "support/run_error_code.h"
#include "support/transcript.h"
#include "support/virtual_console.h"

namespace slconvert {
namespace {

using testing::MemoryFileSystem;

// A scripted input: a typed line or one key.
using Input = std::variant<std::string, char32_t>;

const std::string kSection = "\xC2\xA7";  // the trigger character, typed as UTF-8
// Thirty-one characters long, which is where the hidden message tests get their columns: after 22
// blanks it fills columns 23 to 53.
const std::string kHiddenText = "Safe travels through the stars!";

// Each test queues its whole input first and then calls the dialog, which reads from that queue
// until it returns or finds it empty. The screen stays in the fixture afterwards, so rows, colours
// and counts are checked once the dialog has ended.
class DialogTest : public ::testing::Test {
 protected:
  void script(const std::vector<Input>& inputs) {
    for (const Input& input : inputs) {
      // get_if gives null when the input holds a key, so the std::get in the other branch always
      // finds a char32_t.
      if (const auto* line = std::get_if<std::string>(&input)) {
        console.typeLine(*line);
      } else {
        console.pressKey(std::get<char32_t>(input));
      }
    }
  }

  // Runs the dialog until the script runs out, leaving the screen as the last
  // read found it.
  void runUntilInputEnds() {
    // Reading past the last scripted input ends the dialog with a run error of code 62. A test
    // that stops at a question therefore leaves out its answer, and the screen still shows that
    // question when the checks run.
    EXPECT_EQ(testing::codeOf([&] { askDirectories(console, state); }), 62)
        << "the dialog did not run until its input ended";
  }

  // The transcript keeps what was written before a screen was cleared, while rowText sees only the
  // screen as it stands. Counting how often a screen was drawn needs the transcript.
  int countInTranscript(const std::string& text) const {
    return testing::countIn(console.transcript(), text);
  }

  MemoryFileSystem fs;
  VirtualConsole console;
  // Bound to fs, so it must be declared after it: members are constructed in the order of their
  // declaration.
  RunState state{fs};
};

// No key follows the typed line, so the dialog stops at the confirmation. That text is 32
// characters long, which leaves the cursor in column 33 of row 10.
TEST_F(DialogTest, FirstScreenRowsAndColours) {
  script({std::string("c:\\game")});
  runUntilInputEnds();
  EXPECT_EQ(console.clearCount(), 1);
  EXPECT_EQ(console.rowText(1), "");
  EXPECT_EQ(console.rowText(2), "");
  EXPECT_EQ(console.rowText(3), "Enter path (directory) to 1.03/1.03d Starlane game");
  EXPECT_EQ(console.rowText(4), "or hit enter to use current directory");
  EXPECT_EQ(console.rowText(5), "Example: C:\\STARLANE");
  EXPECT_EQ(console.rowText(6), "");
  EXPECT_EQ(console.rowText(7), "? c:\\game");
  EXPECT_EQ(console.rowText(8), "");
  EXPECT_EQ(console.rowText(9), "");
  EXPECT_EQ(console.rowText(10), "C:\\GAME is the correct path? Y/N");
  EXPECT_EQ(console.cursorRow(), 10);
  EXPECT_EQ(console.cursorColumn(), 33);
  // "Example: " takes columns 1 to 9 and the 11 characters of the sample path columns 10 to 20, so
  // these four cells are the two ends of each colour.
  for (int column : {1, 9}) EXPECT_EQ(console.cell(5, column).foreground, colour::kGreen);
  for (int column : {10, 20}) EXPECT_EQ(console.cell(5, column).foreground, colour::kYellow);
  for (int row : {3, 4, 7}) EXPECT_EQ(console.cell(row, 1).foreground, colour::kGreen) << row;
  EXPECT_EQ(console.cell(7, 3).foreground, colour::kGreen);  // the echo
  EXPECT_EQ(console.cell(10, 1).foreground, colour::kLightGreen);
  EXPECT_EQ(console.cell(10, 32).foreground, colour::kLightGreen);
  EXPECT_EQ(console.cell(10, 1).background, colour::kBlack);
}

// rowText drops trailing blanks, so the prompt "? " with nothing typed reads as "?". The leading
// blank of the confirmation stays, which puts its first letter in column 2.
TEST_F(DialogTest, EmptyAnswerAsksForTheCurrentDirectory) {
  script({std::string("")});
  runUntilInputEnds();
  EXPECT_EQ(console.rowText(7), "?");
  EXPECT_EQ(console.rowText(10), " Use current directory? Y/N");
  EXPECT_EQ(console.cell(10, 2).character, U'U');
}

// The line about quitting makes this screen one row longer than the first, so the answer stands on
// row 8 and the confirmation on row 11, against 7 and 10. The echo keeps the blanks typed before
// the path; the confirmation shows the path without them.
TEST_F(DialogTest, SecondScreenRowsAndColours) {
  script({std::string(""), U'y', std::string("  /srv/new ")});
  runUntilInputEnds();
  EXPECT_EQ(console.clearCount(), 2);
  EXPECT_EQ(console.rowText(3), "Enter path (directory) to 2.05 Starlane game");
  EXPECT_EQ(console.rowText(4), "<Q> to Quit,");
  EXPECT_EQ(console.rowText(5), "or hit enter to use current directory");
  EXPECT_EQ(console.rowText(6), "Example: C:\\SLNEXT");
  EXPECT_EQ(console.rowText(7), "");
  EXPECT_EQ(console.rowText(8), "?   /srv/new");
  EXPECT_EQ(console.rowText(11), "/SRV/NEW is the correct path? Y/N");
  EXPECT_EQ(console.cell(3, 1).foreground, colour::kGreen);
  EXPECT_EQ(console.cell(4, 1).foreground, colour::kGreen);
  // Only the letter between the brackets is yellow, so the cells on both sides of it are checked
  // as well.
  EXPECT_EQ(console.cell(4, 2).foreground, colour::kYellow);
  EXPECT_EQ(console.cell(4, 3).foreground, colour::kGreen);
  EXPECT_EQ(console.cell(6, 10).foreground, colour::kYellow);
  EXPECT_EQ(console.cell(8, 1).foreground, colour::kGreen);
  EXPECT_EQ(console.cell(11, 1).foreground, colour::kLightGreen);
}

TEST_F(DialogTest, AnswersAreShownUpperCasedAndKeptAsTyped) {
  // The confirmation shows the answer upper-cased; the directory prefix is
  // the answer as typed, byte for byte, with the separator appended.
  struct Case {
    std::string answer;
    std::string shown;  // as the confirmation row reads (UTF-8)
    std::string directory;
  };
  // The separator is added without a look at how the answer ends: "/srv/old/" becomes
  // "/srv/old//", and a backslash at the end is followed by '/' because that is this file system's
  // separator. Blanks around an answer and the quotes enclosing it are dropped, and quotes let a
  // comma through. Only the empty answer gets no separator, since "/" alone would name the root.
  const Case cases[] = {
      {"", "", ""},
      {"   c:\\game   ", "C:\\GAME", "c:\\game/"},
      {"c:\\game\\", "C:\\GAME\\", "c:\\game\\/"},
      {"/home/op/Game", "/HOME/OP/GAME", "/home/op/Game/"},
      {"/srv/old/", "/SRV/OLD/", "/srv/old//"},
      {"\"my, game\"", "MY, GAME", "my, game/"},
      {"Q", "Q", "Q/"},  // at the first screen Q is a directory
      {"q", "Q", "q/"},
      {"\xC3\xA9t\xC3\xA9", "\xC3\xA9T\xC3\xA9", "\xC3\xA9t\xC3\xA9/"},  // only a to z change
      {"caf\xE9", "CAF\xC3\xA9", "caf\xE9/"},             // a Latin-1 byte stays that byte
      {kSection + "x", kSection + "X", kSection + "x/"},  // the trigger with more is an answer
      {kSection + kSection, kSection + kSection, kSection + kSection + "/"},
      {"\xA7\xA7", kSection + kSection, "\xA7\xA7/"},
  };
  for (const Case& c : cases) {
    VirtualConsole screen;
    RunState run{fs};
    screen.typeLine(c.answer);
    screen.pressKey(U'Y');
    // The same rules at the second screen, where Q would quit.
    const bool quits = c.shown == "Q";
    // "x" stands in for Q here, so that the run reaches the second confirmation and its checks
    // hold for every case.
    screen.typeLine(quits ? "x" : c.answer);
    screen.pressKey(U'y');
    ASSERT_EQ(askDirectories(screen, run), DialogResult::kProceed) << c.answer;
    EXPECT_EQ(run.sourceDir, c.directory) << c.answer;
    EXPECT_EQ(run.targetDir, quits ? "x/" : c.directory) << c.answer;
    // Row 11 belongs to the second screen, the last one drawn. For an empty answer the expected
    // text is the question alone, with its leading blank.
    EXPECT_EQ(screen.rowText(11),
              (quits ? std::string("X") : c.shown) +
                  (c.shown.empty() ? " Use current directory? Y/N" : " is the correct path? Y/N"))
        << c.answer;
    // Nothing left over means each question took exactly one line and one key; a question skipped
    // would leave input behind.
    EXPECT_EQ(screen.pendingInput(), 0u) << c.answer;
  }
}

// A file system whose paths part at '\\', as on Windows, with a drive E:
// whose current directory is E:\NEW; the dialog opens no file.
class BackslashFileSystem final : public FileSystem {
 public:
  char directorySeparator() const override { return '\\'; }
  // Answers only for the bare drive E:, in either case. Whatever else is asked, "c:" and "E:\"
  // included, comes back unchanged.
  std::string resolveBareDrive(std::string_view directory) const override {
    return directory == "e:" || directory == "E:" ? "E:\\NEW" : std::string(directory);
  }
  std::unique_ptr<OpenFile> open(std::string_view, std::string_view, OpenMode) override {
    throw std::logic_error("the dialog opened a file");
  }
  std::unique_ptr<OpenFile> openForReading(std::string_view, std::string_view) override {
    throw std::logic_error("the dialog opened a file");
  }
  std::unique_ptr<DirectoryLock> lockDirectory(std::string_view) override {
    throw std::logic_error("the dialog took a lock");
  }
  FileUse fileUse(std::string_view, std::string_view) override { touched(); }
  FoundEntry lookUp(std::string_view, std::string_view) override { touched(); }
  std::unique_ptr<Folder> openFolder(std::string_view) override { touched(); }
  void checkWritable(std::string_view, std::string_view) override { touched(); }
  FileIdentity directoryIdentity(std::string_view) override { touched(); }
  std::unique_ptr<OutputFile> openOutput(std::string_view, std::string_view,
                                         const OutputCheck&) override {
    touched();
  }

 private:
  // Being noreturn lets the overrides above that return a value end in this call without a return
  // statement.
  [[noreturn]] static void touched() { throw std::logic_error("the dialog touched the files"); }
};

// This file system returns "c:" as it is, so the backslash is appended to the drive itself. The
// empty answer stays empty here too, as a lone backslash would name a root.
TEST(DialogSeparator, TheFileSystemsSeparatorEndsTheDirectories) {
  BackslashFileSystem backslashes;
  VirtualConsole screen;
  RunState run{backslashes};
  screen.typeLine("c:");
  screen.pressKey(U'y');
  screen.typeLine("");
  screen.pressKey(U'y');
  ASSERT_EQ(askDirectories(screen, run), DialogResult::kProceed);
  EXPECT_EQ(run.sourceDir, "c:\\");  // as typed
  EXPECT_EQ(run.targetDir, "");
}

TEST(DialogSeparator, ADriveAloneIsTheDirectoryTheFileSystemResolvesItTo) {
  // Its current directory, where a separator appended would make it the
  // drive's root; the screens show the answer as typed.
  BackslashFileSystem backslashes;
  VirtualConsole screen;
  RunState run{backslashes};
  screen.typeLine("e:");
  screen.pressKey(U'y');
  screen.typeLine("E:\\");
  screen.pressKey(U'y');
  ASSERT_EQ(askDirectories(screen, run), DialogResult::kProceed);
  EXPECT_EQ(run.sourceDir, "E:\\NEW\\");
  // "E:\" is no bare drive, so it is not resolved, and the separator is appended after the one
  // typed.
  EXPECT_EQ(run.targetDir, "E:\\\\");  // the root, given as such
  // Found once, for the first answer: the second screen shows "E:\", which does not match this
  // text.
  EXPECT_EQ(testing::countIn(screen.transcript(), "E: is the correct path? Y/N"), 1);
}

// Answers a to d are declined and e is accepted, which makes five first screens; f and g are
// declined and h is accepted, which makes three second ones. Each drawing clears the screen once,
// hence eight clears.
TEST_F(DialogTest, OnlyYConfirms) {
  // Every declined first confirmation shows the first screen again from its
  // start; a declined second one asks only the second question again.
  script({std::string("a"), U'n', std::string("b"), key::kEnter, std::string("c"), key::kOtherKey,
          std::string("d"), U'\xA7', std::string("e"), U'Y', std::string("f"), U'N',
          std::string("g"), U'x', std::string("h"), U'y'});
  ASSERT_EQ(askDirectories(console, state), DialogResult::kProceed);
  EXPECT_EQ(state.sourceDir, "e/");
  EXPECT_EQ(state.targetDir, "h/");
  EXPECT_EQ(countInTranscript("1.03/1.03d"), 5);
  EXPECT_EQ(countInTranscript("to 2.05 Starlane"), 3);
  EXPECT_EQ(console.clearCount(), 8);
}

// Quitting asks for no confirmation, so no key is scripted after the answer. The first directory,
// confirmed by then, is already stored, while the target keeps the value set before the call.
TEST_F(DialogTest, QuitsAtTheSecondScreen) {
  for (const char* answer : {"Q", "q", "  q  ", "\"q\""}) {
    VirtualConsole screen;
    RunState run{fs};
    run.targetDir = "EARLIER/";
    screen.typeLine("old");
    screen.pressKey(U'y');
    screen.typeLine(answer);
    EXPECT_EQ(askDirectories(screen, run), DialogResult::kQuit) << answer;
    EXPECT_EQ(run.sourceDir, "old/") << answer;
    EXPECT_EQ(run.targetDir, "EARLIER/") << answer;
    EXPECT_EQ(screen.pendingInput(), 0u) << answer;
  }
  EXPECT_EQ(fs.openFiles(), 0);
  EXPECT_FALSE(fs.exists("SLDATA.DAT"));
}

// The script ends after the declined answer, so the dialog fails at the first screen drawn again;
// the state must still hold what it held before.
TEST_F(DialogTest, KeepsTheEarlierDirectoriesUntilConfirmed) {
  state.sourceDir = "OLD/";
  state.targetDir = "NEW/";
  script({std::string("other"), U'n'});
  runUntilInputEnds();
  EXPECT_EQ(state.sourceDir, "OLD/");
  EXPECT_EQ(state.targetDir, "NEW/");
}

// A comma outside quotes makes the line invalid. The message and the new prompt take the next two
// rows without a clear, and the confirmation moves down with them: three rows below the accepted
// answer, on row 12 instead of 10.
TEST_F(DialogTest, RefusedLineIsAskedAgainInPlace) {
  script({std::string("a,b"), std::string("ok")});
  runUntilInputEnds();
  EXPECT_EQ(console.rowText(7), "? a,b");
  EXPECT_EQ(console.rowText(8), "Redo from start");
  EXPECT_EQ(console.rowText(9), "? ok");
  EXPECT_EQ(console.rowText(12), "OK is the correct path? Y/N");
  EXPECT_EQ(console.clearCount(), 1);
}

TEST_F(DialogTest, TriggerCharacterShowsTheHiddenMessage) {
  // As UTF-8, as a lone Latin-1 byte, and with spaces around it.
  for (const std::string& answer : {kSection, std::string("\xA7"), "  " + kSection + "  "}) {
    VirtualConsole screen;
    RunState run{fs};
    screen.typeLine(answer);
    // No key is scripted after the answer, so the wait that follows the message throws and leaves
    // the message on the screen for the checks below.
    EXPECT_THROW(askDirectories(screen, run), RunError) << answer;  // waits for a key
    EXPECT_EQ(screen.keyWaits(), 1) << answer;
    EXPECT_EQ(screen.rowText(21), std::string(22, ' ') + kHiddenText) << answer;
    EXPECT_EQ(screen.cell(21, 22).character, U' ') << answer;
    EXPECT_EQ(screen.cell(21, 23).foreground, colour::kWhite) << answer;
    EXPECT_EQ(screen.cell(21, 53).foreground, colour::kWhite) << answer;
    EXPECT_EQ(screen.cell(21, 23).background, colour::kBlack) << answer;
    EXPECT_EQ(screen.rowText(10), "") << answer;  // no confirmation asked
  }
}

// The message is added to the first screen without clearing it. The two clears are the first
// drawing and the one after the key, and the second also removes the message from row 21.
TEST_F(DialogTest, HiddenMessageLeadsBackToTheFirstScreen) {
  script({kSection, U'k', std::string("")});
  runUntilInputEnds();
  EXPECT_EQ(console.clearCount(), 2);
  EXPECT_EQ(console.rowText(21), "");
  EXPECT_EQ(console.rowText(3), "Enter path (directory) to 1.03/1.03d Starlane game");
  EXPECT_EQ(console.rowText(10), " Use current directory? Y/N");
}

TEST_F(DialogTest, TriggerIsNoSecretAtTheSecondScreen) {
  script({std::string(""), U'y', kSection, U'y'});
  ASSERT_EQ(askDirectories(console, state), DialogResult::kProceed);
  EXPECT_EQ(state.targetDir, kSection + "/");
  // Two confirmations were read by now, and the count is still 0: it covers the wait after the
  // hidden message, not the keys that answer a question.
  EXPECT_EQ(console.keyWaits(), 0);
}

TEST_F(DialogTest, FailureStandsOnRowOneCutToOneRow) {
  // 119 characters, the 57th two bytes long: the first 79 are shown.
  const std::string failure = "Cannot use /srv/" + std::string(40, 'a') + "\xC3\xA9" +
                              std::string(43, 'b') + ": Permission denied";
  // Guards the test's own text: 16 + 40 + 1 + 43 + 19 characters. The columns checked below depend
  // on it.
  ASSERT_EQ(decodeUtf8(failure).size(), 119u);
  script({std::string("old")});
  EXPECT_EQ(testing::codeOf([&] { askDirectories(console, state, failure); }), 62);
  const std::u32string characters = decodeUtf8(failure);
  // The cut counts characters, not bytes. The first 79 characters take 80 bytes, so a cut at 79
  // bytes would show one letter less.
  EXPECT_EQ(console.rowText(1), encodeUtf8(characters.substr(0, 79)));
  EXPECT_EQ(console.cell(1, 57).character, U'\xE9');
  EXPECT_EQ(console.cell(1, 79).foreground, colour::kLightRed);
  // The last column stays blank even though the text is longer than the row.
  EXPECT_EQ(console.cell(1, 80).character, U' ');
  EXPECT_EQ(console.rowText(2), "");
  EXPECT_EQ(console.rowText(3), "Enter path (directory) to 1.03/1.03d Starlane game");
  EXPECT_EQ(console.rowText(7), "? old");
  EXPECT_EQ(console.cell(3, 1).foreground, colour::kGreen);
  EXPECT_EQ(console.rowText(10), "OLD is the correct path? Y/N");
}

// Three drawings of the first screen give three clears, but the text is in the transcript once,
// ahead of the first question.
TEST_F(DialogTest, FailureIsGoneWhenTheFirstScreenIsDrawnAgain) {
  // Drawn again after the hidden message, then after a declined
  // confirmation: only the first drawing shows the failure.
  script({kSection, U'k', std::string("old"), U'n'});
  EXPECT_EQ(testing::codeOf([&] { askDirectories(console, state, "Cannot use old/: gone"); }), 62);
  EXPECT_EQ(console.clearCount(), 3);
  EXPECT_EQ(countInTranscript("Cannot use old/: gone"), 1);
  EXPECT_LT(console.transcript().find("Cannot use"), console.transcript().find("Enter path"));
  EXPECT_EQ(console.rowText(1), "");
  EXPECT_EQ(console.rowText(3), "Enter path (directory) to 1.03/1.03d Starlane game");
}

// Input that ends at this wait gives the same code, 62, as input that ends at a question.
TEST_F(DialogTest, EndOfInputAtTheHiddenMessageIsAConsoleFailure) {
  script({kSection});
  runUntilInputEnds();
  EXPECT_EQ(console.keyWaits(), 1);
}

}  // namespace
}  // namespace slconvert
