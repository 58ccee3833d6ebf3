#include "files/file_set.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/run_error.h"
#include "base/stop_request.h"

namespace slconvert {

std::size_t FileSet::index(int slot) {
  if (slot < 1 || slot > kSlotCount) throw std::logic_error("file slot out of range");
  return static_cast<std::size_t>(slot - 1);
}

FileSet::Slot& FileSet::openSlot(int slot) {
  Slot& s = slots_[index(slot)];
  if (!s.file) throw std::logic_error("file slot not open");
  return s;
}

const FileSet::Slot& FileSet::openSlot(int slot) const {
  const Slot& s = slots_[index(slot)];
  if (!s.file) throw std::logic_error("file slot not open");
  return s;
}

bool FileSet::openInSlot(int slot, std::string_view directory, std::string_view name,
                         int recordLength, GameDirectory game, OpenMode mode) {
  throwIfStopRequested();
  Slot& s = slots_[index(slot)];
  if (recordLength < 1 || recordLength > kMaxRecordLength) {
    throw std::logic_error("record length out of range");
  }
  std::string path = std::string(directory) + std::string(name);
  if (s.file) {
    throw RunError(errorcode::kSlotInUse, path,
                   "slot " + std::to_string(slot) + " is already in use");
  }
  std::unique_ptr<OpenFile> file = fileSystem_.open(directory, name, mode);
  if (!file) return false;
  holdApart(*file, game, std::move(path));
  s.file = std::move(file);
  s.recordLength = recordLength;
  s.written = false;
  s.directory = directory;
  s.name = name;
  return true;
}

void FileSet::open(int slot, std::string_view directory, std::string_view name, int recordLength,
                   GameDirectory game) {
  openInSlot(slot, directory, name, recordLength, game, OpenMode::kCreateMissing);
}

bool FileSet::openExisting(int slot, std::string_view directory, std::string_view name,
                           int recordLength, GameDirectory game) {
  return openInSlot(slot, directory, name, recordLength, game, OpenMode::kExistingOnly);
}

void FileSet::noteFile(std::string_view directory, std::string_view name, GameDirectory game) {
  throwIfStopRequested();
  // Opened only for its identity, and closed again at once.
  const std::unique_ptr<OpenFile> file = fileSystem_.open(directory, name, OpenMode::kExistingOnly);
  if (file) holdApart(*file, game, std::string(directory) + std::string(name));
}

void FileSet::holdApart(const OpenFile& file, GameDirectory game, std::string path) {
  const FileIdentity identity = file.identity();
  bool known = false;
  for (const KnownFile& other : known_) {
    if (other.identity != identity) continue;
    if (other.game == game) {
      known = true;
      continue;
    }
    const std::string& targetPath = game == GameDirectory::kTarget ? path : other.path;
    throw RunError(errorcode::kFileFailure, targetPath,
                   std::string(fileOfGameReason(GameDirectory::kSource)));
  }
  // A file opened again (the travels and avoids files once per player slot)
  // is kept once.
  if (!known) known_.push_back({identity, game, std::move(path)});
}

std::unique_ptr<DirectoryLock> FileSet::lockDirectory(std::string_view directory) {
  throwIfStopRequested();
  return fileSystem_.lockDirectory(directory);
}

namespace {
void checkRecord(int slot, std::int32_t record, std::size_t bufferSize, int recordLength) {
  if (bufferSize != static_cast<std::size_t>(recordLength)) {
    throw std::logic_error("record buffer does not match the record length");
  }
  if (record < 1) {
    throw RunError(errorcode::kBadRecordNumber, "slot " + std::to_string(slot),
                   "record number " + std::to_string(record) + " is below 1");
  }
}

std::uint64_t recordOffset(std::int32_t record, int recordLength) {
  return static_cast<std::uint64_t>(record - 1) * static_cast<std::uint64_t>(recordLength);
}
}  // namespace

void FileSet::read(int slot, std::int32_t record, Bytes buffer) {
  Slot& s = openSlot(slot);
  checkRecord(slot, record, buffer.size(), s.recordLength);
  readBytes(slot, recordOffset(record, s.recordLength), buffer);
}

void FileSet::write(int slot, std::int32_t record, ConstBytes buffer) {
  Slot& s = openSlot(slot);
  checkRecord(slot, record, buffer.size(), s.recordLength);
  writeBytes(slot, recordOffset(record, s.recordLength), buffer);
  ++tallyOf(s).records;
}

std::size_t FileSet::readBytes(int slot, std::uint64_t offset, Bytes buffer) {
  throwIfStopRequested();
  const std::size_t got = openSlot(slot).file->readAt(offset, buffer);
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), std::uint8_t{0});
  return got;
}

void FileSet::writeBytes(int slot, std::uint64_t offset, ConstBytes bytes) {
  storeBytes(slot, offset, bytes, &OpenFile::writeAt);
}

void FileSet::copyBytes(int slot, std::uint64_t offset, ConstBytes bytes) {
  storeBytes(slot, offset, bytes, &OpenFile::writeCopyAt);
}

void FileSet::storeBytes(int slot, std::uint64_t offset, ConstBytes bytes,
                         void (OpenFile::*store)(std::uint64_t, ConstBytes)) {
  throwIfStopRequested();
  Slot& s = openSlot(slot);
  s.written = true;
  (*s.file.*store)(offset, bytes);
  tallyOf(s).bytes += bytes.size();
}

WrittenFile& FileSet::tallyOf(Slot& slot) {
  const auto sameFile = [&](const WrittenFile& f) {
    return f.directory == slot.directory && f.name == slot.name;
  };
  if (slot.tally >= written_.size() || !sameFile(written_[slot.tally])) {
    const auto found = std::find_if(written_.begin(), written_.end(), sameFile);
    slot.tally = static_cast<std::size_t>(found - written_.begin());
    if (found == written_.end()) written_.push_back({slot.directory, slot.name, 0, 0});
  }
  return written_[slot.tally];
}

void FileSet::close(int slot) {
  Slot& s = slots_[index(slot)];
  if (!s.file) return;
  std::unique_ptr<OpenFile> file = std::move(s.file);
  const bool written = s.written;
  s = Slot{};
  if (written) file->flush();
}

void FileSet::closeAll() {
  // Every slot is freed even when flushing one of them fails; the first
  // failure is reported after that.
  std::exception_ptr first;
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    try {
      close(slot);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void FileSet::discardAll() noexcept {
  for (Slot& s : slots_) s = Slot{};
}

bool FileSet::isOpen(int slot) const {
  return slots_[index(slot)].file != nullptr;
}

int FileSet::recordLength(int slot) const {
  return openSlot(slot).recordLength;
}

FileIdentity FileSet::identity(int slot) const {
  return openSlot(slot).file->identity();
}

}  // namespace slconvert
