#include "control/dialog.h"

#include <array>
#include <cstdint>

#include "base/run_error.h"
#include "console/answer.h"
#include "encoding/ascii_case.h"
#include "encoding/utf8.h"

namespace slconvert {

namespace {

// The hidden message, each character's code stored minus 10.
constexpr std::array<std::uint8_t, 31> kHiddenMessage = {
    73,  87,  92, 91, 22, 106, 104, 87, 108, 91,  98,  105, 22,  106, 94, 104,
    101, 107, 93, 94, 22, 106, 94,  91, 22,  105, 106, 87,  104, 105, 23};
constexpr int kHiddenMessageShift = 10;

bool isHiddenMessageTrigger(std::string_view answer) {
  return decodeUtf8(answer) == std::u32string(1, kHiddenMessageTrigger);
}

void showHiddenMessage(Console& console) {
  console.moveCursor(21, 23);
  console.setColour(colour::kWhite, colour::kBlack);
  std::string text;
  for (const std::uint8_t stored : kHiddenMessage) {
    text += static_cast<char>(stored + kHiddenMessageShift);
  }
  console.print(text);
  // The dialog still needs its answers: an ended input fails here as at any
  // question.
  if (!console.waitForKey()) throw endOfInput();
}

// What the last path error could not use, on row 1 in light red: one row,
// so it stops a column short of the row's end, where the cursor would wrap.
constexpr int kFailureColumns = Console::kColumns - 1;

void showFailure(Console& console, std::string_view failure) {
  console.moveCursor(1, 1);
  console.setColour(colour::kLightRed, colour::kBlack);
  console.print(failure.substr(0, utf8PrefixLength(failure, kFailureColumns)));
}

// Two row moves: a line feed and a carriage return each move the cursor to
// column 1 of the next row. Enter has already moved it to the row below the
// prompt, so the confirmation stands three rows below the prompt, after two
// empty rows (prompt on row 7, confirmation on row 10).
constexpr std::string_view kTwoRowsDown = "\n\r";

// Shows the answer upper-cased with its question below the typed line
// (kTwoRowsDown) and reads the one-key confirmation; only Y or y confirms.
bool confirmed(Console& console, const std::string& answer) {
  console.setColour(colour::kLightGreen, colour::kBlack);
  console.print(kTwoRowsDown);
  console.print(upperCased(answer));
  console.print(answer.empty() ? " Use current directory? Y/N" : " is the correct path? Y/N");
  return upperCasedLetter(console.readKey()) == U'Y';
}

// The directory prefix of a confirmed answer: the answer with one separator
// appended, whether or not it ends in one already; the empty answer (the
// current directory) stays empty. A drive alone ("E:") is first the drive's
// current directory, as the file system names it.
std::string answerWithSeparator(RunState& state, const std::string& answer) {
  if (answer.empty()) return answer;
  return state.files.fileSystem().resolveBareDrive(answer) + state.separator;
}

// The example line, then one empty row before the prompt.
void printExample(Console& console, std::string_view example) {
  console.print("Example: ");
  console.setColour(colour::kYellow, colour::kBlack);
  console.print(example);
  console.print("\n");
  console.printLine("");
}

// First screen: the 1.03 directory. Returns the answer once it is confirmed.
// failure is shown on the first drawing only: any later one comes without a
// new failure.
std::string askSourceDirectory(Console& console, std::string_view failure) {
  for (;;) {
    console.clearScreen();
    if (!failure.empty()) showFailure(console, failure);
    failure = {};
    console.moveCursor(3, 1);
    console.setColour(colour::kGreen, colour::kBlack);
    console.printLine("Enter path (directory) to 1.03/1.03d Starlane game");
    console.printLine("or hit enter to use current directory");
    printExample(console, "C:\\STARLANE");
    console.setColour(colour::kGreen, colour::kBlack);
    std::string answer = readAnswer(console);
    if (isHiddenMessageTrigger(answer)) {
      showHiddenMessage(console);
      continue;
    }
    if (confirmed(console, answer)) return answer;
  }
}

}  // namespace

DialogResult askDirectories(Console& console, RunState& state, std::string_view failure) {
  state.sourceDir = answerWithSeparator(state, askSourceDirectory(console, failure));
  // Second screen: the 2.05 directory, or "Q" to quit.
  for (;;) {
    console.clearScreen();
    console.moveCursor(3, 1);
    console.setColour(colour::kGreen, colour::kBlack);
    console.printLine("Enter path (directory) to 2.05 Starlane game");
    console.print("<");
    console.setColour(colour::kYellow, colour::kBlack);
    console.print("Q");
    console.setColour(colour::kGreen, colour::kBlack);
    console.printLine("> to Quit,");
    console.printLine("or hit enter to use current directory");
    printExample(console, "C:\\SLNEXT");
    console.setColour(colour::kGreen, colour::kBlack);
    const std::string answer = readAnswer(console);
    if (upperCased(answer) == "Q") return DialogResult::kQuit;
    if (confirmed(console, answer)) {
      state.targetDir = answerWithSeparator(state, answer);
      return DialogResult::kProceed;
    }
  }
}

}  // namespace slconvert
