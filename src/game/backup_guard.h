// The backup of what a run changes in the 2.05 directory: made before a
// pass's first change there, marked finished as the pass's last step, and,
// for a run from the command line, put back when the pass failed.
//
// Before the first change of a pass the guard goes by the survey of the
// folders named like backups that the pass's checks made (game/undo.h): the
// incomplete ones are removed, the damaged and the foreign ones left alone
// and named. When the newest standing backup is unfinished, its run was
// stopped or lost its power after changing the directory: the guard takes
// that backup over instead of making one, so that it keeps standing for the
// state before that first, interrupted run. Otherwise it makes a new backup.
// A file of the plan that the backup does not cover yet (a pass after a
// restart of the dialog, a backup taken over) is added to it, its bytes as
// they are now.
//
// One guard serves one run of the program: after a restart of the dialog the
// pass into the same 2.05 directory keeps the run's first backup, the state
// before its first write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/local_time.h"
#include "files/backup_record.h"
#include "files/file_system.h"
#include "game/target_plan.h"
#include "game/undo.h"

namespace slconvert {

// What a run does with its backup when a pass fails after its first change.
enum class AfterFailure {
  kRestore,  // put the 2.05 directory back and remove the backup (command line)
  kKeep,     // keep what was written and the backup, for --restore (dialog)
};

// Whether the guard makes its backup, or only works out what a run would make
// (a dry run, which changes nothing).
enum class BackupMaking { kMake, kPlanOnly };

// A run's backup as the summary tells it.
struct RunBackup {
  // The 2.05 directory prefix and the folder's name in it. For a new backup
  // of a dry run, which makes none, the name is empty.
  std::string directory;
  std::string folder;
  // An unfinished backup of an earlier run, taken over.
  bool adopted = false;
  // What the backup holds (for a dry run: would hold).
  BackupRecord record;
  // The entries from this one on were added by this run; those before, of a
  // backup taken over, by the run that made it.
  std::size_t firstAdded = 0;
  // The incomplete backup folders that were removed (or, in a dry run,
  // would be).
  std::vector<std::string> removedLeftOver;
  // The damaged and foreign folders left alone.
  std::vector<LeftAlone> leftAlone;
};

// How putting the 2.05 directory back after a failure went.
struct Rollback {
  enum class Outcome {
    kNotTried,  // no failure after the first change, or a run that keeps
    kRestored,  // the directory is as it was (with a failure: the backup
                // folder could not be removed)
    kFailed,    // not all of it: the backup stays
  };
  Outcome outcome = Outcome::kNotTried;
  std::optional<RestoreFailure> failure;
};

class BackupGuard final : public ChangeGuard {
 public:
  // Works on fileSystem, which must outlive the guard; a new backup is named
  // after started, the run's start. moveAtLeast is kMoveAtLeast but in
  // tests.
  BackupGuard(FileSystem& fileSystem, const LocalTime& started, AfterFailure afterFailure,
              BackupMaking making, std::uint64_t moveAtLeast = kMoveAtLeast);

  // Makes, takes over or extends the backup for the plan's 2.05 directory
  // (or, planning only, works out what it would be) as the header says. A
  // failure leaves the 2.05 directory as it was: a folder half made is
  // given up again, the large files moved in moved back first.
  void beforeFirstChange(const TargetPlan& plan) override;

  // Gives each file that took the name of one moved into the backup the
  // tail the byte copy keeps (BackupFolder::fillTail).
  void conversionDone() override;

  // Marks the backup finished.
  void commit() override;

  // A run that restores after a failure puts the 2.05 directory back; one
  // that keeps gives the files moved into the backup the tails the pass did
  // not write over and notes in the record what it made through links.
  void conversionFailed(const RunError& failure) noexcept override;

  // The backup of the last pass, if it got that far.
  const std::optional<RunBackup>& backup() const { return backup_; }
  const Rollback& rollback() const { return rollback_; }

 private:
  // Works out, changing nothing, the backup a run would make or take over.
  void plan(const TargetPlan& plan);
  // What the survey of the plan's directory says of its folders, for the
  // run's backup: the incomplete ones removed (unless planning only), the
  // damaged and foreign ones left alone.
  RunBackup lookAround(const TargetPlan& plan);
  // Whether the backup held is in the plan's directory (the same directory,
  // however spelled).
  bool holdsBackupOf(const TargetPlan& plan);
  // Puts the directory back from the held backup and gives it up, noting
  // how that went.
  void rollBack() noexcept;

  FileSystem& fileSystem_;
  LocalTime started_;
  AfterFailure afterFailure_;
  BackupMaking making_;
  std::uint64_t moveAtLeast_;
  // The backup made or taken over, and the 2.05 directory prefix it is in.
  std::optional<HeldBackup> held_;
  std::string heldDirectory_;
  std::optional<RunBackup> backup_;
  Rollback rollback_;
};

}  // namespace slconvert
