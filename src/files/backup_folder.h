// A backup folder inside a directory: the bytes of the files a run is about
// to write over, and the names of those it is about to create, kept so that
// the directory can be put back as it was before the run.
//
// On disk, inside the directory:
//
//   slconvert-backup-YYYYMMDD-HHMMSS/   named after the local time its run
//                                       began; "-2", "-3", ... appended when
//                                       a folder of that name exists already
//     SLUSER.DAT, ...                   a copy of each kept file, under the
//                                       file's own name, or the file itself,
//                                       moved there
//     MANIFEST.TXT                      the record, written last
//
// The record is a short text of lines (recordText): what it is, its sequence
// number, when its run began, its state, then one line per file. It is
// written under MANIFEST.NEW, made durable, and renamed into place, so that
// it is either there whole or not at all. Its states, in the order a backup
// goes through them:
//   - no record (incomplete): its run stopped while making it, before the
//     directory was changed; the next run removes it;
//   - "unfinished": its run may have changed the directory and has not ended
//     well; the next run takes it over;
//   - "finished": its run ended well; --restore puts the directory back from
//     the newest of these;
//   - "restored": the directory has been put back from it and it is being
//     removed, its record last.
// A removal stopped after its record has gone leaves an empty folder, which
// is taken for one being removed too. Backups are ordered by their sequence
// numbers, not by their names or the listing's order, so that a clock set
// back (or the hour repeated at the end of summer time) cannot make an older
// backup look newer.
//
// Every operation throws RunError as the file system does; nothing is
// returned as a status.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.h"
#include "files/file_system.h"

namespace slconvert {

// The start of every backup folder's name.
inline constexpr std::string_view kBackupFolderStart = "slconvert-backup-";
// The record of a backup, and the name it is written under before it is
// renamed into place.
inline constexpr std::string_view kBackupRecordName = "MANIFEST.TXT";
inline constexpr std::string_view kBackupDraftName = "MANIFEST.NEW";

// The states of a complete backup (the header says what each means).
enum class BackupState { kUnfinished, kFinished, kRestored };

// One file of the directory as a backup stands for it.
struct BackupEntry {
  enum class Kind {
    kKept,     // the file existed: a copy of its bytes is kept in the folder
    kMoved,    // the file existed and is large: it is moved into the folder
               // whole, and a new file takes its name; a restore moves it
               // back
    kCreated,  // the run creates it: a restore removes it
    kLinked,   // a symbolic link whose target was missing: the run creates the
               // target through it, and a restore empties that target (the
               // link itself stays, as it was)
  };
  Kind kind = Kind::kKept;
  // The file's name in the directory as spelled there; its copy in the
  // folder has the same name.
  std::string name;
  // kKept and kMoved: the file's length, and so its copy's.
  std::uint64_t size = 0;

  // Whether the backup holds the file's bytes (kKept or kMoved).
  bool holdsBytes() const { return kind == Kind::kKept || kind == Kind::kMoved; }

  friend bool operator==(const BackupEntry&, const BackupEntry&) = default;
};

// What the record of a backup holds.
struct BackupRecord {
  // Orders the backups of one directory: a new one gets one more than the
  // highest there.
  std::uint64_t sequence = 0;
  // When the folder was made, local time: "YYYY-MM-DD HH:MM:SS".
  std::string made;
  BackupState state = BackupState::kUnfinished;
  std::vector<BackupEntry> entries;

  // The entry of the file of that name (spelled exactly so), if any.
  const BackupEntry* find(std::string_view name) const;
  // The bytes of the kept files, together, of the entries from the first-th
  // on.
  std::uint64_t keptBytes(std::size_t first = 0) const;
  // The names of the entries from the first-th on, in the record's order.
  std::vector<std::string> namesFrom(std::size_t first) const;

  friend bool operator==(const BackupRecord&, const BackupRecord&) = default;
};

// The text of a record, each line with its line end:
//   slconvert backup 1
//   sequence 3
//   made 2026-12-25 09:20:53
//   state unfinished            (or finished, or restored)
//   kept 354 SLCFIG.DAT         (the length, then the name)
//   moved 3221225472 ALIENS.DAT
//   created SLUSER.DAT
//   linked SLCORP.DAT
//   end
std::string recordText(const BackupRecord& record);

// The record a text holds; nothing when the text is not one whole record
// exactly as recordText writes it (a name must be a plain file name: not
// empty, not "." or "..", no separator or control byte).
std::optional<BackupRecord> parseRecord(std::string_view text);

// "YYYY-MM-DD HH:MM:SS".
std::string recordTime(const LocalTime& time);

// The name of a backup folder made at time: "slconvert-backup-YYYYMMDD-HHMMSS",
// with "-<counter>" appended from counter 2 on.
std::string backupFolderName(const LocalTime& time, int counter);

// Whether name has the form backupFolderName gives.
bool isBackupFolderName(std::string_view name);

// A backup folder that findBackups found.
struct FoundBackup {
  enum class Condition {
    kIncomplete,  // no record: made by a run that stopped before any change,
                  // or, when empty, one being removed
    kComplete,    // its record read
    kDamaged,     // a record that cannot be read as one
  };
  std::string folder;  // its name in the directory
  Condition condition = Condition::kIncomplete;
  // kIncomplete: whether the folder holds nothing at all.
  bool empty = false;
  BackupRecord record;  // kComplete

  // Whether it is a backup that a run takes over or --restore puts back:
  // complete, and neither restored nor damaged.
  bool standing() const {
    return condition == Condition::kComplete && record.state != BackupState::kRestored;
  }
  // Whether it is left over: incomplete, or restored and being removed.
  bool leftOver() const {
    return condition == Condition::kIncomplete ||
           (condition == Condition::kComplete && record.state == BackupState::kRestored);
  }
};

// Every backup folder in directory, in the order of their names: entries
// named as backupFolderName names them that are directories. Throws as the
// file system does (75 for a record that may not be read).
std::vector<FoundBackup> findBackups(FileSystem& fileSystem, std::string_view directory);

// Of the standing backups found, the one of the highest sequence number;
// nullptr when there is none.
const FoundBackup* newestBackup(const std::vector<FoundBackup>& found);

// One backup folder in a directory, and what can be done with it.
class BackupFolder {
 public:
  // The folder name in directory (a prefix, as the file system takes it).
  BackupFolder(FileSystem& fileSystem, std::string directory, std::string name);

  // Makes a new, empty backup folder in directory named after time, with the
  // first counter whose name is free. Throws 75 when none of many is.
  static BackupFolder make(FileSystem& fileSystem, std::string directory, const LocalTime& time);

  const std::string& name() const { return name_; }
  // The directory the folder is in, a prefix.
  const std::string& directory() const { return directory_; }
  // directory + name: the folder as the messages name it.
  std::string path() const { return directory_ + name_; }

  // Copies directory + fileName into the folder under the same name, over
  // any copy there, and makes the copy durable; gives its length, or nothing
  // when the file does not exist (any more). The file is only read.
  std::optional<std::uint64_t> keep(std::string_view fileName);

  // Moves directory + fileName, whole, into the folder under the same name
  // (a rename: the folder is in the directory, on its file system), and
  // makes an empty file of that name in its place; gives false when there
  // is no such file. The caller makes both directories' entries durable.
  bool moveIn(std::string_view fileName);

  // For a file moved in (kMoved): when the file that took its name in the
  // directory is shorter than the moved one, writes the moved one's bytes
  // from there on into it, as the byte copy keeps the tail of a longer
  // destination, and makes them durable. Nothing when the moved file is
  // back in the directory.
  void fillTail(const BackupEntry& moved);

  // Makes the entries of the folder and of the directory durable.
  void syncEntries();

  // Whether the folder holds an entry of that name.
  bool holds(std::string_view fileName);

  // Writes the record in place of any record there, in one step: under the
  // draft name, made durable, renamed into place. Before the rename the
  // folder's entries (the copies) are made durable, after it the rename;
  // with newFolder also the directory's entry of the folder itself.
  void writeRecord(const BackupRecord& record, bool newFolder);

  // The copies of the record's kept files, opened for reading in the
  // record's order, each checked against the length the record gives:
  // throws 75, naming the copy, when one is missing, cannot be read or is of
  // another length. A file moved in is checked alike where it is, in the
  // folder or, moved back already, in the directory. Changes nothing.
  std::vector<std::unique_ptr<OpenFile>> openCopies(const BackupRecord& record);

  // Puts the directory back as the record says, from the copies openCopies
  // gave: every kept file gets its bytes and length back (created when
  // missing), every file moved in is moved back over the file that took its
  // name, every created file is removed, every target created through a
  // link emptied; then the directory's entries are made durable. done counts
  // the entries put back, in the record's order, so that after a failure the
  // caller knows which are not. The folder is left as it is; running it
  // again gives the same result.
  void putBack(const BackupRecord& record, std::vector<std::unique_ptr<OpenFile>>& copies,
               std::size_t& done);

  // openCopies, then putBack.
  void restore(const BackupRecord& record, std::size_t& done);

  // After restore: marks the record restored, then removes the folder.
  void removeRestored(const BackupRecord& record);

  // Removes the folder and everything in it: the record last, so that a
  // removal stopped midway leaves the folder's state as it was (or an empty
  // folder); then the folder, and the directory's entry of it made durable.
  void remove();

 private:
  std::string prefix() const;

  FileSystem& fileSystem_;
  std::string directory_;
  std::string name_;
};

}  // namespace slconvert
