// Undoing conversions from the command line over the file system in memory:
// convert, play, convert again, restore and restore again; a conversion
// failing at any call of the file system, after which the 2.05 directory is
// exactly as before and the 1.03 directory untouched; a restore stopped at
// any call and run again; and what a restore refuses, changing nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "control/command_run.h"
#include "control/driver.h"
#include "convert/phases.h"
#include "convert/run_state.h"
#include "files/backup_folder.h"
#include "support/captured_stream.h"
#include "support/fixed_clock.h"
#include "support/memory_file_system.h"
#include "support/parsed_command_line.h"
#include "support/patterned_game.h"
#include "support/record_bytes.h"
#include "support/virtual_console.h"

namespace slconvert {
namespace {

using testing::CapturedStream;
using testing::linesOf;
using testing::MemoryFileSystem;
using testing::patterned;
using Operation = MemoryFileSystem::Operation;

using Files = std::map<std::string, std::vector<std::uint8_t>>;

// The files of a directory tree by path, with the folders below its top
// (the backup folders), so that a folder left behind empty shows too.
struct Tree {
  Files files;
  std::vector<std::string> folders;
  friend bool operator==(const Tree&, const Tree&) = default;
};

Tree treeOf(MemoryFileSystem& fs, const std::string& prefix) {
  Tree tree;
  for (const auto& [path, bytes] : fs.files()) {
    if (path.rfind(prefix, 0) == 0) tree.files.emplace(path, bytes);
  }
  for (const std::string& name : fs.listDirectory(prefix)) {
    if (fs.isDirectory(prefix + name + "/")) tree.folders.push_back(name);
  }
  return tree;
}

// A file system in memory holding the trees given, as a fresh copy.
void rebuild(MemoryFileSystem& fs, const Tree& old, const Tree& target) {
  fs.addDirectory("OLD/");
  fs.addDirectory("NEW/");
  for (const std::string& folder : target.folders) fs.addDirectory("NEW/" + folder + "/");
  for (const Tree* tree : {&old, &target}) {
    for (const auto& [path, bytes] : tree->files) fs.putFile(path, bytes);
  }
}

int run(MemoryFileSystem& fs, const std::vector<std::string>& arguments,
        std::string* errors = nullptr) {
  const testing::FixedClock clock;
  CapturedStream out;
  CapturedStream err;
  const int status =
      runCommandLine(testing::parsed(arguments), fs, clock, {out.get(), err.get(), false});
  if (errors != nullptr) *errors = err.text();
  return status;
}

// A 1.03 game of patterned bytes, and a 2.05 directory that an earlier 2.05
// game left.
void putGames(MemoryFileSystem& fs) {
  testing::putPatternedGame(fs, 1);
  fs.putFile("OLD/ALIENS.DAT", patterned(3000, 8));
  fs.putFile("NEW/SLSECT.DAT", patterned(128 * 1010, 9));
  fs.putFile("NEW/ALIENS.DAT", patterned(5000, 10));
  fs.putFile("NEW/NOTES.TXT", patterned(40, 11));
}

// The same, with a 1.03 game of no records but the copies: every record
// written is one of zero bytes, which repairs little, for the tests that
// run a whole conversion thousands of times.
void putPlainGames(MemoryFileSystem& fs) {
  fs.addDirectory("OLD/");
  fs.addDirectory("NEW/");
  fs.putFile("OLD/SLDATA.DAT", {});
  fs.putFile("OLD/ALIENS.DAT", patterned(3000, 8));
  fs.putFile("OLD/SLCORP.DAT", patterned(700, 12));
  fs.putFile("NEW/SLSECT.DAT", patterned(128 * 1010, 9));
  fs.putFile("NEW/ALIENS.DAT", patterned(5000, 10));
  fs.putFile("NEW/NOTES.TXT", patterned(40, 11));
}

// What a week of play does to the 2.05 game.
void play(MemoryFileSystem& fs, std::uint32_t seed) {
  fs.putFile("NEW/SLUSER.DAT", patterned(1426 * 152, seed));
  fs.putFile("NEW/SLSECT.DAT", patterned(128 * 1001, seed + 1));
  fs.putFile("NEW/SLPLAN.DAT", patterned(172 * 160, seed + 2));
}

// Converts, plays, and converts again (a script left in place), the second
// backup made within the second of the first; gives the 2.05 tree as
// played, before the second conversion.
Tree convertPlayAndConvertAgain(MemoryFileSystem& fs) {
  EXPECT_EQ(run(fs, {"-q", "OLD", "NEW"}), 0);
  play(fs, 20);
  Tree played = treeOf(fs, "NEW/");
  EXPECT_EQ(run(fs, {"-q", "OLD", "NEW"}), 0);
  return played;
}

TEST(UndoTest, RestoringGoesBackOneConversionAtATime) {
  MemoryFileSystem fs;
  putGames(fs);
  const Tree before = treeOf(fs, "NEW/");
  const Tree played = convertPlayAndConvertAgain(fs);
  // The played game is replaced ...
  EXPECT_NE(treeOf(fs, "NEW/").files.at("NEW/SLUSER.DAT"), played.files.at("NEW/SLUSER.DAT"));
  EXPECT_EQ(treeOf(fs, "NEW/").folders,
            (std::vector<std::string>{"slconvert-backup-20261222-101500",
                                      "slconvert-backup-20261222-101500-2"}))
      << "two backups within one second";

  // ... and comes back byte for byte.
  std::string said;
  ASSERT_EQ(run(fs, {"--restore", "NEW"}, &said), 0) << said;
  EXPECT_EQ(treeOf(fs, "NEW/"), played);
  EXPECT_EQ(said,
            "Restored NEW as it was before the conversion of 2026-12-22 10:15:00:\n"
            "  SLCFIG.DAT    put back (354 bytes)\n"
            "  SLUSER.DAT    put back (216752 bytes)\n"
            "  SLSHIP.DAT    put back (23712 bytes)\n"
            "  SLSECT.DAT    put back (128128 bytes)\n"
            "  SLPORT.DAT    put back (48120 bytes)\n"
            "  SLPLAN.DAT    put back (27520 bytes)\n"
            "  FERRENGI.DAT  put back (3116 bytes)\n"
            "  ALIENS.DAT    put back (5000 bytes)\n"
            "  SLCORP.DAT    put back (0 bytes)\n"
            "Removed the backup folder NEW/slconvert-backup-20261222-101500-2.\n");

  ASSERT_EQ(run(fs, {"-q", "--restore", "NEW/"}, &said), 0) << said;
  EXPECT_EQ(said, "");
  EXPECT_EQ(treeOf(fs, "NEW/"), before);
  EXPECT_EQ(run(fs, {"--restore", "NEW"}, &said), 76);
  EXPECT_EQ(said, "slconvert: NEW: no backup in this directory (error 76)\n");
}

// The dialog keeps what a failed pass wrote, and one backup for the run: a
// pass after a restart (a path error in the sector phase) keeps the backup
// of the first, which --restore then puts back as before the first pass.
TEST(UndoTest, TheDialogKeepsOneBackupForTheRun) {
  MemoryFileSystem fs;
  putGames(fs);
  const Tree before = treeOf(fs, "NEW/");
  bool failing = true;
  fs.setFaultRule([&](Operation op, const std::string& path) {
    if (failing && op == Operation::kWrite && path == "NEW/SLSECT.DAT") {
      failing = false;
      return 75;
    }
    return 0;
  });
  VirtualConsole console;
  for (int pass = 0; pass < 2; ++pass) {
    console.typeLine("OLD");
    console.pressKey(U'y');
    console.typeLine("NEW");
    console.pressKey(U'y');
  }
  console.pressKey(U' ');
  console.pressKey(U' ');
  RunState state(fs);
  const testing::FixedClock clock;
  ASSERT_EQ(runConverter(console, state, clock, conversionPhases()), 0) << console.transcript();
  EXPECT_FALSE(failing) << "no restart";
  EXPECT_EQ(state.changeGuard, nullptr) << "the run's guard goes with the run";
  const std::vector<FoundBackup> backups = findBackups(fs, "NEW/");
  ASSERT_EQ(backups.size(), 1U);
  EXPECT_EQ(backups[0].record.state, BackupState::kFinished);
  std::string said;
  ASSERT_EQ(run(fs, {"--restore", "NEW"}, &said), 0) << said;
  EXPECT_EQ(treeOf(fs, "NEW/"), before);
}

// The call of the clean run of arguments at which the fault rule fails, and
// how many calls (reads left out) that run makes.
int callsOf(const Tree& old, const Tree& target, const std::vector<std::string>& arguments) {
  MemoryFileSystem fs;
  rebuild(fs, old, target);
  int calls = 0;
  fs.setFaultRule([&](Operation op, const std::string&) {
    if (op != Operation::kRead) ++calls;
    return 0;
  });
  EXPECT_EQ(run(fs, arguments), 0);
  return calls;
}

// A fault at the nth call (reads left out): 61 for a write, else 75.
MemoryFileSystem::FaultRule failingCall(int n, int& calls) {
  return [n, &calls](Operation op, const std::string&) {
    if (op == Operation::kRead || ++calls != n) return 0;
    return op == Operation::kWrite ? 61 : 75;
  };
}

// The sweeps below fail each call in turn; their calls are parted among
// this many tests, which can run side by side.
constexpr int kParts = 8;

class UndoSweep : public ::testing::TestWithParam<int> {
 protected:
  // Whether this part fails the nth call.
  bool ours(int n) const { return n % kParts == GetParam(); }
};

// Into a 2.05 directory that holds a played game and the backup of the
// conversion before it, a conversion fails at each call of the file system
// in turn (every open, write, flush, change of length, lookup and directory
// operation): after every one the 2.05 directory holds exactly its bytes,
// its files and its folders as before the run, and the 1.03 directory is as
// it was.
TEST_P(UndoSweep, AConversionFailingAnywhereLeavesTheDirectoryAsItWas) {
  MemoryFileSystem setUp;
  putPlainGames(setUp);
  ASSERT_EQ(run(setUp, {"-q", "OLD", "NEW"}), 0);
  play(setUp, 20);
  const Tree old = treeOf(setUp, "OLD/");
  const Tree before = treeOf(setUp, "NEW/");
  const std::vector<std::string> arguments = {"-q", "OLD", "NEW"};
  const int total = callsOf(old, before, arguments);
  // Every open, store, flush, lookup and directory operation of the
  // conversion and of its backup.
  ASSERT_GT(total, 100);
  int restored = 0;
  for (int n = 1; n <= total; ++n) {
    if (!ours(n)) continue;
    MemoryFileSystem fs;
    rebuild(fs, old, before);
    int calls = 0;
    fs.setFaultRule(failingCall(n, calls));
    std::string said;
    const int status = run(fs, arguments, &said);
    ASSERT_TRUE(status == 61 || status == 75) << "call " << n << ": " << status << "\n" << said;
    const std::vector<std::string> lines = linesOf(said);
    ASSERT_FALSE(lines.empty()) << "call " << n;
    if (lines.back() == "slconvert: NEW: restored as it was before this run") {
      ++restored;
      ASSERT_EQ(lines.size(), 2U) << "call " << n << "\n" << said;
    } else {
      ASSERT_EQ(lines.size(), 1U) << "call " << n << "\n" << said;
    }
    fs.setFaultRule({});
    ASSERT_EQ(treeOf(fs, "NEW/"), before) << "call " << n << "\n" << said;
    ASSERT_EQ(treeOf(fs, "OLD/"), old) << "call " << n;
  }
  // About a third of the calls come after the first change: the opens,
  // stores and flushes of the conversion (the checks and the backup come
  // before it).
  EXPECT_GT(restored, total / kParts / 4) << "restored " << restored << " of " << total;
}

// A restore fails at each call in turn (as if it were killed there), and is
// run again: the directory is then as one restore leaves it. Once the
// backup's folder is gone the restore was done, and running it again would
// go one conversion further back.
TEST_P(UndoSweep, ARestoreStoppedAnywhereIsRunAgain) {
  MemoryFileSystem setUp;
  putPlainGames(setUp);
  const Tree played = convertPlayAndConvertAgain(setUp);
  const Tree old = treeOf(setUp, "OLD/");
  const Tree converted = treeOf(setUp, "NEW/");
  const std::vector<std::string> arguments = {"-q", "--restore", "NEW"};
  const int total = callsOf(old, converted, arguments);
  ASSERT_GT(total, 30);
  for (int n = 1; n <= total; ++n) {
    if (!ours(n)) continue;
    MemoryFileSystem fs;
    rebuild(fs, old, converted);
    int calls = 0;
    fs.setFaultRule(failingCall(n, calls));
    std::string said;
    EXPECT_NE(run(fs, arguments, &said), 0) << "call " << n;
    fs.setFaultRule({});
    if (fs.isDirectory("NEW/slconvert-backup-20261222-101500-2/")) {
      ASSERT_EQ(run(fs, arguments, &said), 0) << "call " << n << "\n" << said;
    }
    ASSERT_EQ(treeOf(fs, "NEW/"), played) << "call " << n << "\n" << said;
  }
}

TEST(UndoTest, ARestoreThatCannotBeDoneWhollyChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(MemoryFileSystem&)> spoil;
    int status;
    std::string said;
  };
  const std::string folder = "NEW/slconvert-backup-20261222-101500/";
  const std::vector<Case> cases = {
      {"a converter at work", [](MemoryFileSystem&) {},  // the lock is taken below
       70, "slconvert: NEW/: another converter is writing this directory (error 70)\n"},
      {"a copy missing", [&](MemoryFileSystem& fs) { fs.removeFile(folder, "SLSECT.DAT"); }, 75,
       "slconvert: " + folder + "SLSECT.DAT: missing from the backup (error 75)\n"},
      {"a copy cut short",
       [&](MemoryFileSystem& fs) { fs.putFile(folder + "ALIENS.DAT", patterned(10, 1)); }, 75,
       "slconvert: " + folder +
           "ALIENS.DAT: holds 10 bytes, the backup's record 5000 (error 75)\n"},
      {"a record that names another file",
       [&](MemoryFileSystem& fs) {
         const std::vector<std::uint8_t>& record = fs.file(folder + "MANIFEST.TXT");
         std::string text(record.begin(), record.end());
         text.replace(text.find("created SLUSER.DAT"), 18, "created NOTES.TXT");
         fs.putFile(folder + "MANIFEST.TXT", {text.begin(), text.end()});
       },
       75,
       "slconvert: " + folder +
           "MANIFEST.TXT: names NOTES.TXT, which is no file of the 2.05 game (error 75)\n"},
      {"a record damaged",
       [&](MemoryFileSystem& fs) {
         fs.putFile(folder + "MANIFEST.TXT", {'x', '\n'});
       },
       75,
       "slconvert: " + folder +
           "MANIFEST.TXT: not a backup record this program can read (error 75)\n"},
      {"a 2.05 file held open by the game",
       [](MemoryFileSystem& fs) { fs.setFileUse("NEW/SLSECT.DAT", FileUse::kInUse); }, 70,
       "slconvert: NEW/SLSECT.DAT: in use by another program (error 70)\n"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    putGames(fs);
    ASSERT_EQ(run(fs, {"-q", "OLD", "NEW"}), 0);
    c.spoil(fs);
    const Tree spoilt = treeOf(fs, "NEW/");
    std::unique_ptr<DirectoryLock> converter;
    if (c.status == 70 && c.said.find("another converter") != std::string::npos) {
      converter = fs.lockDirectory("NEW/");
    }
    std::string said;
    EXPECT_EQ(run(fs, {"--restore", "NEW"}, &said), c.status) << c.name;
    EXPECT_EQ(said, c.said) << c.name;
    EXPECT_EQ(treeOf(fs, "NEW/"), spoilt) << c.name;
  }
}

// A restore stopped after it had put everything back, while its backup was
// being removed, is finished by the next one, which restores nothing more.
TEST(UndoTest, ARestoreFinishesTheRemovalOfARestoreStopped) {
  MemoryFileSystem fs;
  putGames(fs);
  const Tree played = convertPlayAndConvertAgain(fs);
  const std::string folder = "NEW/slconvert-backup-20261222-101500-2/";
  // Stopped once the record said restored and one copy had gone.
  int calls = 0;
  fs.setFaultRule([&](Operation op, const std::string& path) {
    return op == Operation::kRemoveFile && path.rfind(folder, 0) == 0 && ++calls == 2 ? 75 : 0;
  });
  EXPECT_EQ(run(fs, {"--restore", "NEW"}), 75);
  fs.setFaultRule({});
  ASSERT_TRUE(fs.isDirectory(folder));
  std::string said;
  ASSERT_EQ(run(fs, {"--restore", "NEW"}, &said), 0);
  EXPECT_EQ(
      said,
      "Finished a restore that was stopped: removed NEW/slconvert-backup-20261222-101500-2.\n");
  EXPECT_EQ(treeOf(fs, "NEW/"), played);
}

INSTANTIATE_TEST_SUITE_P(Parts, UndoSweep, ::testing::Range(0, kParts));

}  // namespace
}  // namespace slconvert
