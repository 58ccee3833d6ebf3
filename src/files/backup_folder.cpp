#include "files/backup_folder.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/run_error.h"
#include "base/stop_request.h"
#include "files/byte_copy.h"

namespace slconvert {

namespace {

// Folders of one second tried before giving up.
constexpr int kMostCounters = 999;

// A copy is made for its owner alone until it is whole and given the
// file's own permission bits.
constexpr std::uint32_t kCopyMode = 0600;
// The record says nothing secret: it is made as any new file is.
constexpr std::uint32_t kRecordMode = 0666;

// Bytes compared per read when a copy is held against its file.
constexpr std::size_t kCompareBlock = std::size_t{64} * 1024;

// Copies the bytes of from onto to at the same offsets, from offset start on
// to from's end, and gives from's length.
std::uint64_t copyAll(OpenFile& from, OpenFile& to, StopPolicy stop, std::uint64_t start = 0) {
  // Not zeroed first: only the bytes read are used.
  const auto block = std::make_unique_for_overwrite<CopyBlock>();
  std::uint64_t offset = start;
  for (;;) {
    if (stop == StopPolicy::kHeeded) throwIfStopRequested();
    const std::size_t got = from.readAt(offset, block->bytes);
    if (got == 0) return offset;
    to.writeAt(offset, ConstBytes(block->bytes).first(got));
    offset += got;
  }
}

// Whether two files hold the same bytes.
bool sameBytes(OpenFile& one, OpenFile& other) {
  std::vector<std::uint8_t> a(kCompareBlock);
  std::vector<std::uint8_t> b(kCompareBlock);
  for (std::uint64_t offset = 0;; offset += a.size()) {
    const std::size_t got = one.readAt(offset, a);
    if (other.readAt(offset, b) != got) return false;
    if (!std::equal(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(got), b.begin())) {
      return false;
    }
    if (got < a.size()) return true;
  }
}

}  // namespace

BackupFolder::BackupFolder(Folder& directory, std::string name, std::shared_ptr<Folder> folder)
    : directory_(directory), name_(std::move(name)), folder_(std::move(folder)) {}

BackupFolder BackupFolder::make(Folder& directory, const LocalTime& time) {
  const std::uint32_t mode = directory.self().stamp.mode & 0777;
  for (int counter = 1; counter <= kMostCounters; ++counter) {
    std::string name = backupFolderName(time, counter);
    if (std::unique_ptr<Folder> folder = directory.makeFolder(name, mode)) {
      BackupFolder made(directory, std::move(name), std::move(folder));
      made.entriesUnsynced_ = false;
      return made;
    }
  }
  throw RunError(errorcode::kFileFailure, directory.prefix() + backupFolderName(time, 1),
                 "too many backup folders of this second");
}

std::string BackupFolder::path() const {
  return directory_.prefix() + name_;
}

namespace {

// The directory's file name for reading: the file itself, or with link the
// file the link leads to when it is that one; nothing when neither is there.
std::unique_ptr<FolderFile> openInDirectory(Folder& directory, std::string_view name,
                                            const std::optional<FileIdentity>& link,
                                            FileAccess access) {
  return link ? directory.openLinked(name, *link, access) : directory.openFile(name, access);
}

}  // namespace

std::optional<std::uint64_t> BackupFolder::keep(std::string_view fileName,
                                                const std::optional<FileIdentity>& link) {
  const std::unique_ptr<FolderFile> from =
      openInDirectory(directory_, fileName, link, FileAccess::kRead);
  if (!from) return std::nullopt;
  const FileStamp stamp = from->stamp();
  // A copy left by an earlier run that stopped goes first, whatever it is.
  entriesUnsynced_ = true;
  folder_->removeFile(fileName);
  const std::unique_ptr<FolderFile> copy = folder_->createFile(fileName, kCopyMode);
  const std::uint64_t size = copyAll(*from, *copy, StopPolicy::kHeeded);
  copy->setStamp(stamp);
  copy->flush();
  return size;
}

bool BackupFolder::moveIn(std::string_view fileName) {
  const EntryStatus file = directory_.status(fileName);
  if (file.type != EntryType::kFile) return false;
  entriesUnsynced_ = true;
  directory_.rename(fileName, *folder_, fileName);
  // Its successor is made at once under the same spelling, so that the
  // conversion writes it as the directory names it and a restore puts the
  // old file back under that name.
  directory_.createFile(fileName, file.stamp.mode);
  return true;
}

void BackupFolder::fillTail(const BackupEntry& moved) {
  const std::unique_ptr<FolderFile> original = folder_->openFile(moved.name, FileAccess::kRead);
  if (!original) return;
  std::unique_ptr<FolderFile> file = directory_.openFile(moved.name, FileAccess::kReadWrite);
  if (!file) file = directory_.createFile(moved.name, original->stamp().mode);
  const std::uint64_t length = file->size();
  if (length >= moved.size) return;
  copyAll(*original, *file, StopPolicy::kHeeded, length);
  file->flush();
}

void BackupFolder::moveOut(std::string_view fileName) {
  entriesUnsynced_ = true;
  folder_->rename(fileName, directory_, fileName);
}

void BackupFolder::putBack(std::string_view fileName, const std::optional<FileIdentity>& link) {
  const std::unique_ptr<FolderFile> copy = folder_->openFile(fileName, FileAccess::kRead);
  if (!copy) {
    throw RunError(errorcode::kFileFailure, folder_->prefix() + std::string(fileName),
                   "missing from the backup");
  }
  const FileStamp stamp = copy->stamp();
  std::unique_ptr<FolderFile> file =
      openInDirectory(directory_, fileName, link, FileAccess::kReadWrite);
  if (!file && link) {
    throw RunError(errorcode::kFileFailure, directory_.prefix() + std::string(fileName),
                   "no longer a link to the file the backup kept");
  }
  if (!file) file = directory_.createFile(fileName, kCopyMode);
  const std::uint64_t size = copyAll(*copy, *file, StopPolicy::kIgnored);
  file->setSize(size);
  file->setStamp(stamp);
  file->flush();
}

bool BackupFolder::matchesCopy(std::string_view fileName, const std::optional<FileIdentity>& link) {
  if (!link && directory_.status(fileName).type != EntryType::kFile) return false;
  const std::unique_ptr<FolderFile> copy = folder_->openFile(fileName, FileAccess::kRead);
  const std::unique_ptr<FolderFile> file =
      openInDirectory(directory_, fileName, link, FileAccess::kRead);
  if (!copy || !file) return false;
  return copy->size() == file->size() && copy->stamp() == file->stamp() && sameBytes(*copy, *file);
}

void BackupFolder::syncFolder() {
  folder_->sync();
  entriesUnsynced_ = false;
}

void BackupFolder::syncEntries() {
  syncFolder();
  directory_.sync();
}

void BackupFolder::writeRecord(const BackupRecord& record, bool newFolder) {
  const std::string text = recordText(record);
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // A draft left by a run that stopped, or anything else of that name, goes
  // first: the draft is always a new file, never one reached through a link.
  folder_->removeFile(kBackupDraftName);
  {
    const std::unique_ptr<FolderFile> draft = folder_->createFile(kBackupDraftName, kRecordMode);
    draft->writeAt(0, bytes);
    draft->flush();
  }
  // The copies' entries are durable before the record says the backup is
  // whole (a sync the folder needs only when an entry changed since its
  // last), and the record's entry before anything relies on it.
  if (entriesUnsynced_) syncFolder();
  folder_->rename(kBackupDraftName, *folder_, kBackupRecordName);
  syncFolder();
  if (newFolder) directory_.sync();
}

std::optional<std::string> readBackupRecord(Folder& folder) {
  const std::unique_ptr<FolderFile> file = folder.openFile(kBackupRecordName, FileAccess::kRead);
  if (!file) return std::nullopt;
  const std::uint64_t size = file->size();
  if (size > kLongestRecord) {
    throw RunError(errorcode::kFileFailure, folder.prefix() + std::string(kBackupRecordName),
                   "longer than any backup record");
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
  bytes.resize(file->readAt(0, bytes));
  return std::string(bytes.begin(), bytes.end());
}

void BackupFolder::removeRecord() {
  if (folder_->removeFile(kBackupRecordName)) syncFolder();
}

void BackupFolder::markRestored() {
  if (folder_->status(kBackupRecordName).type == EntryType::kMissing) return;
  folder_->rename(kBackupRecordName, *folder_, kBackupRestoredName);
  syncFolder();
}

void BackupFolder::removeRest(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (name == kBackupRecordName) {
      throw std::logic_error("a backup folder is removed only once its record has gone");
    }
    folder_->removeFile(name);
  }
  folder_->removeFile(kBackupDraftName);
  // Anything else (another program's) keeps the folder, and with it the
  // mark of a restore done, so that the folder is still known for one put
  // back.
  for (const std::string& left : folder_->list()) {
    if (left != kBackupRestoredName) {
      throw RunError(errorcode::kFileFailure, path(),
                     "holds " + left + ", which no backup holds: remove it by hand");
    }
  }
  // Last, so that a removal stopped before is still known for that of a
  // backup put back.
  folder_->removeFile(kBackupRestoredName);
  // This handle is given up before the folder is removed. Others (a survey's)
  // may still be open: Windows removes the folder when the last of them is
  // closed, as its folder handles share deletion.
  folder_.reset();
  directory_.removeFolder(name_);
  directory_.sync();
}

}  // namespace slconvert
