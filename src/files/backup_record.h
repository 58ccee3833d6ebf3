// The record of a backup folder, as text: what the folder holds and what it
// stands for, and the names backup folders are given. Nothing here touches a
// file; files/backup_folder.h reads and writes the record.
//
// A backup folder inside the 2.05 directory holds the bytes of the files a
// run is about to write over, and the names of those it is about to create,
// so that the directory can be put back as it was before the run:
//
//   slconvert-backup-YYYYMMDD-HHMMSS/   named after the local time its run
//                                       began; "-2", "-3", ... appended when
//                                       a folder of that name exists already
//     SLUSER.DAT, ...                   a copy of each kept file, under the
//                                       file's own name, with its permission
//                                       bits and modification time, or the
//                                       file itself, moved there
//     MANIFEST.TXT                      the record, written last
//
// The record's states, in the order a backup goes through them:
//   - no record (incomplete): its run stopped while making it, before the
//     directory was changed, or while giving it up, after its record had
//     gone (the record of a backup put back becomes MANIFEST.END, which
//     tells that the restore was done); the next run removes it;
//   - "unfinished": its run may have changed the directory and has not ended
//     well; the next run takes it over;
//   - "finished": its run ended well; --restore puts the directory back from
//     the newest of these.
// A backup that is given up loses its record first, so that no record ever
// names copies that are gone. (A record saying "restored" was written by
// earlier versions while they removed a backup they had put back; it counts
// as MANIFEST.END does.) Backups are ordered by their sequence numbers, not by their
// names or a listing's order, so that a clock set back (or the hour repeated
// at the end of summer time) cannot make an older backup look newer.
#pragma once

#include <cstddef>
#include <cstdint>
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
// What the record of a backup that has been put back becomes while the
// folder is removed: no record, only a mark that the restore was done.
inline constexpr std::string_view kBackupRestoredName = "MANIFEST.END";
// A record names at most a few dozen files; a longer one is no record of
// this program's.
inline constexpr std::uint64_t kLongestRecord = std::uint64_t{64} * 1024;

// The states of a backup's record (the header says what each means).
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
  // kKept: the name was a symbolic link, and this the identity of the file it
  // led to, which the run writes through it. kLinked: the identity of the
  // file the run created through the link, once known. A restore writes
  // through a link only to the file of this identity.
  std::optional<FileIdentity> link;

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
//   state unfinished            (or finished)
//   kept 354 SLCFIG.DAT         (the length, then the name)
//   link 2049 1835011           (after an entry: device and inode of the file
//                                its name, a link, leads to)
//   moved 3221225472 ALIENS.DAT
//   created SLUSER.DAT
//   linked SLCORP.DAT
//   end
std::string recordText(const BackupRecord& record);

// The record a text holds; nothing when the text is not one whole record as
// recordText writes it (a name must be a plain file name: not empty, not "."
// or "..", no separator or control byte; the time as recordTime writes it). Lines that end in CR
// LF, as an editor may save them, read as those that end in LF.
std::optional<BackupRecord> parseRecord(std::string_view text);

// "YYYY-MM-DD HH:MM:SS".
std::string recordTime(const LocalTime& time);

// The name of a backup folder made at time: "slconvert-backup-YYYYMMDD-HHMMSS",
// with "-<counter>" appended from counter 2 on.
std::string backupFolderName(const LocalTime& time, int counter);

// Whether name has the form backupFolderName gives.
bool isBackupFolderName(std::string_view name);

}  // namespace slconvert
