#include "game/backup_guard.h"

#include <utility>

#include "base/run_error.h"

namespace slconvert {

BackupGuard::BackupGuard(FileSystem& fileSystem, const LocalTime& started,
                         AfterFailure afterFailure, BackupMaking making, std::uint64_t moveAtLeast)
    : fileSystem_(fileSystem),
      started_(started),
      afterFailure_(afterFailure),
      making_(making),
      moveAtLeast_(moveAtLeast) {}

RunBackup BackupGuard::lookAround(const TargetPlan& plan) {
  RunBackup run;
  run.directory = plan.targetDir;
  run.leftAlone = plan.backups->leftAlone();
  for (const SurveyedBackup& each : plan.backups->backups) {
    if (each.condition != BackupCondition::kIncomplete) continue;
    if (making_ == BackupMaking::kMake) removeIncomplete(*plan.directory, each);
    run.removedLeftOver.push_back(each.name);
  }
  return run;
}

bool BackupGuard::holdsBackupOf(const TargetPlan& plan) {
  if (!held_) return false;
  try {
    return held_->directory().self().identity == plan.directory->self().identity;
  } catch (const RunError&) {
    // Gone since (with its backup): this directory is another one.
    return false;
  }
}

void BackupGuard::beforeFirstChange(const TargetPlan& plan) {
  rollback_ = {};
  if (making_ == BackupMaking::kPlanOnly) {
    this->plan(plan);
    return;
  }
  // A pass after a restart of the dialog, into the directory of the pass
  // before (however spelled): the run's first backup stays its backup.
  if (holdsBackupOf(plan)) {
    held_->extend(plan, moveAtLeast_);
    backup_->record = held_->record();
    return;
  }
  held_.reset();
  backup_.reset();
  RunBackup run = lookAround(plan);
  const SurveyedBackup* newest = plan.backups->newestStanding();
  const bool adopt = newest != nullptr && newest->condition == BackupCondition::kUnfinished;
  held_.emplace(adopt ? HeldBackup::takeOver(plan.directory, *newest)
                      : HeldBackup::make(plan.directory, plan, started_,
                                         plan.backups->nextSequence(), moveAtLeast_));
  heldDirectory_ = plan.targetDir;
  // Known from here on, so that a rollback of what follows is told of it.
  run.folder = held_->name();
  run.adopted = held_->adopted();
  run.record = held_->record();
  run.firstAdded = held_->firstAdded();
  backup_ = std::move(run);
  try {
    // The first change: the large files moved in.
    if (adopt) {
      held_->extend(plan, moveAtLeast_);
    } else {
      held_->moveInFiles();
    }
  } catch (const RunError&) {
    rollBack();
    throw;
  }
  backup_->record = held_->record();
}

void BackupGuard::plan(const TargetPlan& plan) {
  RunBackup planned = lookAround(plan);
  const SurveyedBackup* newest = plan.backups->newestStanding();
  if (newest != nullptr && newest->condition == BackupCondition::kUnfinished) {
    planned.folder = newest->name;
    planned.adopted = true;
    planned.record = *newest->record;
    planned.firstAdded = newest->record->entries.size();
  } else {
    planned.record.sequence = plan.backups->nextSequence();
    planned.record.made = recordTime(started_);
  }
  for (const PlannedFile& file : plan.files) {
    if (planned.record.find(file.name) == nullptr) {
      planned.record.entries.push_back(plannedEntry(*plan.directory, file, moveAtLeast_));
    }
  }
  backup_ = std::move(planned);
}

void BackupGuard::conversionDone() {
  if (held_) held_->fillTails();
}

void BackupGuard::commit() {
  if (!held_) return;
  held_->commit(fileSystem_, heldDirectory_);
  backup_->record = held_->record();
}

void BackupGuard::conversionFailed(const RunError& /*failure*/) noexcept {
  if (!held_) return;
  if (afterFailure_ == AfterFailure::kRestore) {
    rollBack();
    return;
  }
  // What the pass wrote stays written. A large file moved into the backup
  // gets back the bytes the pass did not write over (all of them when it
  // failed before the byte copy), as a file copied into the backup kept
  // them where it stands; should that fail, the backup holds it still, for
  // --restore.
  try {
    held_->fillTails();
    held_->noteLinkedFiles(fileSystem_, heldDirectory_);
    held_->keepRecord();
  } catch (...) {
  }
}

void BackupGuard::rollBack() noexcept {
  try {
    try {
      held_->noteLinkedFiles(fileSystem_, heldDirectory_);
    } catch (const RunError&) {
      // A link that cannot be looked at now is left as it is.
    }
    held_->restore();
    rollback_.outcome = Rollback::Outcome::kRestored;
    held_.reset();
  } catch (const RestoreFailure& failure) {
    rollback_.outcome =
        failure.restored() ? Rollback::Outcome::kRestored : Rollback::Outcome::kFailed;
    rollback_.failure = failure;
    if (failure.restored()) held_.reset();
  } catch (...) {
    // No memory left to put the directory back: the backup stays for
    // --restore, and the failure of the run says enough.
    rollback_.outcome = Rollback::Outcome::kFailed;
  }
}

}  // namespace slconvert
