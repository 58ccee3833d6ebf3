// The guard of a run's changes to the 2.05 directory over the file system in
// memory, told of a pass as the pass tells it: a new backup, one taken over
// from a run that did not end, the same one after a restart of the dialog,
// the directory put back after a failure of a run from the command line, a
// backup that cannot be made, and the plan of a dry run, which changes
// nothing.
#include "game/backup_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
using testing::MemoryFileSystem;
using testing::patterned;
using Kind = BackupEntry::Kind;
using Operation = MemoryFileSystem::Operation;

constexpr LocalTime kStart{2026, 12, 22, 10, 15, 0};
constexpr LocalTime kLater{2026, 12, 23, 8, 0, 0};

// What a test compares of the 2.05 directory: every file's bytes and the
// entries of the directory itself (the backup folders among them).
struct Tree {
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::vector<std::string> entries;
  friend bool operator==(const Tree&, const Tree&) = default;
};

Tree treeOf(MemoryFileSystem& fs) {
  fs.setFaultRule({});
  return {fs.files(), fs.listDirectory("NEW/")};
}

// A 2.05 directory with a configuration, sector and planet file, and the
// plan of a pass that writes them and creates a user file.
class BackupGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.addDirectory("NEW/");
    fs.putFile("NEW/SLCFIG.DAT", patterned(354, 1));
    fs.putFile("NEW/SLSECT.DAT", patterned(128 * 4, 2));
    fs.putFile("NEW/SLPLAN.DAT", patterned(172 * 2, 3));
    fs.putFile("NEW/OTHER.TXT", patterned(20, 4));
  }

  // The plan of a pass into directory as its checks would find it: the
  // directory open, its backups surveyed.
  TargetPlan planOf(const std::string& directory, const std::vector<std::string>& names) {
    TargetPlan plan{directory, {}, fs.openFolder(directory), {}};
    plan.backups = std::make_shared<Survey>(surveyBackups(*plan.directory));
    for (const std::string& name : names) {
      PlannedFile file{directory, name, EntryKind::kMissing, 0, {}, false};
      const std::string path = directory + name;
      if (fs.exists(path)) {
        file.kind = EntryKind::kExists;
        file.size = fs.file(path).size();
      }
      plan.files.push_back(file);
    }
    return plan;
  }

  TargetPlan planNow() {
    return planOf("NEW/", {"SLCFIG.DAT", "SLUSER.DAT", "SLSECT.DAT", "SLPLAN.DAT"});
  }

  // What a pass writes.
  void convert(std::uint32_t seed) {
    fs.putFile("NEW/SLCFIG.DAT", patterned(354, seed));
    fs.putFile("NEW/SLUSER.DAT", patterned(1426 * 3, seed + 1));
    fs.putFile("NEW/SLSECT.DAT", patterned(128 * 6, seed + 2));
  }

  std::vector<SurveyedBackup> backups() { return backupsIn("NEW/"); }

  std::vector<SurveyedBackup> backupsIn(const std::string& directory) {
    return surveyBackups(*fs.openFolder(directory)).backups;
  }

  // What --restore does with every backup left in the directory, newest
  // first: the standing ones put back, the incomplete ones removed.
  void restoreAll() {
    fs.setFaultRule({});
    const std::shared_ptr<Folder> directory = fs.openFolder("NEW/");
    for (;;) {
      const Survey survey = surveyBackups(*directory);
      for (const SurveyedBackup& each : survey.backups) {
        if (each.condition == BackupCondition::kIncomplete) removeIncomplete(*directory, each);
      }
      const SurveyedBackup* newest = survey.newestStanding();
      if (newest == nullptr) return;
      Restore::check(*directory, *newest).apply();
    }
  }

  // Puts the directory back from its newest backup, as --restore does.
  void restoreNewest() {
    const std::shared_ptr<Folder> directory = fs.openFolder("NEW/");
    const Survey survey = surveyBackups(*directory);
    ASSERT_NE(survey.newestStanding(), nullptr);
    Restore::check(*directory, *survey.newestStanding()).apply();
  }

  // A pass as convertGame makes it, after the guard's beforeFirstChange: the
  // conversion, the end and the commit, or, on a failure, the guard told.
  void pass(BackupGuard& guard, const std::function<void()>& convertFiles) {
    try {
      convertFiles();
      guard.conversionDone();
      guard.commit();
    } catch (const RunError& failure) {
      guard.conversionFailed(failure);
      throw;
    }
  }

  MemoryFileSystem fs;
};

TEST_F(BackupGuardTest, KeepsTheFilesBeforeTheFirstChangeAndMarksTheEnd) {
  BackupGuard guard(fs, kStart, AfterFailure::kRestore, BackupMaking::kMake);
  const Tree before = treeOf(fs);
  guard.beforeFirstChange(planNow());
  ASSERT_TRUE(guard.backup());
  const RunBackup& backup = *guard.backup();
  EXPECT_EQ(backup.folder, "slconvert-backup-20261222-101500");
  EXPECT_FALSE(backup.adopted);
  const std::vector<BackupEntry> entries = {{Kind::kKept, "SLCFIG.DAT", 354, {}},
                                            {Kind::kCreated, "SLUSER.DAT", 0, {}},
                                            {Kind::kKept, "SLSECT.DAT", 512, {}},
                                            {Kind::kKept, "SLPLAN.DAT", 344, {}}};
  EXPECT_EQ(backup.record.entries, entries);
  EXPECT_EQ(backup.record.sequence, 1U);
  const std::string folder = "NEW/" + backup.folder + "/";
  for (const char* name : {"SLCFIG.DAT", "SLSECT.DAT", "SLPLAN.DAT"}) {
    EXPECT_EQ(fs.file(folder + name), before.files.at(std::string("NEW/") + name)) << name;
  }
  ASSERT_EQ(backups().size(), 1U);
  EXPECT_EQ(backups()[0].record->state, BackupState::kUnfinished) << "durable before any change";

  convert(10);
  guard.conversionDone();
  EXPECT_EQ(backups()[0].record->state, BackupState::kUnfinished) << "until the commit";
  guard.commit();
  ASSERT_EQ(backups().size(), 1U);
  EXPECT_EQ(backups()[0].record->state, BackupState::kFinished);
  EXPECT_EQ(backups()[0].record->entries, entries);
  EXPECT_EQ(guard.rollback().outcome, Rollback::Outcome::kNotTried);

  // The next run makes a backup of its own, one further in the sequence,
  // beside the first.
  BackupGuard next(fs, kLater, AfterFailure::kRestore, BackupMaking::kMake);
  next.beforeFirstChange(planNow());
  EXPECT_EQ(next.backup()->folder, "slconvert-backup-20261223-080000");
  EXPECT_EQ(next.backup()->record.sequence, 2U);
  EXPECT_EQ(next.backup()->record.find("SLUSER.DAT")->kind, Kind::kKept) << "there now";
  EXPECT_EQ(backups().size(), 2U);
}

// Wherever the pass stops after its first change, the 2.05 directory is put
// back as it was, and the backup goes; earlier backups stay.
TEST_F(BackupGuardTest, PutsTheDirectoryBackAfterAFailure) {
  {
    BackupGuard earlier(fs, kStart, AfterFailure::kRestore, BackupMaking::kMake);
    earlier.beforeFirstChange(planNow());
    pass(earlier, [&] { convert(10); });
  }
  fs.putFile("NEW/SLUSER.DAT", patterned(1426 * 3, 30));  // played since
  const Tree before = treeOf(fs);
  const auto stampsBefore = fs.stamps();
  BackupGuard guard(fs, kLater, AfterFailure::kRestore, BackupMaking::kMake);
  guard.beforeFirstChange(planNow());
  convert(20);
  fs.putFile("NEW/SLPLAN.DAT", patterned(172 * 9, 40));
  guard.conversionFailed(RunError(61, "NEW/SLPLAN.DAT", "No space left on device"));
  EXPECT_EQ(guard.rollback().outcome, Rollback::Outcome::kRestored);
  EXPECT_FALSE(guard.rollback().failure);
  EXPECT_EQ(treeOf(fs), before);
  EXPECT_EQ(fs.stamps(), stampsBefore) << "put back with their times";
}

TEST_F(BackupGuardTest, SaysWhichFilesWereNotPutBack) {
  BackupGuard guard(fs, kStart, AfterFailure::kRestore, BackupMaking::kMake);
  guard.beforeFirstChange(planNow());
  convert(10);
  const Tree converted = treeOf(fs);
  fs.setFaultRule([](Operation op, const std::string& path) {
    return op == Operation::kRemoveFile && path == "NEW/SLUSER.DAT" ? 75 : 0;
  });
  guard.conversionFailed(RunError(130, "", "stopped by SIGINT"));
  const Rollback& rollback = guard.rollback();
  ASSERT_EQ(rollback.outcome, Rollback::Outcome::kFailed);
  ASSERT_TRUE(rollback.failure);
  // The planets, which the pass had not reached, were as kept.
  EXPECT_EQ(rollback.failure->notRestored(),
            (std::vector<std::string>{"SLUSER.DAT", "SLSECT.DAT"}));
  EXPECT_EQ(rollback.failure->code(), 75);
  // The backup stays, for --restore to finish the work.
  fs.setFaultRule({});
  ASSERT_EQ(backups().size(), 1U);
  EXPECT_TRUE(backups()[0].standing());
  EXPECT_NE(fs.file("NEW/SLCFIG.DAT"), converted.files.at("NEW/SLCFIG.DAT")) << "put back";
}

// The dialog keeps what was written, and one backup for the run: a pass
// after a restart adds what the first did not cover and marks it finished.
TEST_F(BackupGuardTest, OneBackupForAllPassesOfTheDialog) {
  const Tree before = treeOf(fs);
  BackupGuard guard(fs, kStart, AfterFailure::kKeep, BackupMaking::kMake);
  TargetPlan first = planNow();
  first.files.pop_back();  // SLPLAN.DAT not planned the first time
  guard.beforeFirstChange(first);
  convert(10);
  guard.conversionFailed(RunError(75, "NEW/SLSECT.DAT", "Input/output error"));
  EXPECT_EQ(guard.rollback().outcome, Rollback::Outcome::kNotTried);
  EXPECT_EQ(fs.file("NEW/SLCFIG.DAT"), patterned(354, 10)) << "what was written stays";

  guard.beforeFirstChange(planNow());
  const std::vector<SurveyedBackup> found = backups();
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].record->entries, guard.backup()->record.entries);
  EXPECT_EQ(found[0].record->entries,
            (std::vector<BackupEntry>{{Kind::kKept, "SLCFIG.DAT", 354, {}},
                                      {Kind::kCreated, "SLUSER.DAT", 0, {}},
                                      {Kind::kKept, "SLSECT.DAT", 512, {}},
                                      {Kind::kKept, "SLPLAN.DAT", 344, {}}}));
  pass(guard, [&] { convert(20); });
  EXPECT_EQ(backups()[0].record->state, BackupState::kFinished);

  // Put back, it is the directory before the first pass.
  restoreNewest();
  EXPECT_EQ(treeOf(fs), before);

  // A pass into another directory has a backup of its own there; the first
  // directory's, unfinished, stays for the next run into it.
  BackupGuard restarted(fs, kStart, AfterFailure::kKeep, BackupMaking::kMake);
  restarted.beforeFirstChange(planNow());
  fs.addDirectory("OTHER/");
  restarted.beforeFirstChange(planOf("OTHER/", {"SLUSER.DAT"}));
  EXPECT_EQ(restarted.backup()->directory, "OTHER/");
  EXPECT_EQ(backupsIn("OTHER/").size(), 1U);
  ASSERT_EQ(backups().size(), 1U);
  EXPECT_EQ(backups()[0].record->state, BackupState::kUnfinished);
}

// A run that finds the backup of one that did not end takes it over, so
// that it keeps the state before that run; what that run left over goes.
TEST_F(BackupGuardTest, TakesOverTheBackupOfARunThatDidNotEnd) {
  {
    BackupGuard finished(fs, kStart, AfterFailure::kRestore, BackupMaking::kMake);
    finished.beforeFirstChange(planNow());
    pass(finished, [] {});
  }
  const Tree afterFirst = treeOf(fs);
  {
    BackupGuard stopped(fs, kLater, AfterFailure::kRestore, BackupMaking::kMake);
    TargetPlan plan = planNow();
    plan.files.pop_back();
    stopped.beforeFirstChange(plan);
    convert(10);
    // Killed here: no word of the end reaches the backup.
  }
  fs.addDirectory("NEW/slconvert-backup-20261224-000000/");  // a making stopped
  fs.putFile("NEW/slconvert-backup-20261224-000000/SLCFIG.DAT", patterned(354, 50));
  fs.putFile("NEW/SLPLAN.DAT", patterned(172 * 3, 51));
  const Tree planned = treeOf(fs);

  BackupGuard dry(fs, kLater, AfterFailure::kRestore, BackupMaking::kPlanOnly);
  dry.beforeFirstChange(planNow());
  EXPECT_EQ(treeOf(fs), planned) << "planning changes nothing";
  EXPECT_TRUE(dry.backup()->adopted);
  EXPECT_EQ(dry.backup()->removedLeftOver,
            std::vector<std::string>{"slconvert-backup-20261224-000000"});

  BackupGuard guard(fs, kLater, AfterFailure::kRestore, BackupMaking::kMake);
  guard.beforeFirstChange(planNow());
  ASSERT_TRUE(guard.backup()->adopted);
  EXPECT_EQ(guard.backup()->folder, "slconvert-backup-20261223-080000");
  EXPECT_EQ(guard.backup()->removedLeftOver, dry.backup()->removedLeftOver);
  EXPECT_EQ(guard.backup()->record, dry.backup()->record) << "the dry run foresaw it";
  // SLPLAN.DAT was not covered: kept as it is now.
  EXPECT_EQ(guard.backup()->record.entries.back(),
            (BackupEntry{Kind::kKept, "SLPLAN.DAT", 516, {}}));
  EXPECT_EQ(backups().size(), 2U);
  convert(20);
  guard.conversionFailed(RunError(143, "", "stopped by SIGTERM"));
  ASSERT_EQ(guard.rollback().outcome, Rollback::Outcome::kRestored);
  Tree expected = afterFirst;
  expected.files["NEW/SLPLAN.DAT"] = patterned(172 * 3, 51);
  EXPECT_EQ(treeOf(fs), expected) << "as before the run that did not end";
}

// A backup that cannot be made (any call failing: no room, no right to
// write) fails the pass before the 2.05 directory has changed at all.
TEST_F(BackupGuardTest, ABackupThatCannotBeMadeChangesNothing) {
  const Tree before = treeOf(fs);
  int calls = 0;
  fs.setFaultRule([&](Operation, const std::string&) {
    ++calls;
    return 0;
  });
  {
    BackupGuard guard(fs, kStart, AfterFailure::kRestore, BackupMaking::kMake);
    guard.beforeFirstChange(planNow());
  }
  const int total = calls;
  ASSERT_GT(total, 15);
  for (int failing = 1; failing <= total; ++failing) {
    MemoryFileSystem::Operation failed{};
    calls = 0;
    fs = MemoryFileSystem();
    SetUp();
    fs.setFaultRule([&](Operation op, const std::string&) {
      if (++calls != failing) return 0;
      failed = op;
      return op == Operation::kWrite ? 61 : 75;
    });
    BackupGuard guard(fs, kStart, AfterFailure::kRestore, BackupMaking::kMake);
    const int code = codeOf([&] { guard.beforeFirstChange(planNow()); });
    EXPECT_EQ(code, failed == Operation::kWrite ? 61 : 75) << "call " << failing;
    EXPECT_EQ(treeOf(fs), before) << "call " << failing;
  }
}

// The plan of a pass whose byte copy writes a 2.05 "ALIENS.DAT" of 5000
// bytes, which a guard moving files of 4096 bytes and more moves.
class MovingGuardTest : public BackupGuardTest {
 protected:
  static constexpr std::uint64_t kMoveAt = 4096;

  void SetUp() override {
    BackupGuardTest::SetUp();
    fs.putFile("NEW/ALIENS.DAT", patterned(5000, 5));
  }

  TargetPlan planWithCopy() {
    TargetPlan plan = planNow();
    plan.files.push_back({"NEW/", "ALIENS.DAT", EntryKind::kExists, 5000, {}, false});
    return plan;
  }

  // The converted bytes: the byte copy's 3000, then the old tail.
  static Block convertedAliens() {
    Block bytes = patterned(3000, 6);
    const Block old = patterned(5000, 5);
    bytes.insert(bytes.end(), old.begin() + 3000, old.end());
    return bytes;
  }

  // What a pass writes, the byte copy into a new file among it.
  void convertWithCopy() {
    convert(10);
    fs.putFile("NEW/ALIENS.DAT", patterned(3000, 6));
  }
};

TEST_F(MovingGuardTest, MovesALargeCopyInAndGivesTheNewFileItsTail) {
  const Tree before = treeOf(fs);
  BackupGuard guard(fs, kStart, AfterFailure::kRestore, BackupMaking::kMake, kMoveAt);
  guard.beforeFirstChange(planWithCopy());
  const std::string folder = "NEW/" + guard.backup()->folder + "/";
  EXPECT_EQ(guard.backup()->record.entries.back(),
            (BackupEntry{Kind::kMoved, "ALIENS.DAT", 5000, {}}));
  EXPECT_EQ(fs.file("NEW/ALIENS.DAT"), Block{}) << "moved, not copied: an empty file in its place";
  EXPECT_EQ(fs.file(folder + "ALIENS.DAT"), before.files.at("NEW/ALIENS.DAT"));
  pass(guard, [&] { convertWithCopy(); });
  EXPECT_EQ(fs.file("NEW/ALIENS.DAT"), convertedAliens());
  EXPECT_EQ(backups()[0].record->state, BackupState::kFinished);

  // Undone, the file itself is back.
  restoreNewest();
  EXPECT_EQ(treeOf(fs), before);

  // A file that cannot be made again as it is (another user's, a link) is
  // copied instead; and so is a smaller one.
  fs.setNotRecreatable("NEW/ALIENS.DAT");
  BackupGuard copying(fs, kLater, AfterFailure::kRestore, BackupMaking::kMake, kMoveAt);
  copying.beforeFirstChange(planWithCopy());
  EXPECT_EQ(copying.backup()->record.entries.back(),
            (BackupEntry{Kind::kKept, "ALIENS.DAT", 5000, {}}));
  EXPECT_TRUE(fs.exists("NEW/ALIENS.DAT"));
  copying.conversionFailed(RunError(61, "", ""));
  EXPECT_EQ(treeOf(fs), before);
}

// A dialog pass that fails keeps what it wrote; a large file it moved into
// the backup is whole again where it stands: its old bytes when the pass
// failed before the byte copy, the copy's bytes and the old tail after it.
// The backup still holds it for --restore.
TEST_F(MovingGuardTest, AFailedDialogPassGivesAMovedFileItsBytesBack) {
  const Block old = patterned(5000, 5);
  for (const bool copied : {false, true}) {
    fs = MemoryFileSystem();
    SetUp();
    BackupGuard guard(fs, kStart, AfterFailure::kKeep, BackupMaking::kMake, kMoveAt);
    guard.beforeFirstChange(planWithCopy());
    const std::string folder = "NEW/" + guard.backup()->folder + "/";
    if (copied) {
      convertWithCopy();
    } else {
      convert(10);
    }
    guard.conversionFailed(RunError(61, "", ""));
    EXPECT_EQ(fs.file("NEW/ALIENS.DAT"), copied ? convertedAliens() : old) << copied;
    EXPECT_EQ(fs.file(folder + "ALIENS.DAT"), old) << copied;
    EXPECT_EQ(backups().size(), 1U) << copied;
  }
}

// A large file moved into a new backup whose making then fails, and that
// cannot be moved back either: the run says it could not put the directory
// back and which file, and the backup stays, whole, for --restore.
TEST_F(MovingGuardTest, ABackupThatCannotBeUndoneWhenItsMakingFailsIsSaid) {
  const Tree before = treeOf(fs);
  bool moved = false;
  fs.setFaultRule([&](Operation op, const std::string& path) {
    if (moved) return 75;
    moved = op == Operation::kRename && path == "NEW/ALIENS.DAT";
    return 0;
  });
  BackupGuard guard(fs, kStart, AfterFailure::kRestore, BackupMaking::kMake, kMoveAt);
  const TargetPlan plan = planWithCopy();
  EXPECT_EQ(codeOf([&] { guard.beforeFirstChange(plan); }), 75);
  const Rollback& rollback = guard.rollback();
  EXPECT_EQ(rollback.outcome, Rollback::Outcome::kFailed);
  ASSERT_TRUE(rollback.failure);
  const std::vector<std::string>& notRestored = rollback.failure->notRestored();
  EXPECT_NE(std::find(notRestored.begin(), notRestored.end(), "ALIENS.DAT"), notRestored.end());
  fs.setFaultRule({});
  ASSERT_EQ(backups().size(), 1U);
  // The backup that stays is the run's to tell of.
  ASSERT_TRUE(guard.backup());
  EXPECT_EQ(guard.backup()->folder, backups()[0].name);
  ASSERT_TRUE(backups()[0].standing());
  restoreNewest();
  EXPECT_EQ(treeOf(fs), before);
}

// A failure at any call of the backup, its moves, the tail and the end, or
// of the putting back after a failure: the 2.05 directory is as before, or,
// where the putting back itself failed, once a restore is run again.
TEST_F(MovingGuardTest, AFailureAnywhereLeavesTheDirectoryAsItWas) {
  const Tree before = treeOf(fs);
  for (const bool fails : {false, true}) {
    for (int n = 1;; ++n) {
      fs = MemoryFileSystem();
      SetUp();
      int calls = 0;
      bool faulted = false;
      fs.setFaultRule([&](Operation, const std::string&) {
        if (++calls != n) return 0;
        faulted = true;
        return 75;
      });
      BackupGuard guard(fs, kStart, AfterFailure::kRestore, BackupMaking::kMake, kMoveAt);
      const int code = codeOf([&] {
        guard.beforeFirstChange(planWithCopy());
        pass(guard, [&] {
          convertWithCopy();
          if (fails) throw RunError(61, "", "");
        });
      });
      if (!faulted) break;
      const std::string what = (fails ? "failed run, call " : "run, call ") + std::to_string(n);
      const Rollback& rollback = guard.rollback();
      if (rollback.outcome == Rollback::Outcome::kFailed || rollback.failure) {
        // Left for --restore, which puts it back or ends its removal.
        restoreAll();
      } else if (code == 0) {
        // The fault fell where it was no failure (the test's own writes).
        fs.setFaultRule({});
        ASSERT_EQ(fs.file("NEW/ALIENS.DAT"), convertedAliens()) << what;
        continue;
      } else {
        ASSERT_TRUE(code == 75 || code == 61) << what;
      }
      fs.setFaultRule({});
      ASSERT_EQ(treeOf(fs), before) << what;
    }
  }
}

TEST_F(BackupGuardTest, ADryRunPlansTheBackupAndChangesNothing) {
  const Tree before = treeOf(fs);
  int changes = 0;
  fs.setFaultRule([&](Operation op, const std::string&) {
    const bool changing = op == Operation::kWrite || op == Operation::kSetSize ||
                          op == Operation::kSetStamp || op == Operation::kMakeDirectory ||
                          op == Operation::kRemoveFile || op == Operation::kRemoveDirectory ||
                          op == Operation::kRename || op == Operation::kOpenOutput;
    if (changing) ++changes;
    return 0;
  });
  BackupGuard guard(fs, kStart, AfterFailure::kRestore, BackupMaking::kPlanOnly);
  guard.beforeFirstChange(planNow());
  guard.conversionFailed(RunError(61, "", ""));
  guard.conversionDone();
  guard.commit();
  EXPECT_EQ(changes, 0);
  for (const auto& [path, bytes] : before.files) EXPECT_EQ(fs.openCount(path), 0) << path;
  EXPECT_EQ(treeOf(fs), before);
  ASSERT_TRUE(guard.backup());
  EXPECT_TRUE(guard.backup()->folder.empty()) << "none made";
  EXPECT_EQ(guard.backup()->record.keptBytes(), 354U + 512U + 344U);
  EXPECT_EQ(guard.backup()->record.find("SLUSER.DAT")->kind, Kind::kCreated);
}

}  // namespace
}  // namespace slconvert
