#include "game/backup_guard.h"

#include <utility>

#include "base/run_error.h"
#include "game/file_table.h"

namespace slconvert {

namespace {

// The planned files the record does not name yet, in the plan's order.
std::vector<const PlannedFile*> notCovered(const BackupRecord& record, const TargetPlan& plan) {
  std::vector<const PlannedFile*> files;
  for (const PlannedFile& file : plan.files) {
    if (record.find(file.name) == nullptr) files.push_back(&file);
  }
  return files;
}

}  // namespace

BackupGuard::Found BackupGuard::lookAround(std::string_view targetDir) {
  const std::vector<FoundBackup> backups = findBackups(fileSystem_, targetDir);
  Found found;
  const FoundBackup* newest = newestBackup(backups);
  if (newest != nullptr && newest->record.state == BackupState::kUnfinished) {
    checkBackupFiles(*newest, targetDir, fileSystem_.directorySeparator());
    found.adopted = *newest;
  } else if (newest != nullptr) {
    found.nextSequence = newest->record.sequence + 1;
  }
  for (const FoundBackup& each : backups) {
    if (each.leftOver()) found.leftOver.push_back(each.folder);
  }
  return found;
}

void checkBackupFiles(const FoundBackup& backup, std::string_view directory, char separator) {
  const std::string record =
      std::string(directory) + backup.folder + separator + std::string(kBackupRecordName);
  if (backup.condition == FoundBackup::Condition::kDamaged) {
    throw RunError(errorcode::kFileFailure, record, "not a backup record this program can read");
  }
  for (const BackupEntry& entry : backup.record.entries) {
    if (!isNamedIn(kTargetFiles, entry.name)) {
      throw RunError(errorcode::kFileFailure, record,
                     "names " + entry.name + ", which is no file of the 2.05 game");
    }
  }
}

void refuseFilesInUse(FileSystem& fileSystem, std::string_view directory,
                      const BackupRecord& record) {
  for (const BackupEntry& entry : record.entries) {
    if (fileSystem.fileUse(directory, entry.name) == FileUse::kInUse) {
      throw RunError(errorcode::kSharingConflict, std::string(directory) + entry.name,
                     std::string(kInUseReason));
    }
  }
}

BackupGuard::BackupGuard(FileSystem& fileSystem, const LocalTime& started,
                         AfterFailure afterFailure, BackupMaking making, std::uint64_t moveAtLeast)
    : fileSystem_(fileSystem),
      started_(started),
      afterFailure_(afterFailure),
      making_(making),
      moveAtLeast_(moveAtLeast) {}

bool BackupGuard::movable(const PlannedFile& file) {
  return isNamedIn(kCopiedFiles, file.name) && file.size >= moveAtLeast_ &&
         fileSystem_.recreatable(file.directory, file.name);
}

BackupEntry BackupGuard::entryOf(const PlannedFile& file, BackupFolder* folder) {
  BackupEntry entry;
  entry.name = file.name;
  switch (file.kind) {
    case EntryKind::kExists: {
      // Moved only once the record says so (moveIn).
      if (movable(file)) {
        entry.kind = BackupEntry::Kind::kMoved;
        entry.size = file.size;
        break;
      }
      const std::optional<std::uint64_t> size =
          folder != nullptr ? folder->keep(file.name) : std::optional(file.size);
      // A file gone since the plan was made is created by the run.
      if (!size) {
        entry.kind = BackupEntry::Kind::kCreated;
      } else {
        entry.size = *size;
      }
      break;
    }
    case EntryKind::kMissing:
      entry.kind = BackupEntry::Kind::kCreated;
      break;
    case EntryKind::kDanglingLink:
      entry.kind = BackupEntry::Kind::kLinked;
      break;
  }
  return entry;
}

bool BackupGuard::holdsBackupOf(std::string_view targetDir) {
  if (!held_) return false;
  FileIdentity held;
  try {
    held = fileSystem_.directoryIdentity(held_->directory());
  } catch (const RunError&) {
    // Gone since (with its backup): this directory is another one.
    return false;
  }
  return fileSystem_.directoryIdentity(targetDir) == held;
}

void BackupGuard::beforeFirstChange(const TargetPlan& plan) {
  restored_ = {};
  if (making_ == BackupMaking::kPlanOnly) {
    this->plan(plan);
    return;
  }
  // A pass after a restart of the dialog, into the directory of the pass
  // before (however spelled): the run's first backup stays its backup.
  if (holdsBackupOf(plan.targetDir)) {
    extend(plan);
    return;
  }
  held_.reset();
  backup_.reset();
  Found found = lookAround(plan.targetDir);
  for (const std::string& folder : found.leftOver) {
    BackupFolder(fileSystem_, plan.targetDir, folder).remove();
  }
  if (found.adopted) {
    const FoundBackup& adopted = *found.adopted;
    held_.emplace(fileSystem_, plan.targetDir, adopted.folder);
    backup_ = RunBackup{plan.targetDir,
                        adopted.folder,
                        true,
                        adopted.record,
                        adopted.record.entries.size(),
                        std::move(found.leftOver)};
    extend(plan);
    return;
  }
  makeNew(plan, found.nextSequence);
  backup_->removedLeftOver = std::move(found.leftOver);
}

void BackupGuard::makeNew(const TargetPlan& plan, std::uint64_t sequence) {
  BackupFolder folder = BackupFolder::make(fileSystem_, plan.targetDir, started_);
  BackupRecord record;
  record.sequence = sequence;
  record.made = recordTime(started_);
  try {
    for (const PlannedFile& file : plan.files) record.entries.push_back(entryOf(file, &folder));
    folder.writeRecord(record, true);
  } catch (...) {
    // Nothing of the 2.05 game has changed yet: the folder goes again, and
    // should that fail too, the next run removes it as incomplete.
    try {
      folder.remove();
    } catch (...) {
    }
    throw;
  }
  try {
    moveIn(folder, record);
  } catch (...) {
    // The large files moved so far go back, and then the folder. Should
    // they not go back, the backup stays for the next run to take over or
    // --restore to put back, and the run says so; a folder left after they
    // are back is removed by the next run.
    std::size_t done = 0;
    bool back = false;
    try {
      folder.restore(record, done);
      back = true;
      folder.removeRestored(record);
    } catch (...) {
      if (!back) noteRestoreFailed(record, done);
    }
    throw;
  }
  backup_ = RunBackup{plan.targetDir, folder.name(), false, std::move(record), 0, {}};
  held_.emplace(std::move(folder));
}

void BackupGuard::moveIn(BackupFolder& folder, const BackupRecord& record) {
  bool moved = false;
  for (const BackupEntry& entry : record.entries) {
    // A file in the folder was moved before (by the run this backup was
    // taken over from): what has its name now is that run's.
    if (entry.kind == BackupEntry::Kind::kMoved && !folder.holds(entry.name)) {
      moved = folder.moveIn(entry.name) || moved;
    }
  }
  if (moved) folder.syncEntries();
}

void BackupGuard::extend(const TargetPlan& plan) {
  BackupRecord& record = backup_->record;
  BackupFolder& folder = *held_;
  BackupRecord extended = record;
  // A large file moved back by a restore that was stopped is in the
  // directory again, as it is now.
  for (BackupEntry& entry : extended.entries) {
    if (entry.kind != BackupEntry::Kind::kMoved || folder.holds(entry.name)) continue;
    const FoundEntry found = fileSystem_.lookUp(plan.targetDir, entry.name);
    if (found.kind == EntryKind::kExists) {
      entry.size = found.size;
    } else {
      entry = BackupEntry{BackupEntry::Kind::kCreated, entry.name, 0};
    }
  }
  for (const PlannedFile* file : notCovered(record, plan)) {
    extended.entries.push_back(entryOf(*file, &folder));
  }
  if (extended != record) folder.writeRecord(extended, false);
  record = std::move(extended);
  moveIn(folder, record);
}

void BackupGuard::plan(const TargetPlan& plan) {
  Found found = lookAround(plan.targetDir);
  RunBackup planned{plan.targetDir, {}, false, {}, 0, std::move(found.leftOver)};
  if (found.adopted) {
    planned.folder = found.adopted->folder;
    planned.adopted = true;
    planned.record = found.adopted->record;
    planned.firstAdded = found.adopted->record.entries.size();
  } else {
    planned.record.sequence = found.nextSequence;
    planned.record.made = recordTime(started_);
  }
  for (const PlannedFile* file : notCovered(planned.record, plan)) {
    planned.record.entries.push_back(entryOf(*file, nullptr));
  }
  backup_ = std::move(planned);
}

void BackupGuard::conversionDone() {
  if (!held_ || backup_->record.state == BackupState::kFinished) return;
  BackupRecord finished = backup_->record;
  finished.state = BackupState::kFinished;
  try {
    for (const BackupEntry& entry : finished.entries) {
      if (entry.kind == BackupEntry::Kind::kMoved) held_->fillTail(entry);
    }
    held_->writeRecord(finished, false);
  } catch (...) {
    // The conversion is whole, but a later run would take the backup for
    // that of a run that did not end: a run that restores after a failure
    // puts the directory back instead.
    if (afterFailure_ == AfterFailure::kRestore) restoreNow();
    throw;
  }
  backup_->record = std::move(finished);
}

void BackupGuard::conversionFailed(const RunError& /*failure*/) noexcept {
  if (afterFailure_ == AfterFailure::kRestore) {
    restoreNow();
    return;
  }
  if (!held_) return;
  // What the pass wrote stays written. A large file moved into the backup
  // gets back the bytes the pass did not write over (all of them when it
  // failed before the byte copy), as a file copied into the backup kept
  // them where it stands.
  for (const BackupEntry& entry : backup_->record.entries) {
    if (entry.kind != BackupEntry::Kind::kMoved) continue;
    try {
      held_->fillTail(entry);
    } catch (...) {
      // The backup holds it still, for --restore.
    }
  }
}

void BackupGuard::noteRestoreFailed(const BackupRecord& record, std::size_t done) noexcept {
  restored_.outcome = RestoreAfterFailure::Outcome::kFailed;
  restored_.failure = std::current_exception();
  try {
    restored_.notRestored = record.namesFrom(done);
  } catch (...) {
    // No memory left for the names: the failure says enough.
  }
}

void BackupGuard::restoreNow() noexcept {
  if (!held_) return;
  const BackupRecord& record = backup_->record;
  std::size_t done = 0;
  try {
    held_->restore(record, done);
  } catch (...) {
    noteRestoreFailed(record, done);
    return;
  }
  restored_.outcome = RestoreAfterFailure::Outcome::kRestored;
  try {
    held_->removeRestored(record);
  } catch (...) {
    restored_.removal = std::current_exception();
  }
  held_.reset();
}

}  // namespace slconvert
