#include "files/file_set.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "base/run_error.h"
#include "base/stop_request.h"

namespace slconvert {

// Slots count from 1, the array from 0; a number outside the range is a fault of the caller, hence
// logic_error.
std::size_t FileSet::index(int slot) {
  if (slot < 1 || slot > kSlotCount) throw std::logic_error("file slot out of range");
  return static_cast<std::size_t>(slot - 1);
}

FileSet::Slot& FileSet::openSlot(int slot) {
  Slot& s = slots_[index(slot)];
  if (!s.held) throw std::logic_error("file slot not open");
  return s;
}

const FileSet::Slot& FileSet::openSlot(int slot) const {
  const Slot& s = slots_[index(slot)];
  if (!s.held) throw std::logic_error("file slot not open");
  return s;
}

namespace {

// What a slot holds for a 1.03 file that is missing: an empty file, so that
// its records read as zero bytes, which no write reaches.
class AbsentFile final : public OpenFile {
 public:
  explicit AbsentFile(std::string path) : path_(std::move(path)) {}

  std::size_t readAt(std::uint64_t /*offset*/, Bytes /*buffer*/) override { return 0; }
  void writeAt(std::uint64_t /*offset*/, ConstBytes /*bytes*/) override { refuse(); }
  bool writable() const override { return false; }
  void flush() override {}
  FileIdentity identity() const override { return {}; }
  std::uint64_t size() const override { return 0; }
  void setSize(std::uint64_t /*size*/) override { refuse(); }

 private:
  [[noreturn]] void refuse() const {
    throw RunError(errorcode::kFileFailure, path_, std::string(kReadOnlyReason));
  }

  std::string path_;
};

}  // namespace

bool FileSet::openInSlot(int slot, std::string_view directory, std::string_view name,
                         int recordLength, GameDirectory game, OpenMode mode) {
  throwIfStopRequested();
  Slot& s = slots_[index(slot)];
  if (recordLength < 1 || recordLength > kMaxRecordLength) {
    throw std::logic_error("record length out of range");
  }
  std::string path = std::string(directory) + std::string(name);
  if (s.held) {
    throw RunError(errorcode::kSlotInUse, path,
                   "slot " + std::to_string(slot) + " is already in use");
  }
  std::shared_ptr<HeldFile> held = heldElsewhere(directory, name, game);
  if (held) {
    // The travels and avoids files in the scratch slot, while their own
    // slots hold them: one open, one read of their blocks.
    s.held = std::move(held);
    s.recordLength = recordLength;
    s.written = false;
    s.directory = directory;
    s.name = name;
    return true;
  }
  std::unique_ptr<OpenFile> file;
  if (game == GameDirectory::kSource) {
    file = openSourceFile(directory, name, path);
    if (!file) {
      if (mode == OpenMode::kExistingOnly) return false;
      file = std::make_unique<AbsentFile>(path);
    }
  } else {
    file = fileSystem_.open(directory, name, mode);
    if (!file) return false;
    noteIdentity(file->identity(), game, path);
  }
  s.held = std::make_shared<HeldFile>(HeldFile{
      BufferedFile(std::move(file), game == GameDirectory::kSource ? Buffering::kReadBlocks
                                                                   : Buffering::kCollectWrites),
      game, std::string(directory), std::string(name)});
  s.recordLength = recordLength;
  s.written = false;
  s.directory = directory;
  s.name = name;
  return true;
}

std::shared_ptr<FileSet::HeldFile> FileSet::heldElsewhere(std::string_view directory,
                                                          std::string_view name,
                                                          GameDirectory game) const {
  for (const Slot& other : slots_) {
    if (other.held && other.held->game == game && other.held->directory == directory &&
        other.held->name == name) {
      return other.held;
    }
  }
  return nullptr;
}

std::unique_ptr<OpenFile> FileSet::openSourceFile(std::string_view directory, std::string_view name,
                                                  const std::string& path) {
  // A source path found missing once counts as missing on later opens, without asking the file
  // system again.
  if (std::find(missing_.begin(), missing_.end(), path) != missing_.end()) return nullptr;
  // The travels and avoids files are opened again for every player slot:
  // their identity was taken at the first open.
  if (isKnown(path, GameDirectory::kSource)) return fileSystem_.reopenForReading(directory, name);
  std::unique_ptr<OpenFile> file = fileSystem_.openForReading(directory, name);
  if (!file) {
    missing_.push_back(path);
    return nullptr;
  }
  noteIdentity(file->identity(), GameDirectory::kSource, path);
  return file;
}

bool FileSet::isKnown(const std::string& path, GameDirectory game) const {
  return std::any_of(known_.begin(), known_.end(),
                     [&](const KnownFile& f) { return f.game == game && f.path == path; });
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
  std::string path = std::string(directory) + std::string(name);
  // Opened only for its identity, and closed again at once.
  if (game == GameDirectory::kSource) {
    // The call is made for its effect on known_ or missing_; the file it returns is dropped.
    static_cast<void>(openSourceFile(directory, name, path));
  } else if (const std::unique_ptr<OpenFile> file = fileSystem_.openForReading(directory, name)) {
    noteIdentity(file->identity(), game, std::move(path));
  }
}

// Keeps at most one entry per identity. A match from the other game is refused in either order of
// opening, and the error names the target's path both times.
void FileSet::noteIdentity(const FileIdentity& identity, GameDirectory game, std::string path) {
  bool known = false;
  for (const KnownFile& other : known_) {
    if (other.identity != identity) continue;
    if (other.game != game) {
      const std::string& targetPath = game == GameDirectory::kTarget ? path : other.path;
      throw RunError(errorcode::kFileFailure, targetPath,
                     std::string(fileOfGameReason(GameDirectory::kSource)));
    }
    // Two paths to one target file are refused, as writes under one name would change the other;
    // two paths to one source file are accepted, since sources are only read.
    if (game == GameDirectory::kTarget && other.path != path) {
      throw RunError(errorcode::kFileFailure, "",
                     other.path + " and " + path + " are the same file");
    }
    known = true;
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
  // A record below 1 is reported as a run error, while a wrong buffer size is a programming fault.
  // Passing this check also keeps recordOffset from turning a negative number into a huge offset.
  if (record < 1) {
    throw RunError(errorcode::kBadRecordNumber, "slot " + std::to_string(slot),
                   "record number " + std::to_string(record) + " is below 1");
  }
}

// Sets the bytes of the buffer after the first got to zero: bytes the file
// does not hold read as zero.
void zeroAfter(Bytes buffer, std::size_t got) {
  std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), std::uint8_t{0});
}

// Record 3 of length 100 starts at byte 200. Both factors are widened first, so the product is not
// limited to 32 bits.
std::uint64_t recordOffset(std::int32_t record, int recordLength) {
  return static_cast<std::uint64_t>(record - 1) * static_cast<std::uint64_t>(recordLength);
}
}  // namespace

void FileSet::read(int slot, std::int32_t record, Bytes buffer) {
  throwIfStopRequested();
  Slot& s = openSlot(slot);
  checkRecord(slot, record, buffer.size(), s.recordLength);
  zeroAfter(buffer, s.held->file.read(recordOffset(record, s.recordLength), buffer));
}

void FileSet::write(int slot, std::int32_t record, ConstBytes buffer) {
  Slot& s = openSlot(slot);
  checkRecord(slot, record, buffer.size(), s.recordLength);
  writeBytes(slot, recordOffset(record, s.recordLength), buffer);
  // Counted after the bytes are stored, so a write that throws adds no record; writeBytes and
  // copyBytes by themselves add bytes but no records.
  ++tallyOf(s).records;
}

std::size_t FileSet::readBytes(int slot, std::uint64_t offset, Bytes buffer) {
  throwIfStopRequested();
  // The bytes after those the file holds are left as they are: the byte
  // copy's block is touched only where the file's bytes fill it.
  return openSlot(slot).held->file.readThrough(offset, buffer);
}

void FileSet::writeBytes(int slot, std::uint64_t offset, ConstBytes bytes) {
  storeBytes(slot, offset, bytes, &BufferedFile::write);
}

void FileSet::copyBytes(int slot, std::uint64_t offset, ConstBytes bytes) {
  storeBytes(slot, offset, bytes, &BufferedFile::copy);
}

void FileSet::storeBytes(int slot, std::uint64_t offset, ConstBytes bytes,
                         void (BufferedFile::*store)(std::uint64_t, ConstBytes)) {
  throwIfStopRequested();
  Slot& s = openSlot(slot);
  s.written = true;
  (s.held->file.*store)(offset, bytes);
  tallyOf(s).bytes += bytes.size();
}

// The slot remembers its index in written_ and searches by directory and name when that index does
// not fit. A file opened again, in whichever slot, so adds to its earlier entry. The reference
// holds until the next entry is added.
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
  if (!s.held) return;
  // Closed by the last slot that holds it, the file goes with this.
  const std::shared_ptr<HeldFile> held = std::move(s.held);
  const bool written = s.written;
  s = Slot{};
  if (written) held->file.flush();
}

void FileSet::closeAll() {
  // Every slot is freed even when storing or flushing one of them fails; the
  // first failure is reported after that.
  std::exception_ptr first;
  // What every slot collected reaches its file before any file is made
  // durable: the first flush then finds the writes of all of them to commit
  // together, as a copy of several files synced after it does. A file whose
  // bytes could not be stored is not flushed.
  for (Slot& s : slots_) {
    if (!s.held || !s.written) continue;
    try {
      s.held->file.store();
    } catch (...) {
      if (!first) first = std::current_exception();
      s.written = false;
    }
  }
  for (int slot = 1; slot <= kSlotCount; ++slot) {
    try {
      close(slot);
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

void FileSet::storeAll() {
  for (Slot& s : slots_) {
    if (!s.held) continue;
    s.held->file.store();
    s.held->file.forgetBlocks();
  }
}

void FileSet::discardAll() noexcept {
  for (Slot& s : slots_) {
    if (s.held && s.written) s.held->file.storeQuietly();
    s = Slot{};
  }
}

bool FileSet::isOpen(int slot) const {
  return slots_[index(slot)].held != nullptr;
}

int FileSet::recordLength(int slot) const {
  return openSlot(slot).recordLength;
}

FileIdentity FileSet::identity(int slot) const {
  return openSlot(slot).held->file.file().identity();
}

}  // namespace slconvert
