// Undoing conversions from the command line over the file system in memory:
// convert, play, convert again, restore and restore again; a conversion
// failing at any call of the file system, after which the 2.05 directory is
// exactly as before and the 1.03 directory untouched; a restore stopped at
// any call and run again; and what a restore refuses, changing nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "control/driver.h"
#include "convert/phases.h"
#include "convert/run_state.h"
#include "files/backup_folder.h"
#include "game/undo.h"
#include "support/command_run_capture.h"
#include "support/fixed_clock.h"
#include "support/memory_file_system.h"
#include "support/patterned_game.h"
#include "support/record_bytes.h"
#include "support/virtual_console.h"

namespace slconvert {
namespace {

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
  return testing::runCapturing(fs, arguments, errors);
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
            "  SLCORP.DAT    already as kept (0 bytes)\n"
            "Removed the backup folder NEW/slconvert-backup-20261222-101500-2.\n");

  ASSERT_EQ(run(fs, {"-q", "--restore", "NEW/"}, &said), 0) << said;
  EXPECT_EQ(said, "");
  EXPECT_EQ(treeOf(fs, "NEW/"), before);
  EXPECT_EQ(run(fs, {"--restore", "NEW"}, &said), 76);
  EXPECT_EQ(said, "slconvert: NEW: no backup in this directory (error 76)\n");
}

// A restore writes through a link of the operator's only when no other
// program holds the file it leads to, as for the directory's own files.
TEST(UndoTest, ARestoreRefusesAFileALinkLeadsToThatIsInUse) {
  MemoryFileSystem fs;
  putGames(fs);
  fs.addDirectory("ELSEWHERE/");
  fs.putFile("ELSEWHERE/sect", fs.file("NEW/SLSECT.DAT"));
  fs.removeFile("NEW/", "SLSECT.DAT");
  fs.linkSymbolic("NEW/SLSECT.DAT", "ELSEWHERE/sect");
  // A link to a file not there yet, which the conversion creates and a
  // restore empties.
  fs.linkSymbolic("NEW/SLPLAN.DAT", "ELSEWHERE/plan");
  ASSERT_EQ(run(fs, {"-q", "OLD", "NEW"}), 0);
  const auto converted = fs.files();
  for (const char* held : {"sect", "plan"}) {
    const std::string path = std::string("ELSEWHERE/") + held;
    fs.setFileUse(path, FileUse::kInUse);
    std::string said;
    EXPECT_EQ(run(fs, {"--restore", "NEW"}, &said), 70) << held;
    EXPECT_EQ(said, std::string("slconvert: NEW/") +
                        (held == std::string("sect") ? "SLSECT.DAT" : "SLPLAN.DAT") +
                        ": in use by another program (error 70)\n");
    EXPECT_EQ(fs.files(), converted) << held;
    fs.setFileUse(path, FileUse::kFree);
  }
  std::string said;
  ASSERT_EQ(run(fs, {"-q", "--restore", "NEW"}, &said), 0) << said;
  EXPECT_EQ(fs.file("ELSEWHERE/sect"), patterned(128 * 1010, 9));
  EXPECT_TRUE(fs.file("ELSEWHERE/plan").empty());
}

// A failed command-line run puts the directory back and gives its backup up,
// removing only what a backup holds: a file another program put in the
// folder meanwhile stays, and with it the folder and the mark of the restore
// done. A --restore then goes no further back (to the conversion before)
// until that file is removed by hand, and afterwards only finishes.
TEST(UndoTest, ARollbackRemovesOnlyWhatTheBackupHolds) {
  MemoryFileSystem fs;
  putGames(fs);
  ASSERT_EQ(run(fs, {"-q", "OLD", "NEW"}), 0);
  play(fs, 20);
  const Tree played = treeOf(fs, "NEW/");
  const std::string folder = "NEW/slconvert-backup-20261222-101500-2/";
  fs.setFaultRule([&](Operation op, const std::string& path) {
    if (op != Operation::kWrite || path != "NEW/SLSECT.DAT") return 0;
    fs.putFile(folder + "SLUSER.DAT.swp", patterned(12, 4));
    return 61;
  });
  std::string said;
  EXPECT_EQ(run(fs, {"-q", "OLD", "NEW"}, &said), 61);
  fs.setFaultRule({});
  EXPECT_EQ(fs.listDirectory(folder), (std::vector<std::string>{"MANIFEST.END", "SLUSER.DAT.swp"}))
      << said;
  EXPECT_EQ(fs.file(folder + "SLUSER.DAT.swp"), patterned(12, 4));
  Tree now = treeOf(fs, "NEW/");
  now.files.erase(folder + "SLUSER.DAT.swp");
  now.files.erase(folder + "MANIFEST.END");
  EXPECT_EQ(now.files, played.files);

  const Tree left = treeOf(fs, "NEW/");
  EXPECT_EQ(run(fs, {"--restore", "NEW"}, &said), 75);
  EXPECT_EQ(said,
            "slconvert: NEW/slconvert-backup-20261222-101500-2: put back already, but it holds "
            "SLUSER.DAT.swp, which no backup holds: remove that by hand, then restore again "
            "(error 75)\n");
  EXPECT_EQ(treeOf(fs, "NEW/"), left);
  fs.removeFile(folder, "SLUSER.DAT.swp");
  ASSERT_EQ(run(fs, {"--restore", "NEW"}, &said), 0) << said;
  EXPECT_EQ(said,
            "Finished a restore that was stopped: removed "
            "NEW/slconvert-backup-20261222-101500-2.\n");
  EXPECT_EQ(treeOf(fs, "NEW/"), played);
}

// A plain --restore puts back the newest backup it can, but never one past
// a newer backup it cannot put back: that would go two conversions back.
TEST(UndoTest, ARestoreGoesPastNoNewerBackupItCannotPutBack) {
  MemoryFileSystem fs;
  putGames(fs);
  convertPlayAndConvertAgain(fs);
  fs.removeFile("NEW/slconvert-backup-20261222-101500-2/", "SLSECT.DAT");
  const Tree damaged = treeOf(fs, "NEW/");
  std::string said;
  EXPECT_EQ(run(fs, {"--restore", "NEW"}, &said), 75);
  EXPECT_NE(said.find("slconvert: NEW/slconvert-backup-20261222-101500-2: damaged (SLSECT.DAT: "
                      "missing from the backup), and newer than "
                      "slconvert-backup-20261222-101500: the way back to it goes through this "
                      "backup (error 75)\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(treeOf(fs, "NEW/"), damaged);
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
  const std::vector<SurveyedBackup> backups = surveyBackups(*fs.openFolder("NEW/")).backups;
  ASSERT_EQ(backups.size(), 1U);
  EXPECT_EQ(backups[0].record->state, BackupState::kFinished);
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
  // What a run that ends well leaves.
  MemoryFileSystem clean;
  rebuild(clean, old, before);
  ASSERT_EQ(run(clean, arguments), 0);
  const Tree converted = treeOf(clean, "NEW/");
  int restored = 0;
  for (int n = 1; n <= total; ++n) {
    if (!ours(n)) continue;
    MemoryFileSystem fs;
    rebuild(fs, old, before);
    int calls = 0;
    fs.setFaultRule(failingCall(n, calls));
    std::string said;
    const int status = run(fs, arguments, &said);
    if (status == 0) {
      // The fault fell in the conversion in memory that looks whether the
      // directory already holds this one: the conversion on disk, which
      // meets no fault, is whole.
      fs.setFaultRule({});
      ASSERT_EQ(treeOf(fs, "NEW/"), converted) << "call " << n << "\n" << said;
      continue;
    }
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
  // A good share of the calls come after the first change: the opens,
  // stores and flushes of the conversion (the checks, the conversion in
  // memory that looks whether the directory holds it already, and the
  // backup come before it).
  EXPECT_GT(restored * 8, total / kParts) << "restored " << restored << " of " << total;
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
  // The only backup, damaged: said, left alone, and none to put back.
  const auto damaged = [](const std::string& what) {
    return "slconvert: NEW/slconvert-backup-20261222-101500: damaged (" + what +
           "); left as it is: look into it, and remove it by hand once it is not needed\n"
           "slconvert: NEW: no backup in this directory that can be put back (error 76)\n";
  };
  // The 2.05 file name replaced by a link to a file outside the directory.
  const auto linkedElsewhere = [](std::string name) {
    return [name](MemoryFileSystem& fs) {
      fs.addDirectory("ELSEWHERE/");
      fs.putFile("ELSEWHERE/secret", patterned(20, 3));
      fs.removeFile("NEW/", name);
      fs.linkSymbolic("NEW/" + name, "ELSEWHERE/secret");
    };
  };
  const std::vector<Case> cases = {
      {"a converter at work", [](MemoryFileSystem&) {},  // the lock is taken below
       70, "slconvert: NEW/: another converter is writing this directory (error 70)\n"},
      {"a copy missing", [&](MemoryFileSystem& fs) { fs.removeFile(folder, "SLSECT.DAT"); }, 76,
       damaged("SLSECT.DAT: missing from the backup")},
      {"a copy cut short",
       [&](MemoryFileSystem& fs) { fs.putFile(folder + "ALIENS.DAT", patterned(10, 1)); }, 76,
       damaged("ALIENS.DAT: holds 10 bytes, the backup's record 5000")},
      {"a record that names another file",
       [&](MemoryFileSystem& fs) {
         const std::vector<std::uint8_t>& record = fs.file(folder + "MANIFEST.TXT");
         std::string text(record.begin(), record.end());
         text.replace(text.find("created SLUSER.DAT"), 18, "created NOTES.TXT");
         fs.putFile(folder + "MANIFEST.TXT", {text.begin(), text.end()});
       },
       76, damaged("MANIFEST.TXT: names NOTES.TXT, which is no file of the 2.05 game")},
      {"a record damaged",
       [&](MemoryFileSystem& fs) {
         fs.putFile(folder + "MANIFEST.TXT", {'x', '\n'});
       },
       76, damaged("MANIFEST.TXT: not a backup record this program can read")},
      {"a 2.05 file held open by the game",
       [](MemoryFileSystem& fs) { fs.setFileUse("NEW/SLSECT.DAT", FileUse::kInUse); }, 70,
       "slconvert: NEW/SLSECT.DAT: in use by another program (error 70)\n"},
      {"a 2.05 file that may not be written",
       [](MemoryFileSystem& fs) { fs.setMode("NEW/SLSECT.DAT", 0444); }, 75,
       "slconvert: NEW/SLSECT.DAT: Permission denied (error 75)\n"},
      {"a read-only mount", [](MemoryFileSystem& fs) { fs.setReadOnlyMount("NEW/"); }, 75,
       "slconvert: NEW/: Read-only file system (error 75)\n"},
      {"a 2.05 file become a link to a file elsewhere", linkedElsewhere("SLSECT.DAT"), 75,
       "slconvert: NEW/SLSECT.DAT: is a symbolic link now, where the backup kept a file (error "
       "75)\n"},
      {"a file the conversion created become a link to a file elsewhere",
       linkedElsewhere("SLUSER.DAT"), 75,
       "slconvert: NEW/SLUSER.DAT: is a symbolic link now, where the conversion created a file "
       "(error 75)\n"},
      {"a 2.05 file of another user's, which may be written but not given its time",
       [](MemoryFileSystem& fs) { fs.setForeign("NEW/SLSECT.DAT"); }, 75,
       "slconvert: NEW/SLSECT.DAT: another user's file: its permission bits and time cannot be "
       "put back (error 75)\n"},
      {"its record held by another program (Windows)",
       [&](MemoryFileSystem& fs) { fs.setRemovalHeld(folder + "MANIFEST.TXT"); }, 70,
       "slconvert: " + folder + "MANIFEST.TXT: in use by another program (error 70)\n"},
      {"its folder held by another program (Windows)",
       [&](MemoryFileSystem& fs) { fs.setRemovalHeld(folder); }, 70,
       "slconvert: NEW/slconvert-backup-20261222-101500: in use by another program (error 70)\n"},
  };
  for (const Case& c : cases) {
    MemoryFileSystem fs;
    putGames(fs);
    ASSERT_EQ(run(fs, {"-q", "OLD", "NEW"}), 0);
    c.spoil(fs);
    const Tree spoilt = treeOf(fs, "NEW/");
    const auto everything = fs.files();
    const auto stamps = fs.stamps();
    std::unique_ptr<DirectoryLock> converter;
    if (c.status == 70 && c.said.find("another converter") != std::string::npos) {
      converter = fs.lockDirectory("NEW/");
    }
    std::string said;
    EXPECT_EQ(run(fs, {"--restore", "NEW"}, &said), c.status) << c.name;
    EXPECT_EQ(said, c.said) << c.name;
    EXPECT_EQ(treeOf(fs, "NEW/"), spoilt) << c.name;
    EXPECT_EQ(fs.files(), everything) << c.name << ": a file outside NEW changed";
    EXPECT_EQ(fs.stamps(), stamps) << c.name;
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
  // A restore to a backup of no such name changes nothing, the stopped
  // one's folder included.
  const Tree stopped = treeOf(fs, "NEW/");
  std::string said;
  EXPECT_EQ(run(fs, {"--restore=slconvert-backup-20270101-000000", "NEW"}, &said), 76);
  EXPECT_EQ(treeOf(fs, "NEW/"), stopped);
  ASSERT_EQ(run(fs, {"--restore", "NEW"}, &said), 0);
  EXPECT_EQ(
      said,
      "Finished a restore that was stopped: removed NEW/slconvert-backup-20261222-101500-2.\n");
  EXPECT_EQ(treeOf(fs, "NEW/"), played);

  // An empty folder tells no more than that something stopped there: it is
  // removed, said so, and nothing else is put back.
  fs.addDirectory("NEW/slconvert-backup-20261222-101500-3/");
  ASSERT_EQ(run(fs, {"--restore", "NEW"}, &said), 0);
  EXPECT_EQ(said,
            "Removed the empty backup folder NEW/slconvert-backup-20261222-101500-3, left by a "
            "restore or a conversion that was stopped.\n");
  EXPECT_EQ(treeOf(fs, "NEW/"), played);
}

INSTANTIATE_TEST_SUITE_P(Parts, UndoSweep, ::testing::Range(0, kParts));

}  // namespace
}  // namespace slconvert

namespace slconvert {
namespace {

// The record of the backup folder at path, as read back.
BackupRecord BackupRecordOf(MemoryFileSystem& fs, const std::string& path) {
  const std::vector<std::uint8_t>& text = fs.file(path + "/MANIFEST.TXT");
  return parseRecord(std::string(text.begin(), text.end())).value();
}

// Three conversions into one directory, each after a week of play: gives
// the tree before each (the first before any) and the backups' names,
// oldest first.
struct ThreeConversions {
  std::vector<Tree> before;
  std::vector<std::string> backups;
};

ThreeConversions convertThreeTimes(MemoryFileSystem& fs, const testing::FixedClock& clock) {
  ThreeConversions made;
  for (std::uint32_t week = 0; week < 3; ++week) {
    if (week > 0) play(fs, 30 + week);
    made.before.push_back(treeOf(fs, "NEW/"));
    EXPECT_EQ(testing::runCapturing(fs, {"-q", "OLD", "NEW"}, nullptr, nullptr, clock), 0);
  }
  for (const std::string& name : fs.listDirectory("NEW/")) {
    if (name.rfind("slconvert-backup-", 0) == 0) made.backups.push_back(name);
  }
  return made;
}

int runWith(MemoryFileSystem& fs, const std::vector<std::string>& arguments, std::string* out,
            std::string* errors) {
  return testing::runCapturing(fs, arguments, errors, out);
}

// --list: a table of every folder named like a backup, newest first, with
// what each is; it takes no lock and changes nothing.
TEST(BackupCommandsTest, ListsTheBackupsNewestFirst) {
  MemoryFileSystem fs;
  putGames(fs);
  const testing::FixedClock clock;
  const ThreeConversions made = convertThreeTimes(fs, clock);
  ASSERT_EQ(made.backups.size(), 3U);
  const std::string folder = "NEW/" + made.backups[0] + "/";
  fs.putFile(folder + "MANIFEST.TXT", {'x', '\n'});
  fs.addDirectory("ELSEWHERE/");
  fs.linkSymbolic("NEW/slconvert-backup-20200101-000000/", "ELSEWHERE/");
  const Tree before = treeOf(fs, "NEW/");
  const std::unique_ptr<DirectoryLock> converter = fs.lockDirectory("NEW/");
  std::string out;
  std::string said;
  ASSERT_EQ(runWith(fs, {"--list", "NEW"}, &out, &said), 0) << said;
  EXPECT_EQ(said, "");
  EXPECT_EQ(out,
            "backup\tmade\tstate\tkept\tcreated\tbytes\n"
            "slconvert-backup-20261222-101500-3\t2026-12-22 10:15:00\tfinished\t9\t0\t" +
                std::to_string(BackupRecordOf(fs, "NEW/" + made.backups[2]).keptBytes()) +
                "\n"
                "slconvert-backup-20261222-101500-2\t2026-12-22 10:15:00\tfinished\t9\t0\t" +
                std::to_string(BackupRecordOf(fs, "NEW/" + made.backups[1]).keptBytes()) +
                "\n"
                "slconvert-backup-20261222-101500\t2026-12-22 10:15:00\tdamaged\t-\t-\t-\n"
                "slconvert-backup-20200101-000000\t2020-01-01 00:00:00\tforeign\t-\t-\t-\n");
  EXPECT_EQ(treeOf(fs, "NEW/"), before);
  EXPECT_EQ(runWith(fs, {"--list", "MISSING"}, &out, &said), 76);
  EXPECT_EQ(out, "");
  fs.addDirectory("EMPTY/");
  ASSERT_EQ(runWith(fs, {"--list", "EMPTY"}, &out, &said), 0);
  EXPECT_EQ(out, "backup\tmade\tstate\tkept\tcreated\tbytes\n");
}

// --restore=NAME goes back past every newer conversion, newest first, to
// the directory exactly as it was before that one; the dry run of it says
// so and changes nothing.
TEST(BackupCommandsTest, RestoresBackToANamedBackup) {
  MemoryFileSystem fs;
  putGames(fs);
  const testing::FixedClock clock;
  const ThreeConversions made = convertThreeTimes(fs, clock);
  const Tree converted = treeOf(fs, "NEW/");
  const auto stamps = fs.stamps();
  std::string said;
  ASSERT_EQ(runWith(fs, {"-n", "--restore=" + made.backups[0], "NEW"}, nullptr, &said), 0);
  EXPECT_EQ(treeOf(fs, "NEW/"), converted);
  EXPECT_EQ(fs.stamps(), stamps);
  std::size_t wouldRestore = 0;
  for (std::size_t at = said.find("Would restore "); at != std::string::npos;
       at = said.find("Would restore ", at + 1)) {
    ++wouldRestore;
  }
  EXPECT_EQ(wouldRestore, 3U) << said;
  EXPECT_EQ(said.rfind("Would restore NEW as it was before the conversion of 2026-12-22 10:15:00, "
                       "from NEW/" +
                           made.backups[2] + ":\n",
                       0),
            0U)
      << said;

  ASSERT_EQ(runWith(fs, {"-q", "--restore=" + made.backups[1], "NEW"}, nullptr, &said), 0) << said;
  EXPECT_EQ(treeOf(fs, "NEW/"), made.before[1]);
  ASSERT_EQ(runWith(fs, {"-q", "--restore=" + made.backups[0], "NEW"}, nullptr, &said), 0) << said;
  EXPECT_EQ(treeOf(fs, "NEW/"), made.before[0]);
  EXPECT_EQ(runWith(fs, {"--restore=" + made.backups[0], "NEW"}, nullptr, &said), 76);
  EXPECT_EQ(said, "slconvert: NEW/" + made.backups[0] +
                      ": no backup of that name in this directory (error 76)\n");
}

// The way back is checked as a whole: when one backup on it cannot be put
// back, nothing is changed.
TEST(BackupCommandsTest, ARestoreToANamedBackupGoesAllTheWayOrNowhere) {
  MemoryFileSystem fs;
  putGames(fs);
  const testing::FixedClock clock;
  const ThreeConversions made = convertThreeTimes(fs, clock);
  // The oldest backup's copy of the sectors is held by the game now: the
  // newer two could be put back, that one not.
  fs.setFileUse("NEW/SLSECT.DAT", FileUse::kInUse);
  const Tree converted = treeOf(fs, "NEW/");
  std::string said;
  EXPECT_EQ(runWith(fs, {"--restore=" + made.backups[0], "NEW"}, nullptr, &said), 70);
  EXPECT_EQ(said, "slconvert: NEW/SLSECT.DAT: in use by another program (error 70)\n");
  EXPECT_EQ(treeOf(fs, "NEW/"), converted);
  // A damaged backup newer than the one named stands in the way.
  fs.setFileUse("NEW/SLSECT.DAT", FileUse::kFree);
  fs.putFile("NEW/" + made.backups[1] + "/SLCFIG.DAT", {1, 2, 3});
  EXPECT_EQ(runWith(fs, {"--restore=" + made.backups[0], "NEW"}, nullptr, &said), 75);
  EXPECT_NE(said.find("slconvert: NEW/" + made.backups[1] +
                      ": damaged (SLCFIG.DAT: holds 3 bytes, the backup's record 354), and newer "
                      "than " +
                      made.backups[0] + ": the way back to it goes through this backup (error 75)"),
            std::string::npos)
      << said;
  Tree spoilt = converted;
  spoilt.files["NEW/" + made.backups[1] + "/SLCFIG.DAT"] = std::vector<std::uint8_t>(3);
  std::iota(spoilt.files["NEW/" + made.backups[1] + "/SLCFIG.DAT"].begin(),
            spoilt.files["NEW/" + made.backups[1] + "/SLCFIG.DAT"].end(), std::uint8_t{1});
  EXPECT_EQ(treeOf(fs, "NEW/"), spoilt);
}

// --prune=1 keeps the newest finished backup, removes the older finished
// ones (their records first) and says the room it freed; it never removes
// a folder it cannot read or that is no backup of its own, and names them.
TEST(BackupCommandsTest, PrunesTheOlderFinishedBackups) {
  MemoryFileSystem fs;
  putGames(fs);
  const testing::FixedClock clock;
  const ThreeConversions made = convertThreeTimes(fs, clock);
  fs.addDirectory("NEW/slconvert-backup-20200101-000000/");
  fs.putFile("NEW/slconvert-backup-20200101-000000/MANIFEST.TXT", {'x', '\n'});
  fs.addDirectory("NEW/slconvert-backup-20200101-000001/");
  fs.putFile("NEW/slconvert-backup-20200101-000001/SLUSER.DAT", {7});
  const Tree before = treeOf(fs, "NEW/");
  std::string said;
  ASSERT_EQ(runWith(fs, {"-n", "--prune=1", "NEW"}, nullptr, &said), 0) << said;
  EXPECT_EQ(treeOf(fs, "NEW/"), before) << "a dry run changes nothing";
  EXPECT_NE(said.find("Would remove the backup folder NEW/" + made.backups[0]), std::string::npos)
      << said;
  ASSERT_EQ(runWith(fs, {"--prune=1", "NEW"}, nullptr, &said), 0) << said;
  const std::vector<std::string> left = fs.listDirectory("NEW/");
  for (const std::string& gone : {made.backups[0], made.backups[1]}) {
    EXPECT_EQ(std::count(left.begin(), left.end(), gone), 0) << gone;
    EXPECT_NE(said.find("Removed the backup folder NEW/" + gone + " (the conversion of "),
              std::string::npos)
        << said;
  }
  for (const std::string& kept :
       std::vector<std::string>{made.backups[2], "slconvert-backup-20200101-000000",
                                "slconvert-backup-20200101-000001"}) {
    EXPECT_EQ(std::count(left.begin(), left.end(), kept), 1) << kept;
  }
  EXPECT_NE(said.find("slconvert: NEW/slconvert-backup-20200101-000000: damaged"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("slconvert: NEW/slconvert-backup-20200101-000001: incomplete"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("; 1 finished backup kept.\n"), std::string::npos) << said;
  // What was kept still undoes its conversion.
  ASSERT_EQ(run(fs, {"-q", "--restore", "NEW"}, &said), 0) << said;
  const auto gameFiles = [](const Tree& tree) {
    auto files = tree.files;
    std::erase_if(
        files, [](const auto& file) { return file.first.rfind("NEW/slconvert-backup-", 0) == 0; });
    return files;
  };
  EXPECT_EQ(gameFiles(treeOf(fs, "NEW/")), gameFiles(made.before[2]));
}

// A conversion onto its own result (the same 1.03 game, the same day)
// writes nothing, changes no time stamp and makes no backup, and says so;
// the dry run says the same.
TEST(BackupCommandsTest, ARerunOntoItsOwnResultChangesNothing) {
  MemoryFileSystem fs;
  putGames(fs);
  ASSERT_EQ(run(fs, {"-q", "OLD", "NEW"}), 0);
  const Tree converted = treeOf(fs, "NEW/");
  const auto stamps = fs.stamps();
  std::string said;
  ASSERT_EQ(run(fs, {"OLD", "NEW"}, &said), 0);
  EXPECT_EQ(said, "NEW already holds this conversion; nothing changed\n");
  EXPECT_EQ(treeOf(fs, "NEW/"), converted);
  EXPECT_EQ(fs.stamps(), stamps);
  ASSERT_EQ(run(fs, {"-n", "OLD", "NEW"}, &said), 0);
  EXPECT_NE(said.find("\nNEW already holds this conversion; nothing changed\n"), std::string::npos)
      << said;
  EXPECT_EQ(said.find("Backup:"), std::string::npos) << said;
  // Its report that cannot be written fails it, with what it left alone
  // still said.
  fs.linkSymbolic("NEW/slconvert-backup-20200101-000000/", "OLD/");
  fs.setFaultRule([](Operation op, const std::string& path) {
    return op == Operation::kWrite && path == "REPORT.TSV" ? 61 : 0;
  });
  EXPECT_EQ(run(fs, {"-r", "REPORT.TSV", "OLD", "NEW"}, &said), 61);
  fs.setFaultRule({});
  EXPECT_NE(said.find("slconvert: NEW/slconvert-backup-20200101-000000: not a backup of this "
                      "program's (a symbolic link); left as it is\n"),
            std::string::npos)
      << said;
  EXPECT_EQ(treeOf(fs, "NEW/").files, converted.files);
  fs.removeFile("NEW/", "slconvert-backup-20200101-000000");
  // A run that ended but for its commit (killed just before): the next one
  // takes its backup over and finishes it, whatever the files hold.
  {
    const std::string record = "NEW/slconvert-backup-20261222-101500/MANIFEST.TXT";
    const std::vector<std::uint8_t>& bytes = fs.file(record);
    std::string text(bytes.begin(), bytes.end());
    text.replace(text.find("state finished"), 14, "state unfinished");
    fs.putFile(record, std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(run(fs, {"OLD", "NEW"}, &said), 0);
    EXPECT_NE(said.find("Backup: NEW/slconvert-backup-20261222-101500, of the run of "),
              std::string::npos)
        << said;
    EXPECT_EQ(BackupRecordOf(fs, "NEW/slconvert-backup-20261222-101500").state,
              BackupState::kFinished);
  }
  // A byte the conversion writes differs: the run converts, with a backup of
  // its own.
  std::vector<std::uint8_t> user = fs.file("NEW/SLUSER.DAT");
  user[1426 * 2 + 5] ^= 1;
  fs.putFile("NEW/SLUSER.DAT", user);
  ASSERT_EQ(run(fs, {"OLD", "NEW"}, &said), 0);
  EXPECT_NE(said.find("Backup: NEW/slconvert-backup-20261222-101500-2, "), std::string::npos)
      << said;
  EXPECT_NE(treeOf(fs, "NEW/").folders, converted.folders);
}

}  // namespace
}  // namespace slconvert
