/*
 * Turns a backup's record into lines of text and back, and builds and recognises the names of
 * backup folders. Writing and reading share the same heading, state words and kind words, so a
 * change to one of them changes both directions and makes records already on disk unreadable.
 * recordText lays the lines down in a fixed order; parseRecord splits the text, checks the four
 * head lines by position, then hands each further line to linkOf and, failing that, to entryOf.
 * Reading is all or nothing: one line that does not fit gives no record at all. No state is kept
 * between calls.
 */
#include "files/backup_record.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace slconvert {

namespace {

constexpr std::string_view kRecordHeading = "slconvert backup 1";
constexpr std::string_view kRecordEnd = "end";
constexpr std::string_view kLinkWord = "link";

// The states parseRecord can recognise. A state added to the enum but not here would be written by
// recordText and then refused when read back.
constexpr std::array<BackupState, 3> kStates = {BackupState::kUnfinished, BackupState::kFinished,
                                                BackupState::kRestored};

std::string_view stateWord(BackupState state) {
  switch (state) {
    case BackupState::kUnfinished:
      return "unfinished";
    case BackupState::kFinished:
      return "finished";
    case BackupState::kRestored:
      return "restored";
  }
  // Reached only by a value that is none of the enumerators.
  return "unfinished";
}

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
    // As unsigned, bytes from 128 up pass; where char is signed they would be negative and count
    // as control bytes.
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127 || c == '/' || c == '\\';
  });
}

// Reads a whole decimal number, nothing else.
std::optional<std::uint64_t> numberOf(std::string_view text) {
  // from_chars takes no leading space or sign and reports a value too large for 64 bits. The check
  // of end refuses trailing text: "12x" stops at the x and gives nothing.
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The text after word and one space, when line starts so.
std::optional<std::string_view> after(std::string_view line, std::string_view word) {
  // The length test comes first so that line[word.size()] exists. "sequence 3" with "sequence"
  // gives "3"; "sequence " gives an empty text, which the caller has to refuse.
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
    // Only the first space separates, so a name may hold spaces: "kept 354 MY FILE.DAT" gives 354
    // and "MY FILE.DAT".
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
  if (!isPlainName(entry.name)) return std::nullopt;
  return entry;
}

// The identity a "link DEVICE INODE" line gives.
std::optional<FileIdentity> linkOf(std::string_view line) {
  const auto rest = after(line, kLinkWord);
  if (!rest) return std::nullopt;
  const std::size_t space = rest->find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint64_t> device = numberOf(rest->substr(0, space));
  // The whole rest must be a number, so a third field on the line makes it no link line.
  const std::optional<std::uint64_t> inode = numberOf(rest->substr(space + 1));
  if (!device || !inode) return std::nullopt;
  return FileIdentity{*device, *inode};
}

// Whether text is "YYYY-MM-DD HH:MM:SS" in digits, as recordTime writes it.
bool isRecordTime(std::string_view text) {
  // A '0' here stands for any digit, every other character for itself. Only the shape is compared,
  // not the range of month or hour.
  constexpr std::string_view kShape = "0000-00-00 00:00:00";
  if (text.size() != kShape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return false;
  }
  return true;
}

// n (0 to 99) in two digits, with a leading zero.
std::string twoDigits(int n) {
  return {static_cast<char>('0' + n / 10 % 10), static_cast<char>('0' + n % 10)};
}

}  // namespace

// The pointer leads into entries and is good only until that vector is changed.
const BackupEntry* BackupRecord::find(std::string_view name) const {
  const auto it = std::find_if(entries.begin(), entries.end(),
                               [name](const BackupEntry& e) { return e.name == name; });
  return it == entries.end() ? nullptr : &*it;
}

std::uint64_t BackupRecord::keptBytes(std::size_t first) const {
  std::uint64_t bytes = 0;
  for (std::size_t i = first; i < entries.size(); ++i) {
    // Created and linked entries have no copy in the folder and add nothing; a first past the end
    // gives 0.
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
    // Must agree with entryOf, which expects a length after "kept" and "moved" and takes all that
    // follows "created" or "linked" as the name.
    if (e.holdsBytes()) text += std::to_string(e.size) + " ";
    text += e.name + "\n";
    if (e.link) {
      text += std::string(kLinkWord) + " " + std::to_string(e.link->device) + " " +
              std::to_string(e.link->inode) + "\n";
    }
  }
  text += std::string(kRecordEnd) + "\n";
  return text;
}

std::optional<BackupRecord> parseRecord(std::string_view text) {
  // These are views into the caller's text; whatever the record keeps is copied into strings.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Every line, the last too, ends with a line end.
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    text.remove_prefix(end + 1);
  }
  // Five lines are the heading, sequence, made, state and end, so a record without entries is
  // valid. The count is tested first because front, back and lines[1] to lines[3] rely on it. The
  // end line as the last one tells a whole record from one cut off between lines.
  if (lines.size() < 5 || lines.front() != kRecordHeading || lines.back() != kRecordEnd) {
    return std::nullopt;
  }
  BackupRecord record;
  const auto sequence = after(lines[1], "sequence");
  const auto made = after(lines[2], "made");
  const auto state = after(lines[3], "state");
  if (!sequence || !made || !state || !isRecordTime(*made)) return std::nullopt;
  const std::optional<std::uint64_t> number = numberOf(*sequence);
  if (!number) return std::nullopt;
  record.sequence = *number;
  record.made = std::string(*made);
  const auto* const known = std::find_if(
      kStates.begin(), kStates.end(), [&](BackupState each) { return stateWord(each) == *state; });
  if (known == kStates.end()) return std::nullopt;
  record.state = *known;
  // Starts after the four head lines and stops before the end line.
  for (std::size_t i = 4; i + 1 < lines.size(); ++i) {
    if (const std::optional<FileIdentity> link = linkOf(lines[i])) {
      // A link line belongs to the entry before it, one that a link can
      // stand for, once.
      if (record.entries.empty()) return std::nullopt;
      BackupEntry& entry = record.entries.back();
      const bool linkable =
          entry.kind == BackupEntry::Kind::kKept || entry.kind == BackupEntry::Kind::kLinked;
      if (!linkable || entry.link) return std::nullopt;
      entry.link = link;
      continue;
    }
    std::optional<BackupEntry> entry = entryOf(lines[i]);
    // A name may stand only once, since find gives the first match and would hide a second entry.
    if (!entry || record.find(entry->name) != nullptr) return std::nullopt;
    record.entries.push_back(std::move(*entry));
  }
  return record;
}

std::string recordTime(const LocalTime& time) {
  return std::to_string(time.year) + "-" + twoDigits(time.month) + "-" + twoDigits(time.day) + " " +
         twoDigits(time.hour) + ":" + twoDigits(time.minute) + ":" + twoDigits(time.second);
}

// For 2026-12-25 09:20:53, counter 1 gives "slconvert-backup-20261225-092053" and counter 2 the
// same with "-2" after it.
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
  // Eight digits, a hyphen and six digits make 15. The size test must come first: name[8] and
  // substr(9, 6) need that length.
  if (name.size() < 15 || !digits(name.substr(0, 8)) || name[8] != '-' ||
      !digits(name.substr(9, 6))) {
    return false;
  }
  name.remove_prefix(15);
  if (name.empty()) return true;
  // digits refuses an empty text, so name[1] exists once it has passed. "-2" and "-10" are
  // accepted; "-", "-1" and "-02" are not, as backupFolderName never writes them.
  return name[0] == '-' && digits(name.substr(1)) && name[1] != '0' && name != "-1";
}

}  // namespace slconvert
