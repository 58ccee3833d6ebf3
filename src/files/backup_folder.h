// The file operations on one backup folder of the 2.05 directory
// (files/backup_record.h tells what a backup folder holds): its making, the
// copies kept in it and put back from it, the files moved in and out, its
// record written and read, and its removal. Every operation works by the
// handles of the 2.05 directory and of the folder (files/file_system.h,
// Folder) and follows no link; only a file the record says the run wrote
// through a link is reached through that link, and only when it is the file
// of the recorded identity.
//
// Every operation throws RunError as the file system does; nothing is
// returned as a status. What a folder is and what is done with it, the
// order of the steps, is decided in one place above this one
// (game/undo.h).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/local_time.h"
#include "files/backup_record.h"
#include "files/file_system.h"

namespace slconvert {

// Whether a copy gives way to a requested stop of the run
// (base/stop_request.h): a backup being made does, a directory being put
// back never.
enum class StopPolicy { kHeeded, kIgnored };

// The text of the record in folder, a backup folder: nothing when there is
// none; 75, naming it, when it is no regular file (a link is not followed)
// or longer than any record this program writes (kLongestRecord).
std::optional<std::string> readBackupRecord(Folder& folder);

// One backup folder of a directory, open.
class BackupFolder {
 public:
  // The folder name of directory, open as folder; directory must outlive
  // this object.
  BackupFolder(Folder& directory, std::string name, std::shared_ptr<Folder> folder);

  // Makes a new, empty backup folder in directory named after time, with the
  // first counter whose name is free, no more open than the directory (its
  // permission bits, less the umask). Throws 75 when none of many is free.
  static BackupFolder make(Folder& directory, const LocalTime& time);

  const std::string& name() const { return name_; }
  // The directory's prefix + the folder's name, as messages name it.
  std::string path() const;
  Folder& folder() { return *folder_; }
  const std::shared_ptr<Folder>& shared() const { return folder_; }
  Folder& directory() { return directory_; }

  // Copies the directory's file fileName into the folder under the same name
  // (over a copy left there by a run that stopped), with the file's
  // permission bits and modification time, and makes the copy durable; gives
  // its length, or nothing when the file does not exist (any more). With
  // link, fileName is a symbolic link, and the file it leads to is copied
  // when it is the file of that identity (otherwise nothing). The file is
  // only read. Heeds a requested stop.
  std::optional<std::uint64_t> keep(std::string_view fileName,
                                    const std::optional<FileIdentity>& link);

  // Moves the directory's file fileName, whole, into the folder under the
  // same name (a rename: the folder is in the directory, on its file
  // system), and makes an empty file of that name, with its permission bits,
  // in its place; gives false when there is no such file. The caller makes
  // both folders' entries durable.
  bool moveIn(std::string_view fileName);

  // For a file moved in (kMoved): when the file that took its name in the
  // directory is shorter than the moved one, writes the moved one's bytes
  // from there on into it, as the byte copy keeps the tail of a longer
  // destination, and makes them durable. Nothing when the moved file is no
  // longer in the folder.
  void fillTail(const BackupEntry& moved);

  // Moves the file fileName moved in back over the file that took its name,
  // with its permission bits and modification time as they were.
  void moveOut(std::string_view fileName);

  // Writes the copy of fileName back into the directory's file: its bytes,
  // its length, its permission bits and its modification time, made
  // durable; a missing file is made. With link, into the file the link
  // leads to, when it is the file of that identity (75 naming it
  // otherwise). Never heeds a stop.
  void putBack(std::string_view fileName, const std::optional<FileIdentity>& link);

  // Whether the copy of fileName in the folder holds what the directory's
  // file holds now: its bytes, its length, its permission bits and its
  // modification time (so that a restore need not write it). With link,
  // the file the link leads to, when it is the file of that identity.
  bool matchesCopy(std::string_view fileName, const std::optional<FileIdentity>& link);

  // Makes the entries of the folder and of the directory durable.
  void syncEntries();

  // Writes the record in place of any record there, in one step: under the
  // draft name (a new file, whatever stood there removed first), made
  // durable, renamed into place. Before the rename the folder's entries (the
  // copies) are made durable where any changed since the folder was last
  // synced, after it the rename; with newFolder also the directory's entry
  // of the folder itself.
  void writeRecord(const BackupRecord& record, bool newFolder);

  // Removes the record, if there is one, durably: from then on the folder is
  // incomplete and claims nothing.
  void removeRecord();

  // For a backup that has been put back: renames its record, if there is
  // one, to the mark of a restore done (kBackupRestoredName), durably: from
  // then on the folder claims nothing, and a restore stopped while removing
  // it is known for one.
  void markRestored();

  // After its record is gone: removes the entries names of the folder (the
  // copies proved to be its own; a link is removed itself, never followed),
  // any draft, and the mark of a restore done last, then the folder, and
  // makes the directory's entry of it durable. Anything else in the folder
  // keeps it there, and the mark with it (75, naming the folder and what it
  // holds). The folder is no longer open once its removal is tried.
  void removeRest(const std::vector<std::string>& names);

 private:
  // Syncs the folder, its entries then durable.
  void syncFolder();

  Folder& directory_;
  std::string name_;
  std::shared_ptr<Folder> folder_;
  // Whether an entry may have been made, moved or removed in the folder
  // since it was last synced: true for a folder found, which an earlier run
  // may have left so, until the first sync.
  bool entriesUnsynced_ = true;
};

}  // namespace slconvert
