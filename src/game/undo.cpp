#include "game/undo.h"

#include <algorithm>
#include <map>
#include <utility>

#include "game/file_table.h"

namespace slconvert {

namespace {

// Whether a folder's entry is one a backup of this program holds besides its
// record: a copy (a regular file of the user's named as a 2.05 game file),
// or a draft of the record, which is always made anew.
bool isOwnEntry(std::string_view name, const EntryStatus& status) {
  if (name == kBackupDraftName) {
    return status.type == EntryType::kFile || status.type == EntryType::kLink;
  }
  if (name == kBackupRestoredName) return status.type == EntryType::kFile;
  return status.type == EntryType::kFile && status.ours && isNamedIn(kTargetFiles, name);
}

// Says what the folder of backup, a directory of the user's in directory,
// is, and what in it is its own.
void inspect(Folder& directory, SurveyedBackup& backup) {
  Folder& folder = *backup.folder;
  std::map<std::string, EntryStatus, std::less<>> entries;
  for (const std::string& name : folder.list()) {
    const EntryStatus status = folder.status(name);
    if (status.type == EntryType::kMissing) continue;  // gone since the listing
    if (status.type == EntryType::kFile) backup.files.push_back(status.identity);
    entries.emplace(name, status);
  }
  const auto damaged = [&](std::string problem) {
    backup.condition = BackupCondition::kDamaged;
    backup.problem = std::move(problem);
  };
  for (const auto& [name, status] : entries) {
    if (name == kBackupRecordName || isOwnEntry(name, status)) continue;
    // Put back already, but kept by another program's file: what is left
    // must go by hand before a restore goes on.
    if (!entries.contains(kBackupRecordName) && entries.contains(kBackupRestoredName)) {
      backup.restoredAlready = true;
      return damaged("put back already, but it holds " + name +
                     ", which no backup holds: remove that by hand");
    }
    return damaged(name + ": nothing a backup holds");
  }
  for (const auto& [name, status] : entries) {
    if (name != kBackupRecordName) backup.ownEntries.push_back(name);
  }
  const auto recordEntry = entries.find(kBackupRecordName);
  if (recordEntry == entries.end()) {
    backup.condition = BackupCondition::kIncomplete;
    backup.restoredAlready = entries.empty() || entries.contains(kBackupRestoredName);
    return;
  }
  if (recordEntry->second.type != EntryType::kFile || recordEntry->second.size > kLongestRecord) {
    return damaged(std::string(kBackupRecordName) + ": not a record this program writes");
  }
  const std::optional<std::string> text = readBackupRecord(folder);
  std::optional<BackupRecord> record = text ? parseRecord(*text) : std::nullopt;
  if (!record) {
    return damaged(std::string(kBackupRecordName) + ": not a backup record this program can read");
  }
  backup.record = std::move(record);
  for (const BackupEntry& entry : backup.record->entries) {
    if (!isNamedIn(kTargetFiles, entry.name)) {
      return damaged(std::string(kBackupRecordName) + ": names " + entry.name +
                     ", which is no file of the 2.05 game");
    }
    if (!entry.holdsBytes()) continue;
    const auto copy = entries.find(entry.name);
    if (copy == entries.end()) {
      // A file moved in may have been moved back by a restore that stopped.
      const EntryStatus back = directory.status(entry.name);
      if (entry.kind == BackupEntry::Kind::kMoved && back.type == EntryType::kFile &&
          back.size == entry.size) {
        continue;
      }
      return damaged(entry.name + ": missing from the backup");
    }
    if (copy->second.size != entry.size) {
      return damaged(entry.name + ": holds " + std::to_string(copy->second.size) +
                     " bytes, the backup's record " + std::to_string(entry.size));
    }
  }
  switch (backup.record->state) {
    case BackupState::kFinished:
      backup.condition = BackupCondition::kFinished;
      break;
    case BackupState::kUnfinished:
      backup.condition = BackupCondition::kUnfinished;
      break;
    case BackupState::kRestored:
      // Put back by an earlier version, which stopped while removing it.
      backup.condition = BackupCondition::kIncomplete;
      backup.restoredAlready = true;
      break;
  }
}

[[noreturn]] void refuse(const std::string& path, std::string reason) {
  throw RunError(errorcode::kFileFailure, path, std::move(reason));
}

// Refuses a 2.05 file that a restore would write or move a file over but
// that is no regular file (or missing) now.
void refuseNoFile(const EntryStatus& now, const std::string& path) {
  switch (now.type) {
    case EntryType::kMissing:
    case EntryType::kFile:
      return;
    case EntryType::kLink:
      refuse(path, "is a symbolic link now, where the backup kept a file");
    case EntryType::kDirectory:
    case EntryType::kOther:
      refuse(path, "not a regular file");
  }
}

// Refuses a file that another program holds open, so that a game that is
// running is not written under it.
void refuseInUse(Folder& directory, const std::string& name) {
  if (directory.fileUse(name) == FileUse::kInUse) {
    throw RunError(errorcode::kSharingConflict, directory.prefix() + name,
                   std::string(kInUseReason));
  }
}

// Refuses a file whose bytes a restore would put back but whose permission
// bits and time it could not (another user's), before anything is written.
void refuseUnstampable(Folder& directory, const BackupEntry& entry, const std::string& path) {
  const std::unique_ptr<FolderFile> file =
      entry.link ? directory.openLinked(entry.name, *entry.link, FileAccess::kRead)
                 : directory.openFile(entry.name, FileAccess::kRead);
  if (file && !file->stampSettable()) {
    refuse(path, "another user's file: its permission bits and time cannot be put back");
  }
}

// Whether an outcome changes the file.
bool changes(RestoredFile::Outcome outcome) {
  using Outcome = RestoredFile::Outcome;
  return outcome != Outcome::kAsKept && outcome != Outcome::kGone &&
         outcome != Outcome::kLeftAsItIs;
}

}  // namespace

std::vector<LeftAlone> Survey::leftAlone() const {
  std::vector<LeftAlone> folders;
  for (const SurveyedBackup& backup : backups) {
    if (backup.condition == BackupCondition::kDamaged ||
        backup.condition == BackupCondition::kForeign) {
      folders.push_back({backup.name, backup.condition, backup.problem});
    }
  }
  return folders;
}

const SurveyedBackup* Survey::newestStanding() const {
  const SurveyedBackup* newest = nullptr;
  for (const SurveyedBackup& backup : backups) {
    if (!backup.standing()) continue;
    if (newest == nullptr || backup.record->sequence > newest->record->sequence) newest = &backup;
  }
  return newest;
}

std::uint64_t Survey::nextSequence() const {
  std::uint64_t highest = 0;
  for (const SurveyedBackup& backup : backups) {
    if (backup.record) highest = std::max(highest, backup.record->sequence);
  }
  return highest + 1;
}

const SurveyedBackup* Survey::standing(std::string_view name) const {
  for (const SurveyedBackup& backup : backups) {
    if (backup.name == name && backup.standing()) return &backup;
  }
  return nullptr;
}

std::vector<const SurveyedBackup*> Survey::standingNewestFirst() const {
  std::vector<const SurveyedBackup*> found;
  for (const SurveyedBackup& backup : backups) {
    if (backup.standing()) found.push_back(&backup);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const SurveyedBackup* a, const SurveyedBackup* b) {
                     return a->record->sequence > b->record->sequence;
                   });
  return found;
}

std::vector<const SurveyedBackup*> Survey::wayBackTo(const std::string& directory,
                                                     std::string_view name) const {
  const SurveyedBackup* target = standing(name);
  if (target == nullptr) {
    for (const SurveyedBackup& backup : backups) {
      if (backup.name == name) {
        throw RunError(errorcode::kFileFailure, directory + backup.name,
                       "cannot be put back: " +
                           std::string(backup.condition == BackupCondition::kIncomplete
                                           ? "its making was cut short, it holds no record"
                                           : backup.problem));
      }
    }
    throw RunError(errorcode::kPathNotFound, directory + std::string(name),
                   "no backup of that name in this directory");
  }
  const std::uint64_t from = target->record->sequence;
  for (const SurveyedBackup& backup : backups) {
    if (backup.condition == BackupCondition::kDamaged && backup.record &&
        backup.record->sequence > from) {
      throw RunError(errorcode::kFileFailure, directory + backup.name,
                     "damaged (" + backup.problem + "), and newer than " + std::string(name) +
                         ": the way back to it goes through this backup");
    }
  }
  std::vector<const SurveyedBackup*> way;
  for (const SurveyedBackup* backup : standingNewestFirst()) {
    if (backup->record->sequence >= from) way.push_back(backup);
  }
  return way;
}

Survey surveyBackups(Folder& directory) {
  Survey survey;
  for (const std::string& name : directory.list()) {
    if (!isBackupFolderName(name)) continue;
    SurveyedBackup backup;
    backup.name = name;
    const EntryStatus status = directory.status(name);
    if (status.type == EntryType::kMissing) continue;  // gone since the listing
    backup.type = status.type;
    backup.identity = status.identity;
    if (status.type == EntryType::kLink) {
      backup.problem = "a symbolic link";
    } else if (status.type != EntryType::kDirectory) {
      backup.problem = "not a directory";
    } else if (!status.ours) {
      backup.problem = "another user's";
    } else {
      backup.folder = directory.openFolder(name);
      if (!backup.folder) continue;
      if (backup.folder->self().identity != status.identity) {
        backup.folder.reset();
        backup.problem = "replaced while it was looked at";
      } else {
        inspect(directory, backup);
      }
    }
    survey.backups.push_back(std::move(backup));
  }
  return survey;
}

RestoreFailure::RestoreFailure(const RunError& failure, std::vector<std::string> notRestored)
    : RunError(failure), notRestored_(std::move(notRestored)) {}

Restore::Restore(Folder& directory, const SurveyedBackup& backup)
    : folder_(directory, backup.name, backup.folder),
      record_(*backup.record),
      ownEntries_(backup.ownEntries) {}

Restore Restore::check(Folder& directory, const SurveyedBackup& backup) {
  using Kind = BackupEntry::Kind;
  using Outcome = RestoredFile::Outcome;
  Restore restore(directory, backup);
  Folder& folder = *backup.folder;
  // Entries are made and removed in both: the copies and the backup folder
  // go, the files come back.
  directory.checkWritable("");
  folder.checkWritable("");
  for (const BackupEntry& entry : restore.record_.entries) {
    const std::string path = directory.prefix() + entry.name;
    const EntryStatus now = directory.status(entry.name);
    Outcome outcome = Outcome::kPutBack;
    switch (entry.kind) {
      case Kind::kKept:
        if (entry.link) {
          if (now.type != EntryType::kLink ||
              !directory.openLinked(entry.name, *entry.link, FileAccess::kRead)) {
            refuse(path, "no longer a link to the file the backup kept");
          }
        } else {
          refuseNoFile(now, path);
        }
        if (restore.folder_.matchesCopy(entry.name, entry.link)) {
          outcome = Outcome::kAsKept;
        } else if (now.type != EntryType::kMissing) {
          directory.checkWritable(entry.name);
          refuseInUse(directory, entry.name);
          refuseUnstampable(directory, entry, path);
        }
        break;
      case Kind::kMoved:
        outcome = Outcome::kMovedBack;
        // Moved back already by a restore that stopped: nothing to move.
        if (folder.status(entry.name).type != EntryType::kFile) break;
        refuseNoFile(now, path);
        if (now.type == EntryType::kFile) {
          refuseInUse(directory, entry.name);
          directory.checkRemovable(entry.name);
        }
        folder.checkRemovable(entry.name);
        break;
      case Kind::kCreated:
        if (now.type == EntryType::kMissing) {
          outcome = Outcome::kGone;
          break;
        }
        // Put there since by someone else: not the conversion's to remove.
        if (now.type == EntryType::kLink) {
          refuse(path, "is a symbolic link now, where the conversion created a file");
        }
        if (now.type != EntryType::kFile) {
          refuse(path, "not a regular file now, where the conversion created one");
        }
        outcome = Outcome::kRemoved;
        refuseInUse(directory, entry.name);
        directory.checkRemovable(entry.name);
        break;
      case Kind::kLinked:
        outcome = Outcome::kLeftAsItIs;
        if (now.type == EntryType::kLink && entry.link &&
            directory.openLinked(entry.name, *entry.link, FileAccess::kRead)) {
          outcome = Outcome::kEmptied;
          directory.checkWritable(entry.name);
          refuseInUse(directory, entry.name);
        }
        break;
    }
    restore.steps_.push_back(outcome);
  }
  for (const std::string& name : restore.ownEntries_) folder.checkRemovable(name);
  folder.checkRemovable(std::string(kBackupRecordName));
  directory.checkRemovable(backup.name);
  return restore;
}

std::vector<RestoredFile> Restore::apply() {
  using Outcome = RestoredFile::Outcome;
  Folder& directory = folder_.directory();
  std::vector<RestoredFile> done;
  std::size_t at = 0;
  try {
    for (; at < record_.entries.size(); ++at) {
      const BackupEntry& entry = record_.entries[at];
      RestoredFile::Outcome outcome = steps_[at];
      switch (outcome) {
        case Outcome::kPutBack:
          folder_.putBack(entry.name, entry.link);
          break;
        case Outcome::kMovedBack:
          if (folder_.folder().status(entry.name).type == EntryType::kFile) {
            folder_.moveOut(entry.name);
          }
          break;
        case Outcome::kRemoved:
          directory.removeFile(entry.name);
          break;
        case Outcome::kEmptied:
          if (const std::unique_ptr<FolderFile> file =
                  directory.openLinked(entry.name, *entry.link, FileAccess::kReadWrite)) {
            file->setSize(0);
            file->flush();
          } else {
            // The link changed since the check: what it leads to now is not
            // the conversion's.
            outcome = Outcome::kLeftAsItIs;
          }
          break;
        case Outcome::kAsKept:
        case Outcome::kGone:
        case Outcome::kLeftAsItIs:
          break;
      }
      done.push_back({entry, outcome});
    }
    folder_.syncEntries();
  } catch (const RunError& failure) {
    // Every file from the one that failed on; all of them when they were
    // put back but may not be stored.
    const std::size_t from = at < record_.entries.size() ? at : 0;
    std::vector<std::string> names;
    for (std::size_t i = from; i < record_.entries.size(); ++i) {
      if (changes(steps_[i])) names.push_back(record_.entries[i].name);
    }
    throw RestoreFailure(failure, std::move(names));
  }
  try {
    giveUp(folder_, ownEntries_, GivenUp::kRestored);
  } catch (const RunError& failure) {
    throw RestoreFailure(failure, {});
  }
  return done;
}

void giveUp(BackupFolder& folder, const std::vector<std::string>& ownEntries, GivenUp how) {
  if (how == GivenUp::kRestored) {
    folder.markRestored();
  } else {
    folder.removeRecord();
  }
  folder.removeRest(ownEntries);
}

void removeIncomplete(Folder& directory, const SurveyedBackup& backup) {
  BackupFolder folder(directory, backup.name, backup.folder);
  // An old record saying "restored" becomes the mark, as a new one would.
  giveUp(folder, backup.ownEntries, backup.restoredAlready ? GivenUp::kRestored : GivenUp::kUnused);
}

BackupEntry plannedEntry(Folder& directory, const PlannedFile& file, std::uint64_t moveAtLeast) {
  BackupEntry entry;
  entry.name = file.name;
  switch (file.kind) {
    case EntryKind::kExists:
      entry.size = file.size;
      if (isNamedIn(kCopiedFiles, file.name) && file.size >= moveAtLeast && !file.link &&
          directory.recreatable(file.name)) {
        entry.kind = BackupEntry::Kind::kMoved;
      } else if (file.link) {
        entry.link = file.identity;
      }
      break;
    case EntryKind::kMissing:
      entry.kind = BackupEntry::Kind::kCreated;
      break;
    case EntryKind::kDanglingLink:
      entry.kind = BackupEntry::Kind::kLinked;
      break;
  }
  return entry;
}

namespace {

// The entry of a planned file with its bytes kept in folder: a file gone
// since the plan was made is one the run creates.
BackupEntry keptEntry(BackupFolder& folder, const PlannedFile& file, std::uint64_t moveAtLeast) {
  BackupEntry entry = plannedEntry(folder.directory(), file, moveAtLeast);
  if (entry.kind != BackupEntry::Kind::kKept) return entry;
  if (const std::optional<std::uint64_t> size = folder.keep(file.name, entry.link)) {
    entry.size = *size;
    return entry;
  }
  return {BackupEntry::Kind::kCreated, file.name, 0, std::nullopt};
}

}  // namespace

HeldBackup::HeldBackup(std::shared_ptr<Folder> directory, BackupFolder folder, BackupRecord record,
                       std::size_t firstAdded, bool adopted)
    : directory_(std::move(directory)),
      folder_(std::move(folder)),
      record_(std::move(record)),
      firstAdded_(firstAdded),
      adopted_(adopted) {}

HeldBackup HeldBackup::make(std::shared_ptr<Folder> directory, const TargetPlan& plan,
                            const LocalTime& started, std::uint64_t sequence,
                            std::uint64_t moveAtLeast) {
  BackupFolder folder = BackupFolder::make(*directory, started);
  BackupRecord record;
  record.sequence = sequence;
  record.made = recordTime(started);
  try {
    for (const PlannedFile& file : plan.files) {
      record.entries.push_back(keptEntry(folder, file, moveAtLeast));
    }
    folder.writeRecord(record, true);
  } catch (...) {
    // Nothing of the 2.05 game has changed yet: the folder goes again, and
    // should that fail too, the next run removes it as incomplete.
    try {
      std::vector<std::string> names;
      for (const PlannedFile& file : plan.files) names.push_back(file.name);
      giveUp(folder, names, GivenUp::kUnused);
    } catch (...) {
    }
    throw;
  }
  return {std::move(directory), std::move(folder), std::move(record), 0, false};
}

HeldBackup HeldBackup::takeOver(std::shared_ptr<Folder> directory, const SurveyedBackup& backup) {
  BackupFolder folder(*directory, backup.name, backup.folder);
  return {std::move(directory), std::move(folder), *backup.record, backup.record->entries.size(),
          true};
}

void HeldBackup::moveInFiles() {
  bool moved = false;
  for (const BackupEntry& entry : record_.entries) {
    // A file in the folder was moved before (by the run this backup was
    // taken over from): what has its name now is that run's.
    if (entry.kind == BackupEntry::Kind::kMoved &&
        folder_.folder().status(entry.name).type == EntryType::kMissing) {
      moved = folder_.moveIn(entry.name) || moved;
    }
  }
  if (moved) folder_.syncEntries();
}

void HeldBackup::extend(const TargetPlan& plan, std::uint64_t moveAtLeast) {
  BackupRecord extended = record_;
  // A large file moved back by a restore that was stopped is in the
  // directory again, as it is now.
  for (BackupEntry& entry : extended.entries) {
    if (entry.kind != BackupEntry::Kind::kMoved ||
        folder_.folder().status(entry.name).type != EntryType::kMissing) {
      continue;
    }
    const EntryStatus now = directory_->status(entry.name);
    if (now.type == EntryType::kFile) {
      entry.size = now.size;
    } else {
      entry = BackupEntry{BackupEntry::Kind::kCreated, entry.name, 0, std::nullopt};
    }
  }
  for (const PlannedFile& file : plan.files) {
    if (record_.find(file.name) == nullptr) {
      extended.entries.push_back(keptEntry(folder_, file, moveAtLeast));
    }
  }
  if (extended != record_) folder_.writeRecord(extended, false);
  record_ = std::move(extended);
  moveInFiles();
}

void HeldBackup::fillTails() {
  for (const BackupEntry& entry : record_.entries) {
    if (entry.kind == BackupEntry::Kind::kMoved) folder_.fillTail(entry);
  }
}

void HeldBackup::noteLinkedFiles(FileSystem& fileSystem, std::string_view targetDir) {
  for (BackupEntry& entry : record_.entries) {
    if (entry.kind != BackupEntry::Kind::kLinked || entry.link) continue;
    const FoundEntry found = fileSystem.lookUp(targetDir, entry.name);
    if (found.kind == EntryKind::kExists) entry.link = found.identity;
  }
}

void HeldBackup::commit(FileSystem& fileSystem, std::string_view targetDir) {
  noteLinkedFiles(fileSystem, targetDir);
  BackupRecord finished = record_;
  finished.state = BackupState::kFinished;
  folder_.writeRecord(finished, false);
  record_ = std::move(finished);
}

void HeldBackup::keepRecord() {
  folder_.writeRecord(record_, false);
}

std::vector<RestoredFile> HeldBackup::restore() {
  std::optional<Restore> checked;
  try {
    SurveyedBackup backup;
    backup.name = folder_.name();
    backup.condition = record_.state == BackupState::kFinished ? BackupCondition::kFinished
                                                               : BackupCondition::kUnfinished;
    backup.record = record_;
    backup.folder = folder_.shared();
    // What this run or the one it took over from made there; anything else
    // (another program's) keeps the folder.
    Folder& folder = folder_.folder();
    for (const std::string& name : folder.list()) {
      if (name != kBackupRecordName && isOwnEntry(name, folder.status(name))) {
        backup.ownEntries.push_back(name);
      }
    }
    checked.emplace(Restore::check(*directory_, backup));
  } catch (const RunError& refused) {
    // Nothing was put back.
    throw RestoreFailure(refused, record_.namesFrom(0));
  }
  return checked->apply();
}

}  // namespace slconvert
