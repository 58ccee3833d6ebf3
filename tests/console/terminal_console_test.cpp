// The terminal console in a real pseudo-terminal, and over plain pipes as a
// scripted run has them.
#include "console/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <utmp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "console/signals.h"
#include "console/standard_error.h"
#include "support/plain_stream_script.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::codeOf;

// The program sets its signal dispositions once at start, before any console
// is made; so does this test program (and so each child it forks).
[[maybe_unused]] const bool kDispositionsSet = [] {
  installSignalDispositions(EndSignals::kEndAtOnce);
  return true;
}();

// A terminal type that takes escape sequences.
const char* const kTerm = "xterm-256color";
const std::string kStart = "\x1b[?1049h\x1b[1;25r\x1b[0;37;40m";
const std::string kRestore =
    "\x1b"
    "7\x1b[r\x1b"
    "8\x1b[0m\x1b[?25h\x1b[?1049l";

// Everything that can be read from fd until it stays quiet for a moment.
std::string drain(int fd) {
  constexpr int quietMs = 50;
  std::string got;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, quietMs) <= 0) return got;
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return got;
    got.append(chunk, static_cast<std::size_t>(n));
  }
}

// What can be read from fd until it ends with ending, or a few seconds pass.
std::string readUntil(int fd, const std::string& ending) {
  std::string got;
  while (got.size() < ending.size() ||
         got.compare(got.size() - ending.size(), ending.size(), ending) != 0) {
    pollfd ready{fd, POLLIN, 0};
    if (poll(&ready, 1, 5000) <= 0) return got;
    char chunk[4096];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n <= 0) return got;
    got.append(chunk, static_cast<std::size_t>(n));
  }
  return got;
}

void writeAll(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool sameSettings(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

class PseudoTerminalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &size), 0) << std::strerror(errno);
    // Output bytes as written, so the tests see exactly what the console sends.
    termios settings{};
    tcgetattr(slave, &settings);
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    tcsetattr(slave, TCSANOW, &settings);
    tcgetattr(slave, &before);
  }
  void TearDown() override {
    if (master >= 0) close(master);
    close(slave);
  }

  int master = -1;
  int slave = -1;
  termios before{};
};

TEST_F(PseudoTerminalTest, MapsTheSixteenColoursOntoSgr) {
  TerminalConsole console(slave, slave, kTerm);
  console.flush();
  EXPECT_EQ(drain(master), kStart);
  struct Case {
    int foreground;
    int background;
    const char* sgr;
  };
  const Case cases[] = {
      {0, 0, "30;40"},  {1, 0, "34;40"},   {2, 0, "32;40"},   {3, 0, "36;40"},  {4, 0, "31;40"},
      {5, 0, "35;40"},  {6, 0, "33;40"},   {7, 0, "37;40"},   {8, 0, "90;40"},  {9, 0, "94;40"},
      {10, 0, "92;40"}, {11, 0, "96;40"},  {12, 0, "91;40"},  {13, 0, "95;40"}, {14, 0, "93;40"},
      {15, 0, "97;40"}, {7, 1, "37;44"},   {7, 4, "37;41"},   {7, 6, "37;43"},  {0, 8, "30;100"},
      {0, 9, "30;104"}, {0, 14, "30;103"}, {0, 15, "30;107"}, {15, 7, "97;47"},
  };
  for (const Case& c : cases) {
    console.setColour(c.foreground, c.background);
    console.flush();
    EXPECT_EQ(drain(master), std::string("\x1b[0;") + c.sgr + "m")
        << c.foreground << "/" << c.background;
  }
}

// Draws a little screen in several colours, then again from the model as
// after a change of the terminal's size; returns what the terminal got.
std::string drawInColours(TerminalConsole& console, int master) {
  console.clearScreen();
  console.moveCursor(3, 1);
  console.setColour(colour::kGreen, colour::kBlack);
  console.printLine("Heading");
  console.setColour(colour::kYellow, colour::kBlue);
  console.print(" on blue ");
  console.setColour(colour::kWhite, colour::kBlack);
  console.moveCursor(5, 3);
  console.print("...");
  raise(SIGWINCH);
  console.flush();
  return drain(master);
}

TEST_F(PseudoTerminalTest, WithoutColoursNoColourIsEverSet) {
  std::string coloured;
  {
    TerminalConsole console(slave, slave, kTerm);
    coloured = drawInColours(console, master);
  }
  drain(master);
  std::string plain;
  {
    TerminalConsole console(slave, slave, kTerm, STDERR_FILENO, false);
    plain = drawInColours(console, master);
  }
  EXPECT_EQ(drain(master), kRestore);
  // The same text, cursor moves and redraw, without a single SGR.
  std::string expected;
  for (std::size_t at = 0; at < coloured.size();) {
    const std::size_t sgr = coloured.find("\x1b[0;", at);
    if (sgr == std::string::npos) {
      expected += coloured.substr(at);
      break;
    }
    expected += coloured.substr(at, sgr - at);
    at = coloured.find('m', sgr) + 1;
  }
  EXPECT_NE(coloured, expected);
  EXPECT_EQ(plain, expected);
  EXPECT_FALSE(std::regex_search(plain, std::regex("\x1b\\[[0-9;]*m"))) << plain;
}

TEST_F(PseudoTerminalTest, PlacesTheCursorByItsOwnModel) {
  TerminalConsole console(slave, slave, kTerm);
  console.clearScreen();
  console.moveCursor(3, 5);
  console.print("x\ny\rz");
  console.moveCursor(30, 99);  // kept on the 80x25 screen
  console.moveCursor(1, 1);
  console.print(std::string(80, 'a') + "b");
  console.print("\xC2\xA7\x01\t");
  console.flush();
  EXPECT_EQ(drain(master), kStart + "\x1b[2J\x1b[H" + "\x1b[3;5H" + "x\r\ny\r\nz" + "\x1b[25;80H" +
                               "\x1b[1;1H" + std::string(80, 'a') + "\r\n" + "b" + "\xC2\xA7? ");
}

TEST_F(PseudoTerminalTest, WrapsAtTheBottomRowLikeTheScreen) {
  TerminalConsole console(slave, slave, kTerm);
  console.flush();
  drain(master);
  console.moveCursor(25, 79);
  console.print("abc");
  console.moveCursor(25, 1);  // the model scrolled and stayed on row 25
  console.flush();
  EXPECT_EQ(drain(master),
            "\x1b[25;79H"
            "ab\r\nc"
            "\x1b[25;1H");
}

TEST_F(PseudoTerminalTest, ReadsALineWithEchoAndBackspace) {
  TerminalConsole console(slave, slave, kTerm);
  console.moveCursor(7, 1);
  console.print("? ");
  console.flush();
  drain(master);
  writeAll(master,
           "ab\x7f"
           "c\x1b[D\x08"
           "d\r");
  EXPECT_EQ(console.readLine(), "ad");
  // Echo of a and b, b rubbed out, c typed, the arrow key ignored, c rubbed
  // out with Ctrl-H, d typed, then the line end.
  EXPECT_EQ(drain(master),
            "ab"
            "\x1b[7;4H \x1b[7;4H"
            "c"
            "\x1b[7;4H \x1b[7;4H"
            "d\r\n");
}

TEST_F(PseudoTerminalTest, BackspaceGoesBackOverTheRowEnd) {
  TerminalConsole console(slave, slave, kTerm);
  console.moveCursor(5, 80);
  console.flush();
  drain(master);
  writeAll(master, "xy\x7f\x7f\x7fz\n");
  EXPECT_EQ(console.readLine(), "z");
  // z at column 80 wraps, then Enter ends the line.
  EXPECT_EQ(drain(master),
            "x\r\ny"
            "\x1b[6;1H \x1b[6;1H"
            "\x1b[5;80H \x1b[5;80H"
            "z\r\n\r\n");
}

TEST_F(PseudoTerminalTest, KeepsTypedBytesAndShowsTheirCharacters) {
  // The line read is the bytes as typed; the echo is each character as the
  // screen shows it (a lone byte as its Latin-1 character), in UTF-8.
  struct Case {
    const char* typed;
    const char* line;
    const char* echo;
  };
  const Case cases[] = {
      {"\xC2\xA7\r", "\xC2\xA7", "\xC2\xA7"},                             // UTF-8 section sign
      {"\xA7\r", "\xA7", "\xC2\xA7"},                                     // a lone Latin-1 byte
      {"caf\xE9\r", "caf\xE9", "caf\xC3\xA9"},                            // Latin-1, as typed where
      {"\xE9t\xE9\r", "\xE9t\xE9", "\xC3\xA9t\xC3\xA9"},                  // the locale is not UTF-8
      {"\xC3\xA9t\xC3\xA9\r", "\xC3\xA9t\xC3\xA9", "\xC3\xA9t\xC3\xA9"},  // the same in UTF-8
      {"\xE2\x82\xAC\xF0\x9F\x98\x80\r", "\xE2\x82\xAC\xF0\x9F\x98\x80",
       "\xE2\x82\xAC\xF0\x9F\x98\x80"},
      {"a\tb\x01\r", "ab", "ab"},  // control keys are not typed
      {"x\x04\r", "x", "x"},       // Ctrl-D only ends an empty line
  };
  TerminalConsole console(slave, slave, kTerm);
  console.flush();
  drain(master);
  for (const Case& c : cases) {
    writeAll(master, c.typed);
    EXPECT_EQ(console.readLine(), c.line) << c.typed;
    EXPECT_EQ(drain(master), std::string(c.echo) + "\r\n") << c.typed;
  }
}

TEST_F(PseudoTerminalTest, BackspaceRemovesOneTypedCharacter) {
  // A whole UTF-8 sequence, or one byte that starts none.
  struct Case {
    const char* typed;
    const char* line;
  };
  const Case cases[] = {
      {"a\xC3\xA9\x7f"
       "b\r",
       "ab"},
      {"a\xE9\x7f"
       "b\r",
       "ab"},
      {"\xE9\xE9\x7f\r", "\xE9"},
      {"\xF0\x9F\x98\x80\xE2\x82\xAC\x7f\r", "\xF0\x9F\x98\x80"},
      {"\xC3\xA9\xA7\x7f\x7f\r", ""},
  };
  TerminalConsole console(slave, slave, kTerm);
  for (const Case& c : cases) {
    writeAll(master, c.typed);
    EXPECT_EQ(console.readLine(), c.line) << c.typed;
  }
}

TEST_F(PseudoTerminalTest, KeepsToTheLongestLine) {
  TerminalConsole console(slave, slave, kTerm);
  writeAll(master, std::string(300, 'x') + "\r");
  EXPECT_EQ(console.readLine(), std::string(TerminalConsole::kLongestLine, 'x'));
  // Characters are counted, not bytes: two-byte ones as typed.
  std::string typed;
  for (int i = 0; i < 300; ++i) typed += "\xC3\xA9";
  writeAll(master, typed + "\r");
  EXPECT_EQ(console.readLine(), typed.substr(0, 2 * TerminalConsole::kLongestLine));
}

TEST_F(PseudoTerminalTest, ReadsKeysWithoutEcho) {
  TerminalConsole console(slave, slave, kTerm);
  console.flush();
  drain(master);
  writeAll(master, "\x1b[Ay\xC3\xA9\r\n\x1bOP\x1b[15~\xA7q");
  EXPECT_EQ(console.readKey(), key::kOtherKey);  // arrow
  EXPECT_EQ(console.readKey(), U'y');
  EXPECT_EQ(console.readKey(), U'\xE9');
  EXPECT_EQ(console.readKey(), key::kEnter);
  EXPECT_EQ(console.readKey(), key::kEnter);
  EXPECT_EQ(console.readKey(), key::kOtherKey);  // F1
  EXPECT_EQ(console.readKey(), key::kOtherKey);  // F5
  EXPECT_EQ(console.readKey(), U'\xA7');
  EXPECT_EQ(console.readKey(), U'q');
  writeAll(master, "\x1b");  // the Escape key alone
  EXPECT_EQ(console.readKey(), key::kOtherKey);
  EXPECT_EQ(drain(master), "");
}

TEST_F(PseudoTerminalTest, EndOfInputIsAConsoleFailure) {
  {
    TerminalConsole console(slave, slave, kTerm);
    writeAll(master, "\x04");
    EXPECT_EQ(codeOf([&] { console.readLine(); }), 62);
  }
  TerminalConsole console(slave, slave, kTerm);
  close(master);
  master = -1;
  EXPECT_EQ(codeOf([&] { console.readKey(); }), 62);
  // A wait for a key says so instead, and the line is the same after it.
  EXPECT_FALSE(console.waitForKey());
  EXPECT_EQ(codeOf([&] { console.readLine(); }), 62);
}

TEST_F(PseudoTerminalTest, RawWhileInUseRestoredAfter) {
  {
    TerminalConsole console(slave, slave, kTerm);
    EXPECT_TRUE(console.inputIsTerminal());
    EXPECT_TRUE(console.outputIsTerminal());
    termios during{};
    tcgetattr(slave, &during);
    EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);
    EXPECT_NE(during.c_lflag & ISIG, 0u);
    EXPECT_EQ(during.c_iflag & ICRNL, 0u);
    console.setColour(14, 0);
    console.print("bye");
  }
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_TRUE(sameSettings(before, after));
  EXPECT_EQ(drain(master), kStart + "\x1b[0;93;40mbye" + kRestore);
}

// Ends a console's process by a signal while it waits for a key.
TEST_F(PseudoTerminalTest, SignalsRestoreTheTerminalAndEndWithTheirStatus) {
  struct Case {
    int signal;
    bool fromKeyboard;
    int status;
  };
  for (const Case& c : {Case{SIGINT, true, 130}, Case{SIGTERM, false, 143},
                        Case{SIGHUP, false, 129}, Case{SIGQUIT, true, 131}}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      close(master);
      if (login_tty(slave) != 0) _exit(99);
      TerminalConsole console(STDIN_FILENO, STDOUT_FILENO, kTerm);
      console.print("ready");
      console.readKey();
      _exit(98);
    }
    EXPECT_EQ(readUntil(master, "ready"), kStart + "ready") << c.signal;
    if (c.fromKeyboard) {
      writeAll(master, c.signal == SIGINT ? "\x03" : "\x1c");
    } else {
      kill(child, c.signal);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << c.signal;
    EXPECT_EQ(WEXITSTATUS(status), c.status) << c.signal;
    EXPECT_EQ(readUntil(master, kRestore), "\r\n" + kRestore) << c.signal;
    termios after{};
    tcgetattr(slave, &after);
    EXPECT_TRUE(sameSettings(before, after)) << c.signal;
  }
}

TEST_F(PseudoTerminalTest, LastingLinesComeBackOnTheUsersScreen) {
  {
    TerminalConsole console(slave, slave, kTerm);
    console.clearScreen();
    console.printLastingLine("Error #  61  Noted");
  }
  EXPECT_EQ(drain(master), kStart + "\x1b[2J\x1b[H" + "Error #  61  Noted\r\n" + kRestore +
                               "Error #  61  Noted\r\n");
}

TEST_F(PseudoTerminalTest, DiagnosticsComeAfterTheUsersScreenIsBack) {
  // Standard error is the terminal too: the line of the failure that ended
  // the run stands below the error line on the user's own screen; the line
  // of a restart is not written where the user sees the screen.
  {
    TerminalConsole console(slave, slave, kTerm, slave);
    console.clearScreen();
    console.printDiagnosticsLine("slconvert: cannot use old/: gone (error 76)",
                                 Diagnostics::kDialogRestarts);
    console.printDiagnosticsLine("slconvert: new/SLSECT.DAT: full (error 61)",
                                 Diagnostics::kRunEnds);
    console.printLastingLine("Error #  61  Noted");
    console.flush();
    EXPECT_EQ(drain(master), kStart + "\x1b[2J\x1b[H" + "Error #  61  Noted\r\n");
  }
  EXPECT_EQ(drain(master),
            kRestore + "Error #  61  Noted\r\n" + "slconvert: new/SLSECT.DAT: full (error 61)\n");
}

void setSize(int fd, int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ASSERT_EQ(ioctl(fd, TIOCSWINSZ, &size), 0);
}

TEST_F(PseudoTerminalTest, StandardErrorIsATerminalOnlyWhenItIsOne) {
  // Standard error taken by each in turn, then given back.
  const int saved = dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  int pipeEnds[2] = {-1, -1};
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int null = open("/dev/null", O_WRONLY);  // a character device, but no terminal
  ASSERT_GE(null, 0);
  struct Case {
    const char* name;
    int fd;
    bool terminal;
  };
  const Case cases[] = {
      {"terminal", slave, true}, {"pipe", pipeEnds[1], false}, {"/dev/null", null, false}};
  for (const Case& c : cases) {
    ASSERT_GE(dup2(c.fd, STDERR_FILENO), 0);
    const bool terminal = standardErrorIsTerminal();
    dup2(saved, STDERR_FILENO);
    EXPECT_EQ(terminal, c.terminal) << c.name;
  }
  for (const int fd : {saved, pipeEnds[0], pipeEnds[1], null}) close(fd);
}

TEST_F(PseudoTerminalTest, StandardErrorTellsItsTerminalsWidthAsItIsNow) {
  const int saved = dup(STDERR_FILENO);
  ASSERT_GE(saved, 0);
  ASSERT_GE(dup2(slave, STDERR_FILENO), 0);
  std::vector<int> widths;
  for (const int columns : {80, 132, 30, 1}) {
    setSize(slave, 25, columns);
    widths.push_back(standardErrorColumns());
  }
  int pipeEnds[2] = {-1, -1};
  ASSERT_EQ(pipe(pipeEnds), 0);
  dup2(pipeEnds[1], STDERR_FILENO);
  widths.push_back(standardErrorColumns());
  dup2(saved, STDERR_FILENO);
  EXPECT_EQ(widths, (std::vector<int>{80, 132, 30, 1, 0}));
  for (const int fd : {saved, pipeEnds[0], pipeEnds[1]}) close(fd);
}

TEST_F(PseudoTerminalTest, PlainLinesWhereTheFullScreenCannotBe) {
  struct Case {
    const char* term;
    int rows;
    int columns;
    bool notice;
  };
  const Case cases[] = {
      {nullptr, 25, 80, false}, {"", 25, 80, false},     {"dumb", 25, 80, false},
      {kTerm, 20, 60, true},    {kTerm, 25, 79, true},   {kTerm, 23, 80, true},
      {"vt100", 23, 132, true}, {"dumb", 20, 60, false},
  };
  for (const Case& c : cases) {
    const std::string name = std::string(c.term ? c.term : "(unset)") + " " +
                             std::to_string(c.columns) + "x" + std::to_string(c.rows);
    setSize(slave, c.rows, c.columns);
    {
      TerminalConsole console(slave, slave, c.term);
      EXPECT_FALSE(console.fullScreen()) << name;
      console.clearScreen();
      console.moveCursor(3, 1);
      console.setColour(colour::kGreen, colour::kBlack);
      console.print("? ");
      drain(master);
      // Keys still come one by one; typed lines are echoed as typed.
      writeAll(master,
               "ab\x7f"
               "c\r");
      EXPECT_EQ(console.readLine(), "ac") << name;
      writeAll(master, "y");
      EXPECT_EQ(console.readKey(), U'y') << name;
      console.print("x");
      EXPECT_EQ(drain(master), "ab\b \bc\r\nx") << name;
    }
    drain(master);
  }
  // What the first line says, and that nothing else is written at start.
  setSize(slave, 20, 60);
  {
    TerminalConsole console(slave, slave, kTerm);
    console.setColour(colour::kYellow, colour::kBlack);
    console.printLine("line");
  }
  EXPECT_EQ(drain(master), std::string(TerminalConsole::kSmallTerminalNotice) + "\r\nline\r\n");
}

TEST_F(PseudoTerminalTest, A24RowTerminalKeepsTheFullScreenAboveRow25) {
  setSize(slave, 24, 80);
  TerminalConsole console(slave, slave, kTerm);
  EXPECT_TRUE(console.fullScreen());
  console.moveCursor(24, 1);
  console.print("a\nb");
  console.moveCursor(22, 1);
  console.print("c");
  EXPECT_EQ(drain(master), "\x1b[?1049h\x1b[1;24r\x1b[0;37;40m\x1b[24;1Ha\x1b[22;1Hc");
}

TEST_F(PseudoTerminalTest, AWaitForAKeyDropsTheKeysTypedBefore) {
  TerminalConsole console(slave, slave, kTerm);
  writeAll(master, "abc");
  std::atomic<bool> done = false;
  std::thread waiting([&] {
    console.waitForKey();
    done = true;
  });
  // Keys until the wait takes one; the ones typed before it are gone.
  while (!done) {
    writeAll(master, "z");
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  waiting.join();
  writeAll(master, "k");
  char32_t next = U'z';
  while (next == U'z') next = console.readKey();
  EXPECT_EQ(next, U'k');
}

// A console in a child process that owns the pseudo-terminal: it draws a
// little screen, says "ready" and waits for keys; k ends it with status 0.
pid_t startWaitingConsole(int master, int slave) {
  const pid_t child = fork();
  if (child != 0) return child;
  close(master);
  if (login_tty(slave) != 0) _exit(99);
  {
    TerminalConsole console(STDIN_FILENO, STDOUT_FILENO, kTerm);
    console.clearScreen();
    console.moveCursor(3, 1);
    console.setColour(colour::kGreen, colour::kBlack);
    console.print("ready");
    while (console.readKey() != U'k') {
    }
  }
  _exit(0);
}

// The redraw of the little screen, the cursor behind "ready".
const std::string kRedraw = "\x1b[1;25r\x1b[0;32;40m\x1b[2J\x1b[3;1Hready\x1b[0;32;40m\x1b[3;6H";
const std::string kDrawn = kStart + "\x1b[2J\x1b[H\x1b[3;1H\x1b[0;32;40mready";

void endWaitingConsole(pid_t child, int master) {
  writeAll(master, "k");
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(PseudoTerminalTest, ANewSizeDrawsTheScreenAgainOrSwitchesToPlainLines) {
  const pid_t child = startWaitingConsole(master, slave);
  ASSERT_GE(child, 0);
  EXPECT_EQ(readUntil(master, "ready"), kDrawn);
  setSize(master, 30, 100);
  EXPECT_EQ(readUntil(master, kRedraw), kRedraw);
  // Too small: plain lines, on the alternate screen still, so that the
  // user's own screen stays as it was.
  setSize(master, 20, 60);
  const std::string plain = "\x1b[r\x1b[0m\x1b[2J\x1b[H" +
                            std::string(TerminalConsole::kSmallTerminalNotice) + "\r\nready";
  EXPECT_EQ(readUntil(master, plain), plain);
  // Still too small: nothing is written again.
  setSize(master, 22, 70);
  EXPECT_EQ(drain(master), "");
  setSize(master, 25, 80);
  EXPECT_EQ(readUntil(master, kRedraw), kRedraw);
  // The wait for a key went on through all of it; the user's screen comes
  // back once, at the end.
  endWaitingConsole(child, master);
  EXPECT_EQ(drain(master), kRestore);
}

TEST_F(PseudoTerminalTest, AStopGivesTheTerminalBackAndGoingOnTakesItAgain) {
  const pid_t child = startWaitingConsole(master, slave);
  ASSERT_GE(child, 0);
  EXPECT_EQ(readUntil(master, "ready"), kDrawn);
  // The child leads a session of its own, so the stop itself is dropped
  // (an orphaned process group does not stop on SIGTSTP): what it gives
  // back and takes again is all there is to see.
  kill(child, SIGTSTP);
  const std::string leftThenBack = "\r\n" + kRestore + "\x1b[?1049h" + kRedraw;
  const std::string got = readUntil(master, kRedraw);
  int status = 0;
  if (waitpid(child, &status, WNOHANG | WUNTRACED) == child && WIFSTOPPED(status)) {
    kill(child, SIGCONT);
  }
  EXPECT_EQ(got, leftThenBack);
  termios during{};
  tcgetattr(slave, &during);
  EXPECT_EQ(during.c_lflag & (ECHO | ICANON), 0u);  // raw again
  endWaitingConsole(child, master);
  termios after{};
  tcgetattr(slave, &after);
  EXPECT_TRUE(sameSettings(before, after));
}

class PipeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(input), 0);
    ASSERT_EQ(pipe(output), 0);
  }
  void TearDown() override {
    for (int fd : {input[0], input[1], output[0], output[1]}) {
      if (fd >= 0) close(fd);
    }
  }
  void closeInput() {
    close(input[1]);
    input[1] = -1;
  }

  int input[2] = {-1, -1};
  int output[2] = {-1, -1};
};

TEST_F(PipeTest, WritesNoEscapeSequences) {
  TerminalConsole console(input[0], output[1], kTerm);
  EXPECT_FALSE(console.inputIsTerminal());
  EXPECT_FALSE(console.outputIsTerminal());
  testing::drawPlainLines(console);
  console.flush();
  EXPECT_EQ(drain(output[0]), testing::plainLinesDrawn("\n"));
}

TEST_F(PipeTest, ReadsLinesAndKeysFromLines) {
  TerminalConsole console(input[0], output[1], kTerm);
  writeAll(input[1], testing::kLinesAndKeys);
  closeInput();
  testing::readLinesAndKeys(console);
  console.flush();
  EXPECT_EQ(drain(output[0]), testing::linesAndKeysShown("\n"));
}

TEST_F(PipeTest, ClosedOutputIsAConsoleFailure) {
  TerminalConsole console(input[0], output[1], kTerm);
  close(output[0]);
  output[0] = -1;
  EXPECT_EQ(codeOf([&] {
              console.print("lost");
              console.flush();
            }),
            62);
}

TEST_F(PipeTest, LinesAreBytesAsTheyCameCutToTheLongestLine) {
  // Longer than the pipe holds: written while the console reads.
  const std::string lines = testing::longLines();
  std::thread writer([&] {
    writeAll(input[1], lines);
    closeInput();
  });
  TerminalConsole console(input[0], output[1], kTerm);
  testing::readLongLines(console);
  writer.join();
}

TEST_F(PipeTest, DiagnosticsGoToStandardError) {
  int error[2] = {-1, -1};
  ASSERT_EQ(pipe(error), 0);
  {
    TerminalConsole console(input[0], output[1], kTerm, error[1]);
    testing::tellDiagnosticsUntilTheOutputFails(
        console,
        {"slconvert: cannot use old/: gone (error 76)",
         "slconvert: console output: Broken pipe (error 62)"},
        "\n", [&] { return drain(error[0]); },
        [&] {
          close(output[0]);
          output[0] = -1;
        });
  }
  EXPECT_EQ(drain(error[0]), "slconvert: console output: Broken pipe (error 62)\n");
  close(error[0]);
  close(error[1]);
}

}  // namespace
}  // namespace slconvert
