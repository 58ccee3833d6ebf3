// The backup of what a run changes in the 2.05 directory: made before a
// pass's first change there, marked finished when the conversion has ended
// well, and, for a run from the command line, put back when it failed.
//
// Before the first change of a pass the guard looks at the backups already in
// the 2.05 directory (files/backup_folder.h). One left over (incomplete, left
// by a run stopped while making it, or restored and not yet removed) is
// removed. When the newest complete one is unfinished, its run was stopped or
// lost its power after changing the directory: the guard takes that backup
// over instead of making one, so that it keeps standing for the state before
// that first, interrupted run. Otherwise it makes a new backup: a copy of
// every 2.05 file of the plan that exists (a large byte copy's destination
// moved in whole instead) and the names of those that will be created. A
// file of the plan that the backup does not cover yet (a pass after a
// restart of the dialog, a backup taken over) is added to it, its bytes as
// they are now.
//
// One guard serves one run of the program: after a restart of the dialog the
// pass into the same 2.05 directory keeps the run's first backup, the state
// before its first write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.h"
#include "files/backup_folder.h"
#include "files/file_system.h"
#include "game/target_plan.h"

namespace slconvert {

// What a run does with its backup when a pass fails after its first change.
enum class AfterFailure {
  kRestore,  // put the 2.05 directory back and remove the backup (command line)
  kKeep,     // keep what was written and the backup, for --restore (dialog)
};

// Whether the guard makes its backup, or only works out what a run would make
// (a dry run, which changes nothing).
enum class BackupMaking { kMake, kPlanOnly };

// A byte copy's destination at least this long is moved into the backup
// whole, where the file system allows (FileSystem::recreatable), rather than
// copied: the byte copy then writes a new file in its place, and the end of
// the conversion gives it the tail of the moved one that the copy keeps.
// Copying a file of this length costs some tens of milliseconds; moving one
// of a few GiB saves reading and writing it once more (bench/backup_bench.sh).
inline constexpr std::uint64_t kMoveAtLeast = std::uint64_t{16} << 20;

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
  // The backup folders left over that were removed (or, in a dry run, would
  // be).
  std::vector<std::string> removedLeftOver;
};

// How putting the 2.05 directory back after a failure went.
struct RestoreAfterFailure {
  enum class Outcome {
    kNotTried,  // no failure after the first change, or a run that keeps
    kRestored,  // the directory is as it was, the backup removed
    kFailed,    // not all of it: the backup stays
  };
  Outcome outcome = Outcome::kNotTried;
  // kFailed: why, and the files that may not be as they were.
  std::exception_ptr failure;
  std::vector<std::string> notRestored;
  // kRestored, but the folder could not be removed afterwards: why.
  std::exception_ptr removal;
};

// Refuses a backup found in directory that a run may not take over or put
// back: 75, naming its record, for one whose record cannot be read, or that
// names a file that is no file of the 2.05 game (the case of a to z ignored).
// An incomplete one passes.
void checkBackupFiles(const FoundBackup& backup, std::string_view directory, char separator);

// Refuses, with 70 "in use by another program" naming it, a file of the
// record in directory that another program holds open (FileSystem::fileUse),
// so that a game that is running is not written under it.
void refuseFilesInUse(FileSystem& fileSystem, std::string_view directory,
                      const BackupRecord& record);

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
  // removed again.
  void beforeFirstChange(const TargetPlan& plan) override;

  // Gives each file that took the name of one moved into the backup the
  // tail the byte copy keeps (BackupFolder::fillTail), then marks the backup
  // finished. When that fails and the run restores after a failure, the
  // directory is put back before the failure goes on.
  void conversionDone() override;

  // Puts the 2.05 directory back, for a run that restores after a failure.
  void conversionFailed(const RunError& failure) noexcept override;

  // The backup of the last pass, if it got that far.
  const std::optional<RunBackup>& backup() const { return backup_; }
  const RestoreAfterFailure& restoreAfterFailure() const { return restored_; }

 private:
  // What a pass finds in the 2.05 directory before its first change.
  struct Found {
    // The newest backup, when it is unfinished: the pass takes it over.
    std::optional<FoundBackup> adopted;
    // The sequence number of a new backup: one past the newest's.
    std::uint64_t nextSequence = 1;
    // The folders left over (incomplete, or restored), which a pass removes.
    std::vector<std::string> leftOver;
  };
  // Looks for the backups in targetDir, changing nothing. Throws 75 when
  // the backup to take over is damaged or names a file that is no file of
  // the 2.05 game (checkBackupFiles).
  Found lookAround(std::string_view targetDir);
  // Whether the backup held is in targetDir (the same directory, however
  // spelled).
  bool holdsBackupOf(std::string_view targetDir);
  // Makes a new backup of the plan's files in the 2.05 directory.
  void makeNew(const TargetPlan& plan, std::uint64_t sequence);
  // Adds the plan's files the held backup does not cover yet, and takes in
  // what a stopped restore moved back.
  void extend(const TargetPlan& plan);
  // Whether a planned file is moved into the backup rather than copied.
  bool movable(const PlannedFile& file);
  // Moves into folder every file the record says is moved and the folder
  // does not hold yet, and makes the entries durable. The record must be
  // durable first.
  static void moveIn(BackupFolder& folder, const BackupRecord& record);
  // The entry of a planned file, keeping its bytes in folder (nothing kept
  // when folder is null: planning only).
  BackupEntry entryOf(const PlannedFile& file, BackupFolder* folder);
  // Works out, changing nothing, the backup a run would make or take over.
  void plan(const TargetPlan& plan);
  // Puts the directory back from the held backup and removes it, noting how
  // that went.
  void restoreNow() noexcept;
  // Within a handler of the failure of putting record back, of which done
  // entries are back: notes the failure and the names of the others.
  void noteRestoreFailed(const BackupRecord& record, std::size_t done) noexcept;

  FileSystem& fileSystem_;
  LocalTime started_;
  AfterFailure afterFailure_;
  BackupMaking making_;
  std::uint64_t moveAtLeast_;
  // The backup made or taken over.
  std::optional<BackupFolder> held_;
  std::optional<RunBackup> backup_;
  RestoreAfterFailure restored_;
};

}  // namespace slconvert
