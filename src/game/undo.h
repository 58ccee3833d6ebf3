// The undo of conversions in one place: what the folders named like backups
// in a 2.05 directory are (the survey), the making of a run's backup, the
// taking over of one whose run did not end, its giving up, and the putting
// back of the directory from it. The conversion, its dry run, --restore and
// the rollback of a failed run all go through here, by the handle of the
// 2.05 directory (files/file_system.h, Folder), following no link.
//
// A folder named like a backup (files/backup_record.h) is one of:
//   - finished: its record says so, and every copy it names is there, a
//     regular file of the recorded length (a file it moved in may be back in
//     the directory, moved back by a restore that stopped);
//   - unfinished: the same, but its run did not end: it may have changed the
//     directory;
//   - incomplete: no record (its making was cut short before any change, or
//     its giving up after its record had gone), and nothing in it but
//     regular files of the user's named as 2.05 game files, a draft of the
//     record and the mark of a restore done; an old record saying
//     "restored" counts as that mark;
//   - damaged: a record that cannot be read, one that names a file that is no
//     2.05 game file, copies missing, of the wrong length or not regular
//     files, or anything in it that no backup of this program holds (also
//     beside the mark of a restore done: a restore stopped there, which a
//     restore finishes only once that is removed by hand);
//   - foreign: a symbolic link, a file, anything but a directory, or a
//     directory of another user's.
// Only finished and unfinished backups are undone or taken over, only
// incomplete ones removed; a damaged or a foreign folder is never removed,
// written, followed or taken over: the callers name it, and go on.
//
// A backup given up (its making failed, it was restored) loses its record
// first, durably, then its copies, so that no record ever names copies that
// are gone: a failure halfway leaves an incomplete folder, which the next run
// removes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.h"
#include "base/run_error.h"
#include "files/backup_folder.h"
#include "files/backup_record.h"
#include "files/file_system.h"
#include "game/target_plan.h"

namespace slconvert {

// What a folder named like a backup is (the header tells each).
enum class BackupCondition { kFinished, kUnfinished, kIncomplete, kDamaged, kForeign };

// One folder named like a backup, as the survey found it.
struct SurveyedBackup {
  std::string name;  // its name in the 2.05 directory
  BackupCondition condition = BackupCondition::kForeign;
  // Its record, where one could be read (finished, unfinished, and a
  // damaged folder whose copies do not match its record).
  std::optional<BackupRecord> record;
  // Damaged or foreign: what is wrong, in a few words ("a symbolic link",
  // "SLUSER.DAT: missing").
  std::string problem;
  // What the entry is (a directory, a link, a file), not followed, and its
  // identity.
  EntryType type = EntryType::kMissing;
  FileIdentity identity;
  // A directory of the user's: the folder, open, with the identities of the
  // regular files in it.
  std::shared_ptr<Folder> folder;
  std::vector<FileIdentity> files;
  // Finished, unfinished or incomplete: every entry in the folder but its
  // record, each proved to be one this program makes there.
  std::vector<std::string> ownEntries;
  // Incomplete: it was given up after the directory was put back from it
  // (it holds the mark of a restore done, or nothing at all), so that a
  // restore stopped while removing it is finished, not followed by another.
  // Damaged: it holds the mark, and a file of another program's besides,
  // which keeps the restore from being finished.
  bool restoredAlready = false;

  // Whether it is a backup a run takes over or --restore undoes.
  bool standing() const {
    return condition == BackupCondition::kFinished || condition == BackupCondition::kUnfinished;
  }
};

// A folder named like a backup that every run leaves alone: damaged or
// foreign.
struct LeftAlone {
  std::string folder;  // its name in the 2.05 directory
  BackupCondition condition = BackupCondition::kForeign;
  std::string problem;
};

// Every folder named like a backup in a 2.05 directory, in name order.
struct Survey {
  std::vector<SurveyedBackup> backups;

  // The damaged and foreign folders, in name order.
  std::vector<LeftAlone> leftAlone() const;
  // The standing backup of the highest sequence number; nullptr when there
  // is none.
  const SurveyedBackup* newestStanding() const;
  // One more than the highest sequence number of any record read.
  std::uint64_t nextSequence() const;
  // The standing backup of that name; nullptr when there is none.
  const SurveyedBackup* standing(std::string_view name) const;
  // The standing backups, the newest (highest sequence number) first.
  std::vector<const SurveyedBackup*> standingNewestFirst() const;
  // The backups to put back, the newest first, to go back to the state
  // before the conversion of the standing backup named: it and every
  // standing one newer. Throws 76 when no standing backup has that name (75
  // naming it when the folder is there but damaged or foreign), and 75 when
  // a damaged backup newer than it stands in the way (its record read, its
  // copies not whole).
  std::vector<const SurveyedBackup*> wayBackTo(const std::string& directory,
                                               std::string_view name) const;
};

// Looks at every entry of directory named like a backup, changing nothing:
// each is looked at without being followed, each directory opened by the
// handle of directory. Throws what the file system throws (a directory that
// may not be listed, a failure to read).
Survey surveyBackups(Folder& directory);

// A failure to put the 2.05 directory back: the failure met, and the names
// of the files that may not be as they were (none when everything was put
// back and only the backup's removal failed).
class RestoreFailure : public RunError {
 public:
  RestoreFailure(const RunError& failure, std::vector<std::string> notRestored);
  const std::vector<std::string>& notRestored() const { return notRestored_; }
  // Whether every file was put back and only the removal of the backup
  // failed.
  bool restored() const { return notRestored_.empty(); }

 private:
  std::vector<std::string> notRestored_;
};

// What a restore did to one file of its backup.
struct RestoredFile {
  enum class Outcome {
    kPutBack,     // its bytes, permission bits and time written back
    kAsKept,      // it was as the backup kept it: nothing written
    kMovedBack,   // moved back from the backup
    kRemoved,     // the conversion created it: removed
    kGone,        // the conversion created it, and it is gone already
    kEmptied,     // created through a link: emptied
    kLeftAsItIs,  // created through a link that now leads to a file the
                  // backup cannot tell to be the conversion's: left alone
  };
  BackupEntry entry;
  Outcome outcome = Outcome::kPutBack;
};

// The restore of one standing backup, checked and ready to be applied.
class Restore {
 public:
  // Checks everything the restore of backup into directory needs, changing
  // nothing: every copy there and of its recorded length; no 2.05 file that
  // the restore writes, replaces or removes a symbolic link (unless it was
  // one when the backup was made), a directory, held open by another program
  // (70), or one that may not be written (75, with the system's reason); the
  // directory and the folder open to changes and, where the system holds a
  // removal back (Windows), none of the folder's files or the folder itself
  // held by another program (70). Throws the first refusal, naming it.
  static Restore check(Folder& directory, const SurveyedBackup& backup);

  // Puts the directory back, in the record's order, skipping the files that
  // are as kept; makes the directory's entries durable; then gives the
  // backup up (its record first). Never heeds a stop. Throws RestoreFailure:
  // with the names not put back for a failure while they are, with none for
  // a failure while the backup is removed.
  std::vector<RestoredFile> apply();

  const BackupRecord& record() const { return record_; }

 private:
  Restore(Folder& directory, const SurveyedBackup& backup);

  BackupFolder folder_;
  BackupRecord record_;
  std::vector<std::string> ownEntries_;
  // What each entry of the record needs, found by check.
  std::vector<RestoredFile::Outcome> steps_;
};

// How a backup is given up.
enum class GivenUp {
  kUnused,    // it was never relied on: its making failed, or it is left over
  kRestored,  // the directory was put back from it
};

// Gives up a backup: its record first, durably (removed, or for one put
// back made the mark of a restore done), then the entries proved its own,
// then the folder.
void giveUp(BackupFolder& folder, const std::vector<std::string>& ownEntries, GivenUp how);

// Removes an incomplete backup found by the survey.
void removeIncomplete(Folder& directory, const SurveyedBackup& backup);

// A byte copy's destination at least this long is moved into the backup
// whole, where the file system allows (Folder::recreatable), rather than
// copied: the byte copy then writes a new file in its place, and the end of
// the conversion gives it the tail of the moved one that the copy keeps.
// Copying a file of this length costs some tens of milliseconds; moving one
// of a few GiB saves reading and writing it once more (bench/backup_bench.sh).
inline constexpr std::uint64_t kMoveAtLeast = std::uint64_t{16} << 20;

// The backup a run holds: made for its first pass into the 2.05 directory,
// or taken over from a run that did not end.
class HeldBackup {
 public:
  // Makes a new backup of the plan's files in the plan's directory, named
  // after started, with the sequence number given: a copy of every file of
  // the plan that exists (a large byte copy's destination moved in whole
  // instead, once the record is durable) and the names of those that will
  // be created, the record "unfinished" and durable before it returns. A
  // failure leaves the directory as it was: the folder is given up (and
  // the files moved in moved back first).
  static HeldBackup make(std::shared_ptr<Folder> directory, const TargetPlan& plan,
                         const LocalTime& started, std::uint64_t sequence,
                         std::uint64_t moveAtLeast);

  // Takes over the unfinished backup surveyed, for a new pass: it keeps
  // standing for the state before the first run that changed the directory
  // under it.
  static HeldBackup takeOver(std::shared_ptr<Folder> directory, const SurveyedBackup& backup);

  // Moves into the folder every file the record says is moved and the folder
  // does not hold yet (a large byte copy's destination), each replaced by an
  // empty file of its name, and makes the entries durable: the first change
  // of a pass under a new backup. The record is durable before.
  void moveInFiles();

  // What the record needs for a pass of the plan: the plan's files the
  // backup does not name yet are added (kept as they are now), and a large
  // file that a restore stopped midway had moved back is moved in again;
  // the record is written first when it changed.
  void extend(const TargetPlan& plan, std::uint64_t moveAtLeast);

  // Gives each file that took the name of one moved into the backup the tail
  // the byte copy keeps (BackupFolder::fillTail).
  void fillTails();

  // Notes the identity of each file the pass created through a link in
  // targetDir (the prefix of the backup's directory, as the pass opens its
  // files), as the link leads now, so that a restore empties only that file.
  void noteLinkedFiles(FileSystem& fileSystem, std::string_view targetDir);

  // noteLinkedFiles, then marks the backup finished, durably: the last step
  // of a pass that ended well.
  void commit(FileSystem& fileSystem, std::string_view targetDir);

  // Writes the record as it stands (still unfinished), for a run that keeps
  // what a failed pass wrote: with the files made through links noted.
  void keepRecord();

  // Puts the directory back as the backup holds it and gives the backup up:
  // Restore::check and apply. Throws what they throw.
  std::vector<RestoredFile> restore();

  const std::string& name() const { return folder_.name(); }
  std::string path() const { return folder_.path(); }
  const BackupRecord& record() const { return record_; }
  // The entries from this one on were added by this run; those before, of a
  // backup taken over, by the run that made it.
  std::size_t firstAdded() const { return firstAdded_; }
  bool adopted() const { return adopted_; }
  // The 2.05 directory the backup is in.
  Folder& directory() { return *directory_; }

 private:
  HeldBackup(std::shared_ptr<Folder> directory, BackupFolder folder, BackupRecord record,
             std::size_t firstAdded, bool adopted);
  std::shared_ptr<Folder> directory_;
  BackupFolder folder_;
  BackupRecord record_;
  std::size_t firstAdded_ = 0;
  bool adopted_ = false;
};

// The entry a backup of the plan's file would make, without keeping
// anything: for a dry run's plan, and the record of a new backup.
BackupEntry plannedEntry(Folder& directory, const PlannedFile& file, std::uint64_t moveAtLeast);

}  // namespace slconvert
