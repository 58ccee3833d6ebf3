// The record files on Windows' own file system: opening, positioned reads
// and writes, the codes of real failures, file identity, other programs'
// share modes and byte-range locks, and the directory lock. Faults that need
// a file system of their own (a full disk, a full directory, a read-only
// file) are in windows_faults/.
#include "files/windows_file_system.h"

#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "base/win32_message.h"
#include "encoding/ascii_case.h"
#include "files/file_set.h"
#include "files/windows_file.h"
#include "support/existing_file_openers.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"
#include "support/under_wine.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
using testing::failureOf;
using testing::patterned;

// Another program that holds a file open: this test program started again,
// with the file's path and the access and sharing to hold it with in its
// environment. It holds the file until its standard input ends.
constexpr const wchar_t* kHoldPath = L"SLCONVERT_TEST_HOLD_PATH";
// Access and share mode travel as decimal text, written with std::to_wstring and parsed with
// std::stoul. GENERIC_READ, for example, travels as 2147483648.
constexpr const wchar_t* kHoldAccess = L"SLCONVERT_TEST_HOLD_ACCESS";
constexpr const wchar_t* kHoldShare = L"SLCONVERT_TEST_HOLD_SHARE";

// Returns an empty string for a variable that is not set and also for one that does not fit. For a
// value that is too long the call returns the size it needs, 1024 or more here, so that length
// must not be used to read from the buffer.
std::wstring environmentValue(const wchar_t* name) {
  wchar_t value[1024];
  const DWORD length = GetEnvironmentVariableW(name, value, 1024);
  return length == 0 || length >= 1024 ? std::wstring() : std::wstring(value, length);
}

// Run before the tests: in a program started to hold a file, holds it, says
// so on standard output, waits for the end of standard input and ends.
const bool kHeldHere = [] {
  const std::wstring path = environmentValue(kHoldPath);
  if (path.empty()) return false;
  // A directory is held as a file is.
  const HANDLE held = CreateFileW(path.c_str(), std::stoul(environmentValue(kHoldAccess)),
                                  std::stoul(environmentValue(kHoldShare)), nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  const char* answer = held == INVALID_HANDLE_VALUE ? "failed\n" : "holding\n";
  DWORD put = 0;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), answer, static_cast<DWORD>(std::strlen(answer)), &put,
            nullptr);
  char ignored[64];
  DWORD got = 0;
  while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &got, nullptr) &&
         got > 0) {
  }
  ExitProcess(0);
}();

// Starts the holder in the constructor and waits there for its answer, so holding() is settled
// before the test goes on. The destructor ends the holder and waits for it, so the file is
// normally released when the object's scope closes. After an early return holding_ stays false,
// which is why tests assert holding() first.
class HeldByAnotherProcess {
 public:
  HeldByAnotherProcess(const std::string& path, DWORD access, DWORD share) {
    // Makes both ends of each pipe inheritable, as the child can use only handles it inherits.
    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE childInput = nullptr;
    HANDLE childOutput = nullptr;
    if (!CreatePipe(&childInput, &input_, &inherited, 0)) return;
    if (!CreatePipe(&output_, &childOutput, &inherited, 0)) return;
    // The parent's two ends are taken out of inheritance again. If the child inherited the write
    // end of its own standard input, it would keep that pipe open itself and never see its end.
    SetHandleInformation(input_, HANDLE_FLAG_INHERIT, 0);
    SetHandleInformation(output_, HANDLE_FLAG_INHERIT, 0);
    wchar_t program[MAX_PATH];
    GetModuleFileNameW(nullptr, program, MAX_PATH);
    // The child gets a copy of this process's environment, because CreateProcessW is given no
    // other, so the three variables must be set before the call.
    SetEnvironmentVariableW(kHoldPath, widePath(path).c_str());
    SetEnvironmentVariableW(kHoldAccess, std::to_wstring(access).c_str());
    SetEnvironmentVariableW(kHoldShare, std::to_wstring(share).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = childInput;
    startup.hStdOutput = childOutput;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    // The quotes keep a program path with spaces in one piece. CreateProcessW may write into the
    // command line, so it is given the buffer of a string that can be changed.
    std::wstring commandLine = L"\"" + std::wstring(program) + L"\"";
    const bool started = CreateProcessW(program, commandLine.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, nullptr, &startup, &process_);
    // Only the path variable turns a program into a holder, so it is cleared at once, whether or
    // not the start succeeded. The other two may stay, as they are read only when a path is set.
    SetEnvironmentVariableW(kHoldPath, nullptr);
    // The child has its own copies by now. If the parent kept childOutput open, the read below
    // would hang when the child died without answering, instead of meeting the end of the pipe.
    CloseHandle(childInput);
    CloseHandle(childOutput);
    if (!started) return;
    std::string answer;
    char c = 0;
    DWORD got = 0;
    // Stops at the newline, at the end of the pipe or after 16 characters. "holding" has 7, so the
    // limit only cuts off output that is no valid answer.
    while (answer.size() < 16 && ReadFile(output_, &c, 1, &got, nullptr) && got == 1 && c != '\n') {
      answer += c;
    }
    holding_ = answer == "holding";
  }
  ~HeldByAnotherProcess() {
    // The order matters: closing the input is what ends the child's read loop, so waiting first
    // would use up the whole 30 seconds. The wait lets the child's file handle go before later
    // checks, such as the one for FileUse::kFree, look at the file.
    if (input_ != nullptr) CloseHandle(input_);
    if (process_.hProcess != nullptr) {
      WaitForSingleObject(process_.hProcess, 30000);
      CloseHandle(process_.hProcess);
      CloseHandle(process_.hThread);
    }
    if (output_ != nullptr) CloseHandle(output_);
  }
  // A copy would close the same handles a second time.
  HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
  HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;

  bool holding() const { return holding_; }

 private:
  HANDLE input_ = nullptr;   // the other process's standard input
  HANDLE output_ = nullptr;  // its standard output
  // Zeroed, so hProcess stays null when no process was started, and the destructor then skips the
  // wait.
  PROCESS_INFORMATION process_{};
  bool holding_ = false;
};

// A fresh directory under the temporary directory, removed with everything in
// it at the end of the test.
class WindowsFileSystemTest : public ::testing::Test {
 protected:
  // Finds a name that is not taken: create_directory returns false for a directory that exists,
  // and the counter moves on. In process 1234 the first try is slconvert-1234-0, the next
  // slconvert-1234-1. Other errors throw, which ends the loop.
  void SetUp() override {
    const std::filesystem::path temporary = std::filesystem::temp_directory_path();
    for (int n = 0;; ++n) {
      root = temporary /
             ("slconvert-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(n));
      if (std::filesystem::create_directory(root)) break;
    }
    base = root.string() + "\\";
  }
  void TearDown() override {
    // The error_code overload keeps a failed removal from throwing, so it does not turn a passed
    // test into a failed one.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }

  // A failed ASSERT_TRUE returns from this helper only; the test that called it runs on.
  void writeFile(const std::string& path, const Block& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out) << path;
  }
  // A file that cannot be opened reads as an empty block, so a comparison with expected bytes
  // fails but does not say why.
  Block readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Block(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  bool exists(const std::string& path) { return std::filesystem::exists(widePath(path)); }

  // Opens path as another program does: with the access and share mode
  // given, the file created when missing.
  HANDLE holdFile(const std::string& path, DWORD access, DWORD share) {
    // The caller owns the handle and has to close it. One left open would block later opens
    // through its share mode and keep TearDown from deleting the file.
    const HANDLE handle = CreateFileW(widePath(path).c_str(), access, share, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle, INVALID_HANDLE_VALUE) << path << ": error " << GetLastError();
    return handle;
  }

  WindowsFileSystem fs;
  std::filesystem::path root;
  std::string base;  // root as a prefix ending in '\'
};

TEST_F(WindowsFileSystemTest, PathsPartAtTheBackslash) {
  EXPECT_EQ(fs.directorySeparator(), '\\');
}

TEST_F(WindowsFileSystemTest, CreatesAMissingFileAndReadsAndWritesAtOffsets) {
  const std::unique_ptr<OpenFile> file = fs.open(base, "SLSECT.DAT", OpenMode::kCreateMissing);
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(exists(base + "SLSECT.DAT"));
  const Block second = patterned(128, 2);
  // Writing 128 bytes at offset 128 of an empty file makes it 256 bytes long, and the offsets
  // checked below count on that length.
  file->writeAt(128, second);  // the bytes skipped over read as zero
  file->flush();
  // The fill value differs from zero, so bytes that readAt failed to store cannot pass for the
  // zeros expected in the gap.
  Block buffer(200, 0xEE);
  // 200 of the 256 bytes fit the buffer: the 128 zeros of the gap and the first 72 bytes of the
  // record. Reading from 200 below leaves 256 - 200 = 56.
  EXPECT_EQ(file->readAt(0, buffer), 200u);
  EXPECT_EQ(Block(buffer.begin(), buffer.begin() + 128), Block(128, 0));
  EXPECT_EQ(Block(buffer.begin() + 128, buffer.end()), Block(second.begin(), second.begin() + 72));
  // Where the file ends, only the bytes it holds; past it, none.
  EXPECT_EQ(file->readAt(200, buffer), 56u);
  EXPECT_EQ(file->readAt(256, buffer), 0u);
  // This offset needs more than 32 bits. If its upper half were dropped it would become 0, and the
  // read would return 200 bytes instead of none.
  EXPECT_EQ(file->readAt(std::uint64_t{1} << 40, buffer), 0u);
  // Writing inside the file changes only those bytes.
  file->writeAt(130, Block{1, 2, 3});
  Block expected(256, 0);
  std::copy(second.begin(), second.end(), expected.begin() + 128);
  expected[130] = 1;
  expected[131] = 2;
  expected[132] = 3;
  // readFile opens the file a second time while the first open still exists, so this also needs
  // the converter's open to share reading.
  EXPECT_EQ(readFile(base + "SLSECT.DAT"), expected);
}

// Records count from 1, so record 2 of 126 bytes starts at offset 126. The file has 200 bytes,
// which leaves 74 bytes of data and 52 zeros to fill the record. Record 1000 would start at 999 *
// 126 = 125874, far past the end, and is all zeros.
TEST_F(WindowsFileSystemTest, RecordsPastTheEndReadAsZeroBytes) {
  const Block data = patterned(200, 7);
  writeFile(base + "SLDATA.DAT", data);
  FileSet files(fs);
  files.open(1, base, "SLDATA.DAT", 126, GameDirectory::kSource);
  Block record(126);
  // The same buffer serves both reads, so the second must overwrite the data left by the first
  // with zeros.
  files.read(1, 2, record);
  Block expected(data.begin() + 126, data.end());
  expected.resize(126, 0);
  EXPECT_EQ(record, expected);
  files.read(1, 1000, record);
  EXPECT_EQ(record, Block(126, 0));
  files.closeAll();
}

TEST_F(WindowsFileSystemTest, ExistingOnlyAndForReadingLeaveAMissingFileMissing) {
  // Runs the same checks for each way of opening an existing file. A round has to leave the
  // directory without SLDATA.DAT, because the next one starts by expecting it to be missing.
  for (const auto& [how, open] : testing::existingFileOpeners(fs)) {
    EXPECT_EQ(open(base, "SLDATA.DAT"), nullptr) << how;
    EXPECT_FALSE(exists(base + "SLDATA.DAT")) << how;
    writeFile(base + "SLDATA.DAT", Block{9, 8});
    {
      // The name is asked for in lower case and must still find the file. The inner scope closes
      // the handle before the removal below, which an open handle could prevent.
      const std::unique_ptr<OpenFile> found = open(base, "sldata.dat");
      ASSERT_NE(found, nullptr) << how;
      Block buffer(2);
      EXPECT_EQ(found->readAt(0, buffer), 2u) << how;
      EXPECT_EQ(buffer, (Block{9, 8})) << how;
    }
    std::filesystem::remove(root / "SLDATA.DAT");
    // A missing directory and an unusable name are failures still.
    EXPECT_EQ(codeOf([&] { open(base + "MISSING\\", "SLDATA.DAT"); }), 76) << how;
    EXPECT_EQ(codeOf([&] { open(base, "SL?DATA.DAT"); }), 64) << how;
    EXPECT_EQ(codeOf([&] { open("", "NUL"); }), 75) << how;  // a device is no disk file
  }
}

TEST_F(WindowsFileSystemTest, OpenedForReadingTheFileTakesNoWrite) {
  const std::string path = base + "SLDATA.DAT";
  writeFile(path, Block{1, 2, 3});
  {
    const std::unique_ptr<OpenFile> reading = fs.openForReading(base, "SLDATA.DAT");
    // Writing through a handle opened without write access is refused as access denied, which maps
    // to 75. The flush after it must not throw.
    EXPECT_EQ(codeOf([&] { reading->writeAt(0, Block{9}); }), 75);
    reading->flush();  // nothing to store
  }
  EXPECT_EQ(readFile(path), (Block{1, 2, 3}));
  // No write access is asked for: a program that shares only reading, or a
  // file marked read-only, lets the file be read.
  const HANDLE held = holdFile(path, GENERIC_READ, FILE_SHARE_READ);
  // The holder shares reading only. An open for writing therefore conflicts, while openForReading
  // gets through because both sides only read.
  EXPECT_EQ(codeOf([&] { fs.open(base, "SLDATA.DAT", OpenMode::kExistingOnly); }), 70);
  EXPECT_NE(fs.openForReading(base, "SLDATA.DAT"), nullptr);
  CloseHandle(held);
  // A share mode of 0 keeps every other open out, even one that asks for reading alone.
  const HANDLE exclusive = holdFile(path, GENERIC_READ, 0);
  EXPECT_EQ(codeOf([&] { fs.openForReading(base, "SLDATA.DAT"); }), 70);
  CloseHandle(exclusive);
  ASSERT_TRUE(SetFileAttributesW(widePath(path).c_str(), FILE_ATTRIBUTE_READONLY));
  const std::unique_ptr<OpenFile> readOnly = fs.openForReading(base, "SLDATA.DAT");
  ASSERT_NE(readOnly, nullptr);
  Block buffer(3);
  EXPECT_EQ(readOnly->readAt(0, buffer), 3u);
  // Windows normally refuses to delete a file marked read-only, so the mark is taken off again for
  // TearDown.
  SetFileAttributesW(widePath(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST_F(WindowsFileSystemTest, RealFailuresHaveTheirCodes) {
  // A real directory, so the rows beneath it can fail only because of the name they ask for.
  std::filesystem::create_directory(root / "GAME");
  struct Case {
    std::string directory;
    std::string name;
    int code;
  };
  // All rows are opened with kCreateMissing, so a file that merely does not exist cannot be the
  // cause of a failure. The row with the NUL byte gives its length of 11, since a string built
  // from the literal alone would stop after "SL".
  const Case cases[] = {
      {base + "MISSING\\", "SLDATA.DAT", 76},
      {base + "MISSING\\DEEPER\\", "SLDATA.DAT", 76},
      {base + "GA?ME\\", "SLDATA.DAT", 64},
      {base + "GA*ME\\", "SLDATA.DAT", 64},
      {base + "GAME\\", "SLDATA?.DAT", 64},
      {base + "GAME\\", "A|B", 64},
      {base + "GAME\\", "", 64},
      {base, "GAME\\SLDATA.DAT", 64},  // a name holds no separator
      {base, std::string("SL\0DATA.DAT", 11), 64},
      {base + std::string(300, 'D') + "\\", "SLDATA.DAT", 64},  // longer than MAX_PATH
      {base, "GAME", 75},                                       // a directory
      {"", "NUL", 75},                                          // devices are no disk files
      {base + "GAME\\", "NUL", 75},
  };
  for (const Case& c : cases) {
    const RunError failure =
        failureOf([&] { fs.open(c.directory, c.name, OpenMode::kCreateMissing); });
    EXPECT_EQ(failure.code(), c.code) << c.directory << c.name << ": " << failure.what();
    // The subject is the directory and name exactly as passed in, not a form Windows has made of
    // them.
    EXPECT_EQ(failure.subject(), c.directory + c.name);
    EXPECT_FALSE(failure.reason().empty()) << c.directory << c.name;
  }
  // Nothing was created on the way.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "GAME"),
                          std::filesystem::directory_iterator()),
            0);
}

TEST_F(WindowsFileSystemTest, TheSameFileUnderAnySpellingHasOneIdentity) {
  std::filesystem::create_directory(root / "Game");
  writeFile(base + "Game\\SLDATA.DAT", Block{1});
  writeFile(base + "Game\\SLUSER.DAT", Block{2});
  const FileIdentity identity =
      fs.open(base + "Game\\", "SLDATA.DAT", OpenMode::kExistingOnly)->identity();
  for (const std::string& directory : {base + "GAME\\", base + "game/", base + "Game\\.\\"}) {
    const std::unique_ptr<OpenFile> same =
        fs.open(directory, "sldata.dat", OpenMode::kExistingOnly);
    ASSERT_NE(same, nullptr) << directory;
    EXPECT_EQ(same->identity(), identity) << directory;
  }
  EXPECT_NE(fs.open(base + "Game\\", "SLUSER.DAT", OpenMode::kExistingOnly)->identity(), identity);
  // So a 2.05 file that is a 1.03 file is refused: by the identity a lookup
  // finds, before it is opened; and were it opened, by the sharing of the
  // 1.03 file, which is held for reading and shares no writing.
  FileSet files(fs);
  files.open(1, base + "GAME\\", "SLDATA.DAT", 126, GameDirectory::kSource);
  const RunError refused = failureOf([&] {
    files.noteIdentity(fs.lookUp(base + "game\\", "SLDATA.DAT").identity, GameDirectory::kTarget,
                       base + "game\\SLDATA.DAT");
  });
  EXPECT_EQ(refused.code(), 75);
  EXPECT_EQ(refused.reason(), "is a file of the 1.03 game");
  EXPECT_EQ(
      codeOf([&] { files.open(8, base + "game\\", "SLDATA.DAT", 1426, GameDirectory::kTarget); }),
      70);
  files.closeAll();
}

TEST_F(WindowsFileSystemTest, AFileHeldWithoutWriteSharingIsASharingConflict) {
  struct Case {
    DWORD access;
    DWORD share;
    int code;
  };
  // Windows checks both directions: the access asked for against the holder's share mode, and the
  // holder's access against the share mode of the new open. The last row therefore succeeds only
  // if the converter's own open shares both reading and writing.
  const Case cases[] = {
      {GENERIC_READ, 0, 70},
      {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, 70},
      {GENERIC_READ, FILE_SHARE_READ, 70},  // the converter asks for write access
      {GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, 0},
  };
  for (const Case& c : cases) {
    const std::string path = base + "SLUSER.DAT";
    // The first round creates SLUSER.DAT through OPEN_ALWAYS. Each round closes its handle before
    // the next, as two holders would otherwise conflict with each other.
    const HANDLE held = holdFile(path, c.access, c.share);
    EXPECT_EQ(codeOf([&] { fs.open(base, "SLUSER.DAT", OpenMode::kCreateMissing); }), c.code)
        << "access " << c.access << " share " << c.share;
    CloseHandle(held);
  }
}

TEST_F(WindowsFileSystemTest, BytesAnotherHandleHasLockedAreASharingConflict) {
  const std::unique_ptr<OpenFile> file = fs.open(base, "SLUSER.DAT", OpenMode::kCreateMissing);
  // Gives the file 1426 bytes, so the reads and writes below all fall inside it and a short read
  // cannot confuse the result.
  file->writeAt(0, patterned(1426, 1));
  const HANDLE locker = holdFile(base + "SLUSER.DAT", GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE);
  // A zeroed OVERLAPPED puts the start at offset 0, so the call locks bytes 0 to 99. The 50 bytes
  // at offset 10 lie inside that range, the 50 at offset 200 outside.
  OVERLAPPED range{};
  ASSERT_TRUE(
      LockFileEx(locker, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 100, 0, &range));
  Block buffer(50);
  // Wine keeps byte-range locks from other lockers only, not from reads and
  // writes: there the locked bytes are read and written.
  for (const int code :
       {codeOf([&] { file->readAt(10, buffer); }), codeOf([&] { file->writeAt(10, buffer); })}) {
    if (testing::underWine()) {
      EXPECT_TRUE(code == 70 || code == 0) << code;
    } else {
      EXPECT_EQ(code, 70);
    }
  }
  EXPECT_EQ(codeOf([&] { file->writeAt(200, buffer); }), 0);  // outside the locked bytes
  // An unlock must name exactly the range that was locked. The same read at offset 10 then
  // succeeds, which shows that the lock alone had caused the conflict.
  UnlockFileEx(locker, 0, 100, 0, &range);
  EXPECT_EQ(codeOf([&] { file->readAt(10, buffer); }), 0);
  CloseHandle(locker);
}

TEST_F(WindowsFileSystemTest, OneHolderOfADirectorysLockAtATime) {
  std::filesystem::create_directory(root / "NEW");
  const std::string directory = base + "NEW\\";
  {
    // The lock lives until the end of this block. The second attempt spells the directory in lower
    // case, so the refusal has to come from the directory itself and not from a comparison of path
    // strings.
    const std::unique_ptr<DirectoryLock> lock = fs.lockDirectory(directory);
    const RunError refused = failureOf([&] { fs.lockDirectory(base + "new\\"); });
    EXPECT_EQ(refused.code(), 70);
    EXPECT_EQ(refused.reason(), kDirectoryLockedReason);
    // The holder still creates, writes and reads its files there, and other
    // programs may list the directory.
    const std::unique_ptr<OpenFile> file =
        fs.open(directory, "SLUSER.DAT", OpenMode::kCreateMissing);
    file->writeAt(0, Block{1, 2, 3});
    file->flush();
    EXPECT_EQ(readFile(directory + "SLUSER.DAT"), (Block{1, 2, 3}));
    // The one entry is SLUSER.DAT, so holding the lock puts no file of its own into the directory.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(root / "NEW"),
                            std::filesystem::directory_iterator()),
              1);
  }
  // Given up with the lock object.
  EXPECT_NE(fs.lockDirectory(directory), nullptr);
  writeFile(base + "FILE", Block{1});
  EXPECT_EQ(codeOf([&] { fs.lockDirectory(base + "MISSING\\"); }), 76);
  // A file's name with a separator behind it is no usable name; without one
  // it names no directory.
  EXPECT_EQ(codeOf([&] { fs.lockDirectory(base + "FILE\\"); }), 64);
  EXPECT_EQ(codeOf([&] { fs.lockDirectory(base + "FILE"); }), 76);
}

TEST_F(WindowsFileSystemTest, AFileAnotherProgramWritesIsInUseWhenOpenedForReading) {
  const std::string path = base + "SLDATA.DAT";
  writeFile(path, Block{1, 2, 3});
  {
    // This writer shares both reading and writing, so its share mode stops nobody. The refusal
    // comes from openForReading itself, which does not accept another program's write access.
    const HeldByAnotherProcess writer(path, GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(writer.holding());
    const RunError refused = failureOf([&] { fs.openForReading(base, "sldata.dat"); });
    EXPECT_EQ(refused.code(), errorcode::kSharingConflict);
    EXPECT_EQ(refused.reason(), kInUseReason);
    EXPECT_EQ(fs.fileUse(base, "SLDATA.DAT"), FileUse::kInUse);
    // An open that shares writing itself is let be.
    EXPECT_NE(fs.open(base, "SLDATA.DAT", OpenMode::kExistingOnly), nullptr);
  }
  {
    // A program that only reads lets the file be read, but holds it open.
    const HeldByAnotherProcess reader(path, GENERIC_READ, FILE_SHARE_READ);
    // Checked before the calls below, since without a holder fileUse would say kFree for a reason
    // unrelated to the code under test.
    ASSERT_TRUE(reader.holding());
    EXPECT_NE(fs.openForReading(base, "SLDATA.DAT"), nullptr);
    EXPECT_EQ(fs.fileUse(base, "SLDATA.DAT"), FileUse::kInUse);
  }
  // Both helper processes have been waited for by now, so no handle of theirs should be left to
  // make the file look used.
  EXPECT_EQ(fs.fileUse(base, "SLDATA.DAT"), FileUse::kFree);
  EXPECT_EQ(fs.fileUse(base, "SLUSER.DAT"), FileUse::kFree);  // missing
  // This program's own open counts too.
  const std::unique_ptr<OpenFile> own = fs.openForReading(base, "SLDATA.DAT");
  EXPECT_EQ(fs.fileUse(base, "SLDATA.DAT"), FileUse::kInUse);
}

TEST_F(WindowsFileSystemTest, AMissingDirectoryIsAPathNotFound) {
  const std::string missing = base + "MISSING\\";
  writeFile(base + "SLUSER.DAT", Block{1});
  const std::vector<std::pair<std::string, std::function<void()>>> calls = {
      {"lock", [&] { fs.lockDirectory(missing); }},
      {"lock, deeper", [&] { fs.lockDirectory(missing + "DEEPER\\"); }},
      {"create", [&] { fs.open(missing, "SLUSER.DAT", OpenMode::kCreateMissing); }},
      {"open", [&] { fs.open(missing, "SLUSER.DAT", OpenMode::kExistingOnly); }},
      {"read", [&] { fs.openForReading(missing, "SLUSER.DAT"); }},
      {"in use", [&] { fs.fileUse(missing, "SLUSER.DAT"); }},
      {"look up", [&] { fs.lookUp(missing, "SLUSER.DAT"); }},
      {"folder", [&] { fs.openFolder(missing); }},
      {"writable", [&] { fs.checkWritable(missing, "SLUSER.DAT"); }},
      {"writable folder", [&] { fs.checkWritable(missing, ""); }},
      {"identity", [&] { fs.directoryIdentity(missing); }},
      {"output", [&] { fs.openOutput(missing, "REPORT.TSV", [](const OutputPlace&) {}); }},
  };
  for (const auto& [what, call] : calls) {
    const RunError failure = failureOf(call);
    EXPECT_EQ(failure.code(), errorcode::kPathNotFound) << what;
    EXPECT_EQ(failure.reason(), win32Message(ERROR_PATH_NOT_FOUND)) << what;
  }
  EXPECT_EQ(readFile(base + "SLUSER.DAT"), Block{1});
}

TEST_F(WindowsFileSystemTest, TellsAndSetsTheLengthOfAnOpenFile) {
  writeFile(base + "SLUSER.DAT", Block{1, 2, 3, 4, 5});
  std::unique_ptr<OpenFile> file = fs.open(base, "SLUSER.DAT", OpenMode::kExistingOnly);
  EXPECT_EQ(file->size(), 5u);
  // Shortens the file to two bytes and then lengthens it to four. The old bytes 3 and 4 must not
  // come back: the regained part reads as zeros.
  file->setSize(2);
  EXPECT_EQ(readFile(base + "SLUSER.DAT"), (Block{1, 2}));
  file->setSize(4);
  EXPECT_EQ(readFile(base + "SLUSER.DAT"), (Block{1, 2, 0, 0}));
  EXPECT_EQ(file->size(), 4u);
  file.reset();  // an open for writing keeps an open that shares only reading out
  const std::unique_ptr<OpenFile> reading = fs.openForReading(base, "SLUSER.DAT");
  // A handle opened for reading may not change the length, and the size after the refused call is
  // still 4.
  EXPECT_EQ(codeOf([&] { reading->setSize(0); }), 75);
  EXPECT_EQ(reading->size(), 4u);
}

TEST_F(WindowsFileSystemTest, DirectoryIdentity) {
  std::filesystem::create_directory(root / "Game");
  std::filesystem::create_directory(root / "Other");
  const FileIdentity identity = fs.directoryIdentity(base + "Game\\");
  for (const std::string& spelling : {base + "GAME\\", base + "game", base + "Other\\..\\Game\\"}) {
    EXPECT_EQ(fs.directoryIdentity(spelling), identity) << spelling;
  }
  EXPECT_NE(fs.directoryIdentity(base + "Other\\"), identity);
  writeFile(base + "FILE.DAT", Block{1});
  EXPECT_EQ(codeOf([&] { fs.directoryIdentity(base + "FILE.DAT"); }), 76);
}

// A folder's entries, each of a kind, and what status says of them.
TEST_F(WindowsFileSystemTest, AFoldersStatusTellsEachEntry) {
  writeFile(base + "SLUSER.DAT", patterned(300, 1));
  std::filesystem::create_directory(root / "Backup");
  const std::unique_ptr<Folder> folder = fs.openFolder(root.string());  // without the separator
  EXPECT_EQ(folder->prefix(), base);
  struct Case {
    std::string name;
    EntryType type;
    std::uint64_t size;
  };
  const Case cases[] = {
      {"SLUSER.DAT", EntryType::kFile, 300},
      {"sluser.dat", EntryType::kFile, 300},  // Windows finds names without regard to case
      {"Backup", EntryType::kDirectory, 0},
      {"SLSHIP.DAT", EntryType::kMissing, 0},
  };
  for (const Case& c : cases) {
    const EntryStatus status = folder->status(c.name);
    EXPECT_EQ(status.type, c.type) << c.name;
    EXPECT_EQ(status.size, c.size) << c.name;
    if (c.type == EntryType::kMissing) continue;
    EXPECT_EQ(status.identity, fs.lookUp(base, c.name).identity) << c.name;
    EXPECT_TRUE(status.ours) << c.name;
  }
  EXPECT_EQ(folder->status("SLUSER.DAT").stamp,
            folder->openFile("SLUSER.DAT", FileAccess::kRead)->stamp());
  EXPECT_EQ(folder->self().type, EntryType::kDirectory);
  EXPECT_EQ(folder->self().identity, fs.directoryIdentity(base));
  EXPECT_EQ(folder->list(), (std::vector<std::string>{"Backup", "SLUSER.DAT"}));
  EXPECT_TRUE(folder->openFolder("backup")->list().empty());
  // Where the folder lies, as a path of its drive, not in the "\\?\" form.
  const std::string resolved = folder->resolvedPath();
  EXPECT_EQ(resolved.substr(1, 2), ":\\") << resolved;
  EXPECT_TRUE(
      equalIgnoringCase(resolved.substr(resolved.rfind('\\') + 1), root.filename().string()))
      << resolved;
  // A name is one entry: no separator, no pattern, no stream of a file.
  for (const std::string name : {"", ".", "..", "A\\B", "A/B", "A?B", "SL*.DAT", "SLUSER.DAT:X"}) {
    EXPECT_EQ(codeOf([&] { folder->status(name); }), 64) << name;
    EXPECT_EQ(codeOf([&] { folder->createFile(name, 0666); }), 64) << name;
  }
  EXPECT_EQ(codeOf([&] { fs.openFolder(base + "SLUSER.DAT"); }), 76);
}

TEST_F(WindowsFileSystemTest, AFolderMakesOpensRenamesAndRemovesItsEntries) {
  const std::unique_ptr<Folder> folder = fs.openFolder(base);
  std::unique_ptr<Folder> backup = folder->makeFolder("Backup", 0777);
  ASSERT_NE(backup, nullptr);
  EXPECT_EQ(backup->prefix(), base + "Backup\\");
  EXPECT_EQ(backup->self().identity, fs.directoryIdentity(base + "Backup"));
  EXPECT_EQ(folder->makeFolder("BACKUP", 0777), nullptr);  // the same name to Windows
  {
    const std::unique_ptr<FolderFile> made = backup->createFile("SLUSER.DAT", 0600);
    made->writeAt(0, Block{1, 2, 3});
    made->flush();
    EXPECT_EQ(made->identity(), fs.lookUp(base + "Backup\\", "SLUSER.DAT").identity);
  }
  EXPECT_EQ(readFile(base + "Backup\\SLUSER.DAT"), (Block{1, 2, 3}));
  EXPECT_EQ(codeOf([&] { backup->createFile("sluser.dat", 0600); }), 75);  // nothing reused
  EXPECT_EQ(folder->openFile("SLCFIG.DAT", FileAccess::kRead), nullptr);
  EXPECT_EQ(folder->openFolder("Other"), nullptr);
  EXPECT_EQ(failureOf([&] { folder->openFile("Backup", FileAccess::kRead); }).reason(),
            "not a regular file");
  EXPECT_EQ(failureOf([&] { backup->openFolder("SLUSER.DAT"); }).reason(), "not a directory");
  {
    const std::unique_ptr<FolderFile> reading = backup->openFile("SLUSER.DAT", FileAccess::kRead);
    EXPECT_EQ(codeOf([&] { reading->writeAt(0, Block{9}); }), 75);
    EXPECT_EQ(reading->size(), 3u);
  }

  // Out of the folder over another file, and in again under another name.
  writeFile(base + "SLUSER.DAT", Block{9});
  backup->rename("SLUSER.DAT", *folder, "sluser.dat");
  EXPECT_EQ(readFile(base + "SLUSER.DAT"), (Block{1, 2, 3}));
  EXPECT_TRUE(backup->list().empty());
  folder->rename("SLUSER.DAT", *backup, "KEPT.DAT");
  EXPECT_EQ(backup->list(), std::vector<std::string>{"KEPT.DAT"});
  EXPECT_EQ(codeOf([&] { folder->rename("SLUSER.DAT", *backup, "X.DAT"); }), 76);  // gone
  EXPECT_EQ(codeOf([&] { folder->rename("Backup", *folder, "Other"); }), 75);
  writeFile(base + "B.DAT", Block{2});
  EXPECT_EQ(codeOf([&] { folder->rename("B.DAT", *folder, "BACKUP"); }), 75);
  EXPECT_EQ(readFile(base + "B.DAT"), Block{2});

  // Removed: a file, not a directory; a directory once empty, not a file.
  EXPECT_EQ(codeOf([&] { folder->removeFile("Backup"); }), 75);
  EXPECT_EQ(codeOf([&] { folder->removeFolder("B.DAT"); }), 75);
  EXPECT_EQ(codeOf([&] { folder->removeFolder("Backup"); }), 75);  // not empty
  EXPECT_TRUE(exists(base + "Backup\\KEPT.DAT"));
  EXPECT_TRUE(backup->removeFile("kept.dat"));
  EXPECT_FALSE(backup->removeFile("KEPT.DAT"));
  EXPECT_TRUE(folder->removeFile("B.DAT"));
  backup->sync();
  folder->sync();
  // The folder goes though it is still open here, as the undo holds it:
  // at once, or once the last open of it is closed.
  EXPECT_TRUE(folder->removeFolder("Backup"));
  backup.reset();
  EXPECT_EQ(folder->status("Backup").type, EntryType::kMissing);
  EXPECT_FALSE(folder->removeFolder("Backup"));
  EXPECT_TRUE(folder->list().empty());
}

TEST_F(WindowsFileSystemTest, AFolderIsWorkedInByItsHandleWhereverItGoes) {
  std::filesystem::create_directory(root / "NEW");
  const std::unique_ptr<Folder> folder = fs.openFolder(base + "NEW\\");
  // Renamed meanwhile by another program (which its sharing lets be), and
  // something else put in its place: the folder is the one opened.
  ASSERT_TRUE(MoveFileExW(widePath(base + "NEW").c_str(), widePath(base + "MOVED").c_str(), 0))
      << GetLastError();
  std::filesystem::create_directory(root / "NEW");
  // Wine finds an entry of a handle's directory by the name the directory
  // had when it was opened: once renamed, its entries cannot be opened by
  // the handle, and nothing is made in the directory now of that name.
  const int code = codeOf([&] { folder->createFile("SLUSER.DAT", 0666)->writeAt(0, Block{7}); });
  EXPECT_FALSE(exists(base + "NEW\\SLUSER.DAT"));
  if (testing::underWine() && code != 0) {
    GTEST_SKIP() << "Wine works in a handle's directory by its name: " << code;
  }
  EXPECT_EQ(code, 0);
  EXPECT_EQ(readFile(base + "MOVED\\SLUSER.DAT"), Block{7});
  EXPECT_TRUE(equalIgnoringCase(folder->resolvedPath().substr(folder->resolvedPath().size() - 6),
                                "\\MOVED"))
      << folder->resolvedPath();
  EXPECT_EQ(folder->self().identity, fs.directoryIdentity(base + "MOVED"));
  // Its prefix still names it as it was opened.
  EXPECT_EQ(failureOf([&] { folder->createFile("SLUSER.DAT", 0666); }).subject(),
            base + "NEW\\SLUSER.DAT");
}

TEST_F(WindowsFileSystemTest, AFoldersEntriesMayLieBeyondMaxPath) {
  // A directory of MAX_PATH less 30 characters, whose backup's files lie
  // beyond MAX_PATH: the folders are worked in by their handles.
  const std::string directory = base + std::string(MAX_PATH - 30 - base.size(), 'N');
  ASSERT_TRUE(CreateDirectoryW(widePath(directory).c_str(), nullptr)) << GetLastError();
  const std::unique_ptr<Folder> folder = fs.openFolder(directory);
  std::unique_ptr<Folder> backup = folder->makeFolder("slconvert-backup-20270104-210000", 0777);
  ASSERT_NE(backup, nullptr);
  const std::string name = "MANIFEST.NEW";
  ASSERT_GE(backup->prefix().size() + name.size(), std::size_t{MAX_PATH});
  {
    const std::unique_ptr<FolderFile> record = backup->createFile(name, 0666);
    record->writeAt(0, patterned(40, 3));
    record->flush();
  }
  backup->rename(name, *backup, "MANIFEST.TXT");
  EXPECT_EQ(backup->list(), std::vector<std::string>{"MANIFEST.TXT"});
  EXPECT_EQ(backup->status("MANIFEST.TXT").size, 40u);
  Block bytes(40);
  EXPECT_EQ(backup->openFile("MANIFEST.TXT", FileAccess::kRead)->readAt(0, bytes), 40u);
  EXPECT_EQ(bytes, patterned(40, 3));
  EXPECT_GE(backup->resolvedPath().size(), std::size_t{MAX_PATH - 30});
  backup->checkWritable("MANIFEST.TXT");
  backup->checkRemovable("MANIFEST.TXT");
  EXPECT_TRUE(backup->removeFile("MANIFEST.TXT"));
  EXPECT_TRUE(folder->removeFolder("slconvert-backup-20270104-210000"));
  backup.reset();
  EXPECT_TRUE(folder->list().empty());
}

TEST_F(WindowsFileSystemTest, AStampRoundTrips) {
  const std::unique_ptr<Folder> folder = fs.openFolder(base);
  // Times after and before 1970, to the 100 ns a FILETIME holds.
  const FileStamp stamps[] = {
      {0444, 1'700'000'000'123'456'700},
      {0666, 946'684'800'000'000'000},
      {0444, -86'400'000'000'000},
      {0666, 0},
  };
  for (const FileStamp& stamp : stamps) {
    {
      const std::unique_ptr<FolderFile> file = folder->createFile("SLUSER.DAT", 0600);
      file->writeAt(0, Block{1, 2});
      file->setStamp(stamp);
      file->flush();  // a flush after writing changes no time
      EXPECT_EQ(file->stamp(), stamp) << stamp.modified;
    }
    EXPECT_EQ(folder->status("SLUSER.DAT").stamp, stamp) << stamp.modified;
    const DWORD attributes = GetFileAttributesW(widePath(base + "SLUSER.DAT").c_str());
    EXPECT_EQ((attributes & FILE_ATTRIBUTE_READONLY) != 0, stamp.mode == 0444) << attributes;
    EXPECT_EQ(fs.openForReading(base, "SLUSER.DAT") != nullptr, true);
    // A read-only copy is removed all the same, as on a system of
    // permission bits.
    EXPECT_TRUE(folder->removeFile("SLUSER.DAT")) << stamp.mode;
  }
  // A file made with a mode that gives no one write access is read-only.
  folder->createFile("SLSHIP.DAT", 0444).reset();
  EXPECT_EQ(folder->status("SLSHIP.DAT").stamp.mode, 0444u);
  EXPECT_EQ(failureOf([&] { fs.checkWritable(base, "SLSHIP.DAT"); }).reason(),
            kReadOnlyAttributeReason);
}

TEST(FileTimes, AreNanosecondsSince1970) {
  const auto fileTime = [](std::uint64_t ticks) {
    FILETIME time;
    time.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    time.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return time;
  };
  const auto ticksOf = [](const FILETIME& time) {
    return (std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime;
  };
  struct Case {
    std::uint64_t ticks;  // of 100 ns since 1601-01-01
    std::int64_t nanoseconds;
  };
  constexpr std::uint64_t k1970 = 116'444'736'000'000'000;
  const Case cases[] = {
      {k1970, 0},
      {k1970 + 1, 100},
      {k1970 - 1, -100},
      {k1970 + 17'000'000'001'234'567, 1'700'000'000'123'456'700},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(nanosecondsOf(fileTime(c.ticks)), c.nanoseconds) << c.ticks;
    EXPECT_EQ(ticksOf(fileTimeOf(c.nanoseconds)), c.ticks) << c.nanoseconds;
  }
  // Rounded down to the 100 ns, before 1970 too; held at the bounds.
  EXPECT_EQ(ticksOf(fileTimeOf(199)), k1970 + 1);
  EXPECT_EQ(ticksOf(fileTimeOf(-1)), k1970 - 1);
  EXPECT_EQ(nanosecondsOf(fileTime(0)), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(nanosecondsOf(fileTime(~std::uint64_t{0})), std::numeric_limits<std::int64_t>::max());
}

TEST_F(WindowsFileSystemTest, AnEntryHeldWithoutDeleteSharingIsNotRemovable) {
  std::filesystem::create_directory(root / "Backup");
  writeFile(base + "Backup\\MANIFEST.TXT", Block{1});
  const std::unique_ptr<Folder> folder = fs.openFolder(base);
  const std::unique_ptr<Folder> backup = folder->openFolder("Backup");
  // This program's own folders share deletion: they hold nothing back.
  folder->checkRemovable("Backup");
  backup->checkRemovable("");
  backup->checkRemovable("MANIFEST.TXT");
  backup->checkRemovable("SLUSER.DAT");  // missing
  {
    // A program that reads the record, sharing all but deletion: the record
    // can be read, but neither removed nor renamed.
    const HeldByAnotherProcess reader(base + "Backup\\MANIFEST.TXT", GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(reader.holding());
    const RunError held = failureOf([&] { backup->checkRemovable("MANIFEST.TXT"); });
    EXPECT_EQ(held.code(), errorcode::kSharingConflict);
    EXPECT_EQ(held.reason(), kInUseReason);
    EXPECT_EQ(held.subject(), base + "Backup\\MANIFEST.TXT");
    EXPECT_NE(backup->openFile("MANIFEST.TXT", FileAccess::kRead), nullptr);
    EXPECT_EQ(codeOf([&] { backup->removeFile("MANIFEST.TXT"); }), 70);
    EXPECT_EQ(codeOf([&] { backup->rename("MANIFEST.TXT", *backup, "X"); }), 70);
    EXPECT_EQ(backup->fileUse("MANIFEST.TXT"), FileUse::kInUse);
  }
  {
    // One that shares deletion holds nothing back.
    const HANDLE sharing = holdFile(base + "Backup\\MANIFEST.TXT", GENERIC_READ, kShareAll);
    backup->checkRemovable("MANIFEST.TXT");
    CloseHandle(sharing);
  }
  {
    // The folder itself, held by another program (a Command Prompt in it
    // holds it so).
    const HeldByAnotherProcess inIt(base + "Backup", FILE_TRAVERSE | SYNCHRONIZE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(inIt.holding());
    const RunError held = failureOf([&] { folder->checkRemovable("Backup"); });
    EXPECT_EQ(held.code(), errorcode::kSharingConflict);
    EXPECT_EQ(held.subject(), base + "Backup");
    EXPECT_EQ(failureOf([&] { backup->checkRemovable(""); }).subject(), base + "Backup\\");
    // Its entries are worked in all the same.
    backup->checkRemovable("MANIFEST.TXT");
    EXPECT_TRUE(backup->removeFile("MANIFEST.TXT"));
    EXPECT_EQ(codeOf([&] { folder->removeFolder("Backup"); }), 70);
  }
  folder->checkRemovable("Backup");
  EXPECT_EQ(backup->fileUse("MANIFEST.TXT"), FileUse::kFree);  // gone
  EXPECT_TRUE(folder->removeFolder("Backup"));
}

TEST_F(WindowsFileSystemTest, AReadOnlyFileIsNotWritable) {
  writeFile(base + "SLSHIP.DAT", Block{1});
  writeFile(base + "SLUSER.DAT", Block{2});
  ASSERT_TRUE(SetFileAttributesW(widePath(base + "SLSHIP.DAT").c_str(), FILE_ATTRIBUTE_READONLY));
  const std::unique_ptr<Folder> folder = fs.openFolder(base);
  const std::vector<std::pair<std::string, std::function<void()>>> checks = {
      {"folder", [&] { folder->checkWritable("SLSHIP.DAT"); }},
      {"file system", [&] { fs.checkWritable(base, "slship.dat"); }},
  };
  for (const auto& [how, check] : checks) {
    const RunError refused = failureOf(check);
    EXPECT_EQ(refused.code(), errorcode::kFileFailure) << how;
    EXPECT_EQ(refused.reason(), kReadOnlyAttributeReason) << how;
    EXPECT_TRUE(equalIgnoringCase(refused.subject(), base + "SLSHIP.DAT")) << how;
  }
  // A file that may be written, a missing one, and the folders pass; so
  // does a file another program holds without sharing writes, which is a
  // question of its use, not of its rights.
  const HANDLE held = holdFile(base + "SLUSER.DAT", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ);
  for (const std::string name : {"SLUSER.DAT", "SLSECT.DAT"}) {
    EXPECT_EQ(codeOf([&] { folder->checkWritable(name); }), 0) << name;
    EXPECT_EQ(codeOf([&] { fs.checkWritable(base, name); }), 0) << name;
  }
  CloseHandle(held);
  EXPECT_EQ(codeOf([&] { folder->checkWritable(""); }), 0);
  EXPECT_EQ(codeOf([&] { fs.checkWritable(base, ""); }), 0);
  // Nothing was changed by looking.
  EXPECT_EQ(readFile(base + "SLSHIP.DAT"), Block{1});
  EXPECT_NE(GetFileAttributesW(widePath(base + "SLSHIP.DAT").c_str()) & FILE_ATTRIBUTE_READONLY,
            0u);
  SetFileAttributesW(widePath(base + "SLSHIP.DAT").c_str(), FILE_ATTRIBUTE_NORMAL);
}

// Makes link a link to target of the kind given: a symbolic link to a file
// or a directory, or a junction (a directory's reparse point, made with
// FSCTL_SET_REPARSE_POINT); false where none can be made (Wine makes none,
// and says it made a symbolic link).
enum class LinkKind { kFileLink, kFolderLink, kJunction };

bool makeLink(LinkKind kind, const std::string& link, const std::string& target) {
  const std::wstring wideLink = widePath(link);
  if (kind != LinkKind::kJunction) {
    const DWORD flags = SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE |
                        (kind == LinkKind::kFolderLink ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
    if (!CreateSymbolicLinkW(wideLink.c_str(), widePath(target).c_str(), flags)) return false;
  } else {
    if (!CreateDirectoryW(wideLink.c_str(), nullptr)) return false;
    const HANDLE handle =
        CreateFileW(wideLink.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    // REPARSE_DATA_BUFFER of a mount point: the tag, the length of what
    // follows, a reserved word, the offsets and lengths of the substitute
    // and the print name, the names each ended by a null.
    const std::wstring substitute = L"\\??\\" + widePath(target);
    const std::wstring print = widePath(target);
    Block data(16, 0);
    const auto put16 = [&](std::size_t at, std::size_t value) {
      data[at] = static_cast<std::uint8_t>(value);
      data[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    for (const wchar_t unit : substitute + L'\0' + print + L'\0') {
      data.push_back(static_cast<std::uint8_t>(unit));
      data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    const std::uint32_t tag = IO_REPARSE_TAG_MOUNT_POINT;
    for (int i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(tag >> (8 * i));
    put16(4, data.size() - 8);
    put16(8, 0);
    put16(10, substitute.size() * 2);
    put16(12, (substitute.size() + 1) * 2);
    put16(14, print.size() * 2);
    DWORD got = 0;
    const bool made = DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, data.data(),
                                      static_cast<DWORD>(data.size()), nullptr, 0, &got, nullptr);
    CloseHandle(handle);
    if (!made) return false;
  }
  const DWORD attributes = GetFileAttributesW(wideLink.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// Links of each kind in a folder, where they can be made: none is followed.
TEST_F(WindowsFileSystemTest, NoLinkInAFolderIsFollowed) {
  std::filesystem::create_directory(root / "Elsewhere");
  writeFile(base + "Elsewhere\\SLUSER.DAT", Block{5, 5});
  std::filesystem::create_directory(root / "NEW");
  const std::string elsewhere = base + "Elsewhere";
  struct Case {
    const char* name;
    LinkKind kind;
    std::string target;
  };
  const Case cases[] = {
      {"FILE.LNK", LinkKind::kFileLink, elsewhere + "\\SLUSER.DAT"},
      {"NOWHERE.LNK", LinkKind::kFileLink, elsewhere + "\\SLSHIP.DAT"},
      {"FOLDER.LNK", LinkKind::kFolderLink, elsewhere},
      {"JUNCTION", LinkKind::kJunction, elsewhere},
  };
  const std::unique_ptr<Folder> folder = fs.openFolder(base + "NEW\\");
  const FileIdentity target = fs.lookUp(elsewhere + "\\", "SLUSER.DAT").identity;
  int made = 0;
  for (const Case& c : cases) {
    if (!makeLink(c.kind, base + "NEW\\" + c.name, c.target)) continue;
    ++made;
    EXPECT_EQ(folder->status(c.name).type, EntryType::kLink) << c.name;
    EXPECT_EQ(failureOf([&] { folder->openFile(c.name, FileAccess::kRead); }).reason(),
              "is a symbolic link")
        << c.name;
    EXPECT_EQ(failureOf([&] { folder->openFolder(c.name); }).reason(), "is a symbolic link")
        << c.name;
    EXPECT_EQ(codeOf([&] { folder->createFile(c.name, 0666); }), 75) << c.name;
    EXPECT_EQ(codeOf([&] { folder->removeFolder(c.name); }), 75) << c.name;
    EXPECT_EQ(folder->fileUse(c.name), FileUse::kFree) << c.name;
    // Only a link to the very file is opened through.
    const std::unique_ptr<FolderFile> linked =
        folder->openLinked(c.name, target, FileAccess::kRead);
    EXPECT_EQ(linked != nullptr, std::string(c.name) == "FILE.LNK") << c.name;
    EXPECT_EQ(folder->openLinked(c.name, FileIdentity{1, 2}, FileAccess::kRead), nullptr);
    // Removed itself, never what it leads to.
    EXPECT_TRUE(folder->removeFile(c.name)) << c.name;
    EXPECT_EQ(folder->status(c.name).type, EntryType::kMissing) << c.name;
  }
  if (made == 0) {
    ASSERT_TRUE(testing::underWine()) << "no link could be made here";
    GTEST_SKIP() << "Wine makes no symbolic link and no junction";
  }
  EXPECT_EQ(readFile(elsewhere + "\\SLUSER.DAT"), (Block{5, 5}));
  EXPECT_FALSE(exists(elsewhere + "\\SLSHIP.DAT"));
  EXPECT_TRUE(folder->list().empty());
}

// The process's current directory set to a directory while it lives, then
// set back.
class CurrentDirectory {
 public:
  explicit CurrentDirectory(const std::filesystem::path& directory) {
    wchar_t before[MAX_PATH];
    const DWORD length = GetCurrentDirectoryW(MAX_PATH, before);
    before_.assign(before, length < MAX_PATH ? length : 0);
    EXPECT_TRUE(SetCurrentDirectoryW(directory.c_str())) << directory << ": " << GetLastError();
  }
  ~CurrentDirectory() { SetCurrentDirectoryW(before_.c_str()); }
  CurrentDirectory(const CurrentDirectory&) = delete;
  CurrentDirectory& operator=(const CurrentDirectory&) = delete;

 private:
  std::wstring before_;
};

TEST_F(WindowsFileSystemTest, ADriveAloneIsItsCurrentDirectory) {
  // The current directory in a folder of its drive: the drive's letter and
  // a colon name that folder, in either case, without a separator at its
  // end, so that the prefix made of it leads there and not to the root.
  std::filesystem::create_directory(root / "NEW");
  writeFile(base + "NEW\\SLDATA.DAT", Block{1});
  const std::string drive = base.substr(0, 2);
  ASSERT_EQ(drive[1], ':') << base;
  {
    const CurrentDirectory inNew(root / "NEW");
    for (const std::string& given :
         {drive, std::string{static_cast<char>(std::tolower(drive[0])), ':'}}) {
      const std::string directory = fs.resolveBareDrive(given);
      EXPECT_TRUE(equalIgnoringCase(directory, base + "NEW")) << given << ": " << directory;
      EXPECT_EQ(fs.lookUp(directory + "\\", "SLDATA.DAT").kind, EntryKind::kExists) << directory;
    }
    // Anything else is a directory as given: a root, a path relative to the
    // drive's current directory, a name.
    for (const std::string& given :
         {drive + "\\", drive + "NEW", drive + ".", std::string("NEW"), std::string(""),
          std::string("1:"), std::string("::"), drive + ":"}) {
      EXPECT_EQ(fs.resolveBareDrive(given), given);
    }
  }
  // At the drive's root, the root, with its separator.
  const CurrentDirectory atRoot(drive + "\\");
  EXPECT_EQ(fs.resolveBareDrive(drive), drive + "\\");
}

TEST_F(WindowsFileSystemTest, LookUpTellsMissingAndExistingEntries) {
  writeFile(base + "Sldata.dat", Block{1});
  std::filesystem::create_directory(root / "Sub");
  const FoundEntry missing = fs.lookUp(base, "SLUSER.DAT");
  EXPECT_EQ(missing.kind, EntryKind::kMissing);
  EXPECT_EQ(missing.name, "SLUSER.DAT");
  const FoundEntry data = fs.lookUp(base, "SLDATA.DAT");
  EXPECT_EQ(data.kind, EntryKind::kExists);
  EXPECT_EQ(data.name, "Sldata.dat");  // as spelled on disk
  EXPECT_EQ(data.identity, fs.openForReading(base, "SLDATA.DAT")->identity());
  EXPECT_EQ(data.size, 1u);
  const FoundEntry sub = fs.lookUp(base, "SUB");
  EXPECT_EQ(sub.kind, EntryKind::kExists);
  EXPECT_EQ(sub.identity, fs.directoryIdentity(base + "Sub\\"));
  EXPECT_EQ(sub.size, 0u);
  EXPECT_EQ(codeOf([&] { fs.lookUp(base, "SL*.DAT"); }), 64);
}

TEST_F(WindowsFileSystemTest, LookUpFollowsALinkToWhereItsMissingTargetWouldBe) {
  // A symbolic link to a missing file, where one can be made (Wine makes
  // none and says it did).
  std::filesystem::create_directory(root / "Sub");
  // Sub exists but holds no ALIENS.DAT, so only the last part of the link's target is missing.
  const std::wstring link = widePath(base + "ALIENS.DAT");
  if (!CreateSymbolicLinkW(link.c_str(), L"Sub\\ALIENS.DAT",
                           SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE)) {
    GTEST_SKIP() << "no right to make a symbolic link here: error " << GetLastError();
  }
  // Asks for the attributes of the link itself, so a missing target does not make this fail;
  // failure means that no link was made.
  if (GetFileAttributesW(link.c_str()) == INVALID_FILE_ATTRIBUTES) {
    ASSERT_TRUE(testing::underWine()) << "the link was made, but is not there";
    GTEST_SKIP() << "Wine makes no symbolic link";
  }
  // The link's text is relative and is resolved from the directory that holds the link. The result
  // is thus the identity of Sub together with the name the file would have there.
  const FoundEntry dangling = fs.lookUp(base, "ALIENS.DAT");
  EXPECT_EQ(dangling.kind, EntryKind::kDanglingLink);
  EXPECT_EQ(dangling.targetDirectory, fs.directoryIdentity(base + "Sub\\"));
  EXPECT_EQ(dangling.targetName, "ALIENS.DAT");
}

TEST(LinkTargetOf, ReadsTheTargetOfALinkFromItsReparseData) {
  // A reparse buffer: tag, data length, reserved, then the name offsets and
  // lengths, the flags of a symbolic link, and the names in UTF-16.
  const auto buffer = [](std::uint32_t tag, std::u16string substitute, std::u16string print,
                         std::uint32_t flags) {
    const bool symbolic = tag == IO_REPARSE_TAG_SYMLINK;
    // The fixed part is 8 bytes of header and four 16-bit name fields, 16 bytes in all; a symbolic
    // link has 4 bytes of flags more. Bytes 4 to 7 stay zero, so the expected results cannot
    // depend on the stored data length.
    Block data(symbolic ? 20 : 16, 0);
    // Stores a 16-bit number with its low byte first, the order of the tag, the flags and the name
    // characters as well.
    const auto put16 = [&](std::size_t at, std::size_t value) {
      data[at] = static_cast<std::uint8_t>(value);
      data[at + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    for (int i = 0; i < 4; ++i) data[i] = static_cast<std::uint8_t>(tag >> (8 * i));
    put16(8, 0);
    // Offsets and lengths count bytes, two for each UTF-16 unit, and the print name follows the
    // substitute name directly. For the junction the substitute name has 11 units, so its length
    // is 22, and the print name starts at 22 with a length of 14.
    put16(10, substitute.size() * 2);
    put16(12, substitute.size() * 2);
    put16(14, print.size() * 2);
    if (symbolic) {
      for (int i = 0; i < 4; ++i) data[16 + i] = static_cast<std::uint8_t>(flags >> (8 * i));
    }
    for (const char16_t unit : substitute + print) {
      data.push_back(static_cast<std::uint8_t>(unit));
      data.push_back(static_cast<std::uint8_t>(unit >> 8));
    }
    return data;
  };
  struct Case {
    const char* what;
    Block data;
    // Empty where no target can be read from the data.
    std::optional<std::wstring> path;
    bool relative;
  };
  const std::vector<Case> cases = {
      {"relative link", buffer(IO_REPARSE_TAG_SYMLINK, u"..\\OLD\\A.DAT", u"..\\OLD\\A.DAT", 1),
       L"..\\OLD\\A.DAT", true},
      {"absolute link",
       buffer(IO_REPARSE_TAG_SYMLINK, u"\\??\\C:\\OLD\\A.DAT", u"C:\\OLD\\A.DAT", 0),
       L"C:\\OLD\\A.DAT", false},
      {"no print name", buffer(IO_REPARSE_TAG_SYMLINK, u"\\??\\C:\\OLD\\A.DAT", u"", 0),
       L"C:\\OLD\\A.DAT", false},
      {"junction", buffer(IO_REPARSE_TAG_MOUNT_POINT, u"\\??\\D:\\GAME", u"D:\\GAME", 0),
       L"D:\\GAME", false},
      {"another kind", buffer(0x8000001B, u"X", u"X", 0), std::nullopt, false},
      {"too short", Block(10, 0), std::nullopt, false},
  };
  for (const Case& c : cases) {
    const std::optional<LinkTarget> target = linkTargetOf(c.data);
    // Ends the test on a mismatch, so neither optional is read below while it is empty. Rows in
    // which both are empty are done after this check.
    ASSERT_EQ(target.has_value(), c.path.has_value()) << c.what;
    if (!target) continue;
    EXPECT_TRUE(target->path == *c.path) << c.what;
    EXPECT_EQ(target->relative, c.relative) << c.what;
  }
}

TEST_F(WindowsFileSystemTest, AnOutputFileIsCheckedFirstAndEmptiedOnlyWhenAsked) {
  std::vector<OutputPlace> places;
  // Records each place the open reports, so that the test can check how often the callback ran and
  // what it was told.
  const auto note = [&](const OutputPlace& place) { places.push_back(place); };
  writeFile(base + "Report.tsv", Block{'o', 'l', 'd', '!'});
  {
    const std::unique_ptr<OutputFile> report = fs.openOutput(base, "REPORT.TSV", note);
    // Opening alone leaves the old text in place. The first write then covers three of its four
    // bytes from the start, which gives "new!".
    EXPECT_EQ(readFile(base + "Report.tsv"), (Block{'o', 'l', 'd', '!'}));
    report->write(Block{'n', 'e', 'w'});
    EXPECT_EQ(readFile(base + "Report.tsv"), (Block{'n', 'e', 'w', '!'}));
    // Must also put the write position back to the start. With the position left at 3, the next
    // write would give three zero bytes before the x.
    report->empty();
    report->write(Block{'x'});
    report->flush();
    EXPECT_EQ(report->identity(), fs.lookUp(base, "Report.tsv").identity);
  }
  EXPECT_EQ(readFile(base + "Report.tsv"), Block{'x'});
  // One open calls the callback once, and the name it gets is the spelling on disk, not the one
  // asked for.
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].directory, fs.directoryIdentity(base));
  EXPECT_EQ(places[0].name, "Report.tsv");
  // Refused: nothing made.
  const auto refuse = [](const OutputPlace& place) { throw RunError(75, place.name, "refused"); };
  // The callback throws before any file is created, so its refusal comes back to the caller and
  // leaves no empty SLUSER.DAT behind.
  EXPECT_EQ(codeOf([&] { fs.openOutput(base, "SLUSER.DAT", refuse); }), 75);
  EXPECT_FALSE(exists(base + "SLUSER.DAT"));
  // A device takes the text and has no identity of a disk file.
  const std::unique_ptr<OutputFile> null = fs.openOutput("", "NUL", note);
  null->write(Block{'r'});
  null->empty();
  EXPECT_EQ(null->identity(), FileIdentity{});
  std::filesystem::create_directory(root / "DIR");
  EXPECT_EQ(codeOf([&] { fs.openOutput(base, "DIR", note); }), 75);
  // holdFile creates HELD.TSV and shares reading only, so the write access an output needs meets a
  // sharing conflict.
  const HANDLE held = holdFile(base + "HELD.TSV", GENERIC_READ, FILE_SHARE_READ);
  EXPECT_EQ(codeOf([&] { fs.openOutput(base, "HELD.TSV", note); }), 70);
  CloseHandle(held);
}

TEST(WidePath, TakesUtf8AndOtherBytesAsLatin1) {
  EXPECT_EQ(widePath("C:\\SLNEXT\\SLUSER.DAT"), L"C:\\SLNEXT\\SLUSER.DAT");
  EXPECT_EQ(widePath("C:\\J\xC3\x89U\\"), L"C:\\J\u00C9U\\");  // UTF-8 É
  // The byte C9 opens a two-byte UTF-8 sequence, but the U after it cannot continue one. The text
  // is therefore not valid UTF-8, and the byte is taken as the character of the same number.
  EXPECT_EQ(widePath("C:\\J\xC9U\\"), L"C:\\J\u00C9U\\");      // the ANSI byte of É
  // A character beyond 16 bits becomes a surrogate pair: U+1F600 less 0x10000 is 0xF600, whose
  // upper ten bits 0x3D give D83D and whose lower ten bits 0x200 give DE00.
  EXPECT_EQ(widePath("\xF0\x9F\x98\x80"), L"\xD83D\xDE00");
}

}  // namespace
}  // namespace slconvert
