/*
 * Saves the bytes of files about to be overwritten in a folder beside them, and puts them back
 * from there. A folder begins without a record; keep copies files into it, moveIn takes whole
 * files over, and writeRecord puts down a text that lists them. findBackups later reads those
 * texts back, and newestBackup picks the one with the highest sequence number. A restore first
 * checks the copies against the record, then goes through its entries in order and changes the
 * directory. Removal deletes the copies first and the record after them.
 */
#include "files/backup_folder.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>
#include <stdexcept>
#include <utility>

#include "base/run_error.h"
#include "base/stop_request.h"
#include "files/byte_copy.h"

namespace slconvert {

namespace {

constexpr std::string_view kRecordHeading = "slconvert backup 1";
constexpr std::string_view kRecordEnd = "end";
// A record names at most a few dozen files; anything much longer is no
// record of ours.
constexpr std::uint64_t kLongestRecord = std::uint64_t{64} * 1024;
// Folders of one second tried before giving up.
constexpr int kMostCounters = 999;

constexpr std::array<BackupState, 3> kStates = {BackupState::kUnfinished, BackupState::kFinished,
                                                BackupState::kRestored};

// Gives the word stored on disk. parseRecord matches against this same function, so a changed word
// makes existing records unreadable.
std::string_view stateWord(BackupState state) {
  switch (state) {
    case BackupState::kUnfinished:
      return "unfinished";
    case BackupState::kFinished:
      return "finished";
    case BackupState::kRestored:
      return "restored";
  }
  return "unfinished";
}

// entryOf recognises a line by these same words, so writing and reading cannot drift apart.
std::string_view kindWord(BackupEntry::Kind kind) {
  switch (kind) {
    case BackupEntry::Kind::kKept:
      return "kept";
    case BackupEntry::Kind::kMoved:
      return "moved";
    case BackupEntry::Kind::kCreated:
      return "created";
    case BackupEntry::Kind::kLinked:
      return "linked";
  }
  return "kept";
}

// A name a record may hold: one plain entry of the directory.
bool isPlainName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // char may be signed: as a negative number, a byte from 128 up would count as below 32 and its
    // name be refused.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127 || c == '/' || c == '\\';
  });
}

// Reads a whole decimal number, nothing else.
std::optional<std::uint64_t> numberOf(std::string_view text) {
  std::uint64_t value = 0;
  // from_chars takes no plus sign, space or prefix and reports a value beyond 64 bits as an error;
  // the end check below refuses trailing characters, as in 12x.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The text after word and one space, when line starts so.
std::optional<std::string_view> after(std::string_view line, std::string_view word) {
  if (line.size() <= word.size() || line.substr(0, word.size()) != word ||
      line[word.size()] != ' ') {
    return std::nullopt;
  }
  return line.substr(word.size() + 1);
}

std::optional<BackupEntry> entryOf(std::string_view line) {
  BackupEntry entry;
  const auto kept = after(line, kindWord(BackupEntry::Kind::kKept));
  const auto moved = after(line, kindWord(BackupEntry::Kind::kMoved));
  if (kept || moved) {
    // The length, then the name.
    const std::string_view rest = kept ? *kept : *moved;
    if (moved) entry.kind = BackupEntry::Kind::kMoved;
    // Only the first space separates, so a name may hold spaces: 12 A B.DAT gives size 12 and the
    // name A B.DAT.
    const std::size_t space = rest.find(' ');
    if (space == std::string_view::npos) return std::nullopt;
    const std::optional<std::uint64_t> size = numberOf(rest.substr(0, space));
    if (!size) return std::nullopt;
    entry.size = *size;
    entry.name = std::string(rest.substr(space + 1));
  } else if (const auto created = after(line, kindWord(BackupEntry::Kind::kCreated))) {
    entry.kind = BackupEntry::Kind::kCreated;
    entry.name = std::string(*created);
  } else if (const auto linked = after(line, kindWord(BackupEntry::Kind::kLinked))) {
    entry.kind = BackupEntry::Kind::kLinked;
    entry.name = std::string(*linked);
  } else {
    return std::nullopt;
  }
  // A name from the record is later joined to a directory and opened, overwritten or removed, so
  // one that could lead elsewhere makes the line invalid.
  if (!isPlainName(entry.name)) return std::nullopt;
  return entry;
}

// n (0 to 99) in two digits, with a leading zero.
std::string twoDigits(int n) {
  return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

// Whether a copy gives way to a requested stop of the run: a backup being
// made does, a directory being put back never.
enum class Stop { kHeeded, kIgnored };

// Copies the bytes of from onto to at the same offsets, from offset start on
// to from's end, and gives from's length.
std::uint64_t copyAll(OpenFile& from, OpenFile& to, Stop stop, std::uint64_t start = 0) {
  // Not zeroed first: only the bytes read are used.
  const auto block = std::make_unique_for_overwrite<CopyBlock>();
  std::uint64_t offset = start;
  for (;;) {
    if (stop == Stop::kHeeded) throwIfStopRequested();
    const std::size_t got = from.readAt(offset, block->bytes);
    // A read of zero bytes marks the end, so the length given comes from the reading itself, not
    // from a size asked for beforehand.
    if (got == 0) return offset;
    to.writeAt(offset, ConstBytes(block->bytes).first(got));
    offset += got;
  }
}

// Why a copy does not do: "holds N bytes, the backup's record M".
std::string otherLength(std::uint64_t size, std::uint64_t recorded) {
  return "holds " + std::to_string(size) + " bytes, the backup's record " +
         std::to_string(recorded);
}

}  // namespace

const BackupEntry* BackupRecord::find(std::string_view name) const {
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [name](const BackupEntry& e) { return e.name == name; });
  return it == entries.end() ? nullptr : &*it;
}

std::uint64_t BackupRecord::keptBytes(std::size_t first) const {
  std::uint64_t bytes = 0;
  for (std::size_t i = first; i < entries.size(); ++i) {
    if (entries[i].holdsBytes()) bytes += entries[i].size;
  }
  return bytes;
}

std::vector<std::string> BackupRecord::namesFrom(std::size_t first) const {
  std::vector<std::string> names;
  for (std::size_t i = first; i < entries.size(); ++i) names.push_back(entries[i].name);
  return names;
}

std::string recordText(const BackupRecord& record) {
  std::string text = std::string(kRecordHeading) + "\n";
  text += "sequence " + std::to_string(record.sequence) + "\n";
  text += "made " + record.made + "\n";
  text += "state " + std::string(stateWord(record.state)) + "\n";
  for (const BackupEntry& e : record.entries) {
    text += std::string(kindWord(e.kind)) + " ";
    if (e.holdsBytes()) text += std::to_string(e.size) + " ";
    text += e.name + "\n";
  }
  text += std::string(kRecordEnd) + "\n";
  return text;
}

std::optional<BackupRecord> parseRecord(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Every line, the last too, ends with a line end.
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  // The least is five lines, the heading, three fields and the end line: a record without entries
  // is valid. The end line shows that the text was not cut off.
  if (lines.size() < 5 || lines.front() != kRecordHeading || lines.back() != kRecordEnd) {
    return std::nullopt;
  }
  BackupRecord record;
  const auto sequence = after(lines[1], "sequence");
  const auto made = after(lines[2], "made");
  const auto state = after(lines[3], "state");
  if (!sequence || !made || !state) return std::nullopt;
  const std::optional<std::uint64_t> number = numberOf(*sequence);
  if (!number) return std::nullopt;
  record.sequence = *number;
  record.made = std::string(*made);
  const auto* const known = std::find_if(
      kStates.begin(), kStates.end(), [&](BackupState each) { return stateWord(each) == *state; });
  if (known == kStates.end()) return std::nullopt;
  record.state = *known;
  for (std::size_t i = 4; i + 1 < lines.size(); ++i) {
    std::optional<BackupEntry> entry = entryOf(lines[i]);
    // The folder holds one file for a name, so a second entry of that name makes the whole record
    // invalid.
    if (!entry || record.find(entry->name) != nullptr) return std::nullopt;
    record.entries.push_back(std::move(*entry));
  }
  return record;
}

std::string recordTime(const LocalTime& time) {
  return std::to_string(time.year) + "-" + twoDigits(time.month) + "-" + twoDigits(time.day) + " " +
         twoDigits(time.hour) + ":" + twoDigits(time.minute) + ":" + twoDigits(time.second);
}

std::string backupFolderName(const LocalTime& time, int counter) {
  std::string name = std::string(kBackupFolderStart) + std::to_string(time.year) +
                     twoDigits(time.month) + twoDigits(time.day) + "-" + twoDigits(time.hour) +
                     twoDigits(time.minute) + twoDigits(time.second);
  if (counter > 1) {
    name += '-';
    name += std::to_string(counter);
  }
  return name;
}

bool isBackupFolderName(std::string_view name) {
  if (name.substr(0, kBackupFolderStart.size()) != kBackupFolderStart) return false;
  name.remove_prefix(kBackupFolderStart.size());
  // YYYYMMDD-HHMMSS, then perhaps -N with N from 2 on.
  const auto digits = [](std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  // The size check comes first, so the fixed positions exist: eight digits, a hyphen at index 8,
  // six digits from index 9. Whether they form a real date is not checked.
  if (name.size() < 15 || !digits(name.substr(0, 8)) || name[8] != '-' ||
      !digits(name.substr(9, 6))) {
    return false;
  }
  name.remove_prefix(15);
  if (name.empty()) return true;
  // digits refuses an empty text, so name[1] exists when it is read. -2 and -10 pass; -1 and -02
  // do not, since backupFolderName gives no such suffix.
  return name[0] == '-' && digits(name.substr(1)) && name[1] != '0' && name != "-1";
}

std::vector<FoundBackup> findBackups(FileSystem& fileSystem, std::string_view directory) {
  std::vector<FoundBackup> found;
  const std::string start(directory);
  for (const std::string& name : fileSystem.listDirectory(directory)) {
    if (!isBackupFolderName(name)) continue;
    try {
      fileSystem.directoryIdentity(start + name);
    } catch (const RunError& e) {
      // A file of that name is no backup folder.
      if (e.code() == errorcode::kPathNotFound) continue;
      throw;
    }
    FoundBackup backup;
    backup.folder = name;
    const std::string prefix = start + name + fileSystem.directorySeparator();
    const std::unique_ptr<OpenFile> file = fileSystem.openForReading(prefix, kBackupRecordName);
    // Without a record the condition stays kIncomplete, and an empty folder is told apart from one
    // that still holds something.
    if (!file) backup.empty = fileSystem.listDirectory(prefix).empty();
    if (file) {
      // Damaged until proved otherwise: a record that is too long or does not parse leaves this
      // value, so the folder is neither standing nor left over.
      backup.condition = FoundBackup::Condition::kDamaged;
      const std::uint64_t size = file->size();
      if (size <= kLongestRecord) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        // A read shorter than the size cuts the buffer to the bytes received, so the parser sees
        // no zero filling.
        bytes.resize(file->readAt(0, bytes));
        if (std::optional<BackupRecord> record =
                parseRecord(std::string(bytes.begin(), bytes.end()))) {
          backup.condition = FoundBackup::Condition::kComplete;
          backup.record = std::move(*record);
        }
      }
    }
    found.push_back(std::move(backup));
  }
  return found;
}

// The result points into found and holds only while that vector is unchanged. Of equal sequence
// numbers the earlier in the vector wins.
const FoundBackup* newestBackup(const std::vector<FoundBackup>& found) {
  const FoundBackup* newest = nullptr;
  for (const FoundBackup& backup : found) {
    if (!backup.standing()) continue;
    if (newest == nullptr || backup.record.sequence > newest->record.sequence) newest = &backup;
  }
  return newest;
}

BackupFolder::BackupFolder(FileSystem& fileSystem, std::string directory, std::string name)
    : fileSystem_(fileSystem), directory_(std::move(directory)), name_(std::move(name)) {}

BackupFolder BackupFolder::make(FileSystem& fileSystem, std::string directory,
                                const LocalTime& time) {
  for (int counter = 1; counter <= kMostCounters; ++counter) {
    std::string name = backupFolderName(time, counter);
    // Making the directory is itself the test for a free name: false leads to the next counter.
    // directory is moved from only on the return, so later tries and the error message can still
    // use it.
    if (fileSystem.makeDirectory(directory, name)) {
      return {fileSystem, std::move(directory), std::move(name)};
    }
  }
  throw RunError(errorcode::kFileFailure, directory + backupFolderName(time, 1),
                 "too many backup folders of this second");
}

std::string BackupFolder::prefix() const {
  return directory_ + name_ + fileSystem_.directorySeparator();
}

std::optional<std::uint64_t> BackupFolder::keep(std::string_view fileName) {
  // The source is opened first, so a missing file leaves no empty copy in the folder.
  const std::unique_ptr<OpenFile> from = fileSystem_.openForReading(directory_, fileName);
  if (!from) return std::nullopt;
  const std::unique_ptr<OpenFile> copy =
      fileSystem_.open(prefix(), fileName, OpenMode::kCreateMissing);
  const std::uint64_t size = copyAll(*from, *copy, Stop::kHeeded);
  // A copy left by an earlier run that stopped may have been longer.
  copy->setSize(size);
  copy->flush();
  return size;
}

bool BackupFolder::moveIn(std::string_view fileName) {
  if (!fileSystem_.renameFile(directory_, fileName, prefix(), fileName)) return false;
  // Its successor is made at once under the same spelling, so that the
  // conversion writes it as the directory names it and a restore puts the
  // old file back under that name.
  fileSystem_.open(directory_, fileName, OpenMode::kCreateMissing);
  return true;
}

// A moved file of 1000 bytes whose successor has 600 supplies bytes 600 to 999. As the copy starts
// at the current length, a call after a stopped one goes on from the length reached.
void BackupFolder::fillTail(const BackupEntry& moved) {
  const std::unique_ptr<OpenFile> original = fileSystem_.openForReading(prefix(), moved.name);
  if (!original) return;
  const std::unique_ptr<OpenFile> file =
      fileSystem_.open(directory_, moved.name, OpenMode::kCreateMissing);
  const std::uint64_t length = file->size();
  if (length >= moved.size) return;
  copyAll(*original, *file, Stop::kHeeded, length);
  file->flush();
}

bool BackupFolder::holds(std::string_view fileName) {
  return fileSystem_.lookUp(prefix(), fileName).kind != EntryKind::kMissing;
}

// The folder comes first: the new entry of a file moved in is made durable before the sync that
// settles the loss of its old one.
void BackupFolder::syncEntries() {
  fileSystem_.syncDirectory(prefix());
  fileSystem_.syncDirectory(directory_);
}

void BackupFolder::writeRecord(const BackupRecord& record, bool newFolder) {
  const std::string folder = prefix();
  const std::string text = recordText(record);
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  {
    // The inner block closes the draft before the rename, since Windows may refuse to rename an
    // open file.
    const std::unique_ptr<OpenFile> draft =
        fileSystem_.open(folder, kBackupDraftName, OpenMode::kCreateMissing);
    draft->writeAt(0, bytes);
    // A draft left by a stopped run may be longer; its tail would follow the end line and make the
    // record unreadable.
    draft->setSize(bytes.size());
    draft->flush();
  }
  // The copies' entries are durable before the record says the backup is
  // whole, and the record's entry before anything relies on it.
  fileSystem_.syncDirectory(folder);
  fileSystem_.renameFile(folder, kBackupDraftName, folder, kBackupRecordName);
  fileSystem_.syncDirectory(folder);
  // A new folder's own entry lies in the directory, so syncing the folder alone does not cover it.
  if (newFolder) fileSystem_.syncDirectory(directory_);
}

// Gives open files for kKept entries only: files moved in are checked by length but not opened,
// and created or linked ones have no bytes to check.
std::vector<std::unique_ptr<OpenFile>> BackupFolder::openCopies(const BackupRecord& record) {
  const std::string folder = prefix();
  std::vector<std::unique_ptr<OpenFile>> copies;
  for (const BackupEntry& e : record.entries) {
    if (e.kind == BackupEntry::Kind::kMoved) {
      // In the folder, or moved back already.
      const FoundEntry inFolder = fileSystem_.lookUp(folder, e.name);
      // The folder is asked first because, while the moved file is there, the directory may hold
      // its successor under the same name. Only when it has left the folder is the directory's
      // file taken for the original.
      const FoundEntry found =
          inFolder.kind == EntryKind::kExists ? inFolder : fileSystem_.lookUp(directory_, e.name);
      const std::string where =
          (inFolder.kind == EntryKind::kExists ? folder : directory_) + e.name;
      if (found.kind != EntryKind::kExists) {
        throw RunError(errorcode::kFileFailure, folder + e.name, "missing from the backup");
      }
      if (found.size != e.size)
        throw RunError(errorcode::kFileFailure, where, otherLength(found.size, e.size));
      continue;
    }
    if (e.kind != BackupEntry::Kind::kKept) continue;
    std::unique_ptr<OpenFile> copy = fileSystem_.openForReading(folder, e.name);
    if (!copy) throw RunError(errorcode::kFileFailure, folder + e.name, "missing from the backup");
    const std::uint64_t size = copy->size();
    if (size != e.size)
      throw RunError(errorcode::kFileFailure, folder + e.name, otherLength(size, e.size));
    copies.push_back(std::move(copy));
  }
  return copies;
}

void BackupFolder::putBack(const BackupRecord& record,
                           std::vector<std::unique_ptr<OpenFile>>& copies, std::size_t& done) {
  done = 0;
  const auto kept =
      std::count_if(record.entries.begin(), record.entries.end(),
                    [](const BackupEntry& e) { return e.kind == BackupEntry::Kind::kKept; });
  // With fewer copies than kept entries the loop would run past the end of copies; the throw comes
  // before the directory is changed.
  if (static_cast<std::size_t>(kept) != copies.size()) {
    throw std::logic_error("the copies are not those of the backup's record");
  }
  // Moves on only at a kept entry, as the other kinds have no copy here: for kept A, created B,
  // kept C, A reads copies[0] and C reads copies[1].
  auto copy = copies.begin();
  for (const BackupEntry& e : record.entries) {
    switch (e.kind) {
      case BackupEntry::Kind::kKept: {
        const std::unique_ptr<OpenFile> file =
            fileSystem_.open(directory_, e.name, OpenMode::kCreateMissing);
        copyAll(**copy++, *file, Stop::kIgnored);
        // The run may have left the file longer than it was: writing 354 bytes over 500 leaves 146
        // behind until this cuts them off.
        file->setSize(e.size);
        file->flush();
        break;
      }
      case BackupEntry::Kind::kMoved:
        // Gone from the folder when it was moved back before.
        fileSystem_.renameFile(prefix(), e.name, directory_, e.name);
        break;
      case BackupEntry::Kind::kCreated:
        fileSystem_.removeFile(directory_, e.name);
        break;
      case BackupEntry::Kind::kLinked:
        // kExistingOnly, so that a target already missing is not created just to be emptied.
        if (const std::unique_ptr<OpenFile> file =
                fileSystem_.open(directory_, e.name, OpenMode::kExistingOnly)) {
          file->setSize(0);
          file->flush();
        }
        break;
    }
    // Counted after the entry's work, so when an entry throws, done is its index. The syncs below
    // follow the last count: if one of them throws, done already equals the number of entries.
    ++done;
  }
  // The reverse of syncEntries: here the directory receives the files, so it is synced first.
  fileSystem_.syncDirectory(directory_);
  // A file moved back has left the folder.
  fileSystem_.syncDirectory(prefix());
}

void BackupFolder::restore(const BackupRecord& record, std::size_t& done) {
  // openCopies may throw before putBack sets done, so it is zeroed here; the caller then sees that
  // nothing was put back.
  done = 0;
  std::vector<std::unique_ptr<OpenFile>> copies = openCopies(record);
  putBack(record, copies, done);
}

// The state is written before anything is deleted. If the removal then stops midway, standing() is
// false and leftOver() true, so a folder that has lost some of its copies is not restored from
// again.
void BackupFolder::removeRestored(const BackupRecord& record) {
  BackupRecord restored = record;
  restored.state = BackupState::kRestored;
  writeRecord(restored, false);
  remove();
}

void BackupFolder::remove() {
  const std::string folder = prefix();
  for (const std::string& name : fileSystem_.listDirectory(folder)) {
    if (name != kBackupRecordName) fileSystem_.removeFile(folder, name);
  }
  // The copies are gone for good before the record goes, so that a crash
  // cannot leave copies without their record, which would look like a
  // backup still being made.
  fileSystem_.syncDirectory(folder);
  fileSystem_.removeFile(folder, kBackupRecordName);
  fileSystem_.removeDirectory(directory_, name_);
  fileSystem_.syncDirectory(directory_);
}

}  // namespace slconvert
