// What a pass of the conversion is about to do to the 2.05 directory, and the
// guard it tells of its first and its last change there. The order of a
// pass is written once, beside the code that runs it (convertGame,
// control/driver.cpp).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "files/file_system.h"

namespace slconvert {

struct Survey;

// One 2.05 file that the pass writes (records or a byte copy), as it stood
// when the checks looked it up, before the pass changed anything.
struct PlannedFile {
  // The 2.05 directory prefix as the pass opens its files: empty for the
  // current directory, otherwise ending in the file system's separator.
  std::string directory;
  // The file's name in it: spelled as on disk where an entry stands for the
  // game's name (the rule of names of FileSystem), otherwise as the game
  // spells it ("SLUSER.DAT"), which is the name the pass creates.
  std::string name;
  // kExists: the pass writes into this file, which is `size` bytes long.
  // kMissing: the pass creates it. kDanglingLink: the entry is a symbolic
  // link whose target is missing (and is no file of the 1.03 game): the pass
  // creates the target through the link.
  EntryKind kind = EntryKind::kMissing;
  // The file's length before the pass; 0 unless it exists.
  std::uint64_t size = 0;
  // What the entry leads to, when it exists.
  FileIdentity identity;
  // Whether the entry is itself a symbolic link (to the file of identity,
  // when it exists), which the pass writes through.
  bool link = false;

  bool exists() const { return kind == EntryKind::kExists; }
};

// Every 2.05 file a pass writes, each once, in the order of the pass's first
// write to it: "SLCFIG.DAT", "SLUSER.DAT", "SLSHIP.DAT", "SLSECT.DAT",
// "SLPORT.DAT", "SLPLAN.DAT", "FERRENGI.DAT", then the two byte copies
// "ALIENS.DAT" and "SLCORP.DAT". (The pass creates the missing ones of the
// file set, and opens the others, before its first write, right after
// beforeFirstChange.) A pass writes nothing else in the 2.05 directory.
struct TargetPlan {
  // The 2.05 directory prefix, as in each PlannedFile.
  std::string targetDir;
  std::vector<PlannedFile> files;
  // The 2.05 directory, open for the pass, and what the folders named like
  // backups in it are (game/undo.h), as the checks found them.
  std::shared_ptr<Folder> directory;
  std::shared_ptr<const Survey> backups;
};

// Told by a pass of its first and last change to the 2.05 directory; a
// RunState holds none unless a caller sets one. Each call is made on the
// pass's thread while the pass holds the 2.05 directory's lock. The default
// of each call does nothing.
class ChangeGuard {
 public:
  virtual ~ChangeGuard() = default;

  // Called once per pass, after every check has passed and before anything
  // in the 2.05 directory is created, written or truncated; no file of the
  // 2.05 directory is open then (the 1.03 files are, for reading). A failure
  // it throws ends the pass with that failure, and conversionFailed is not
  // called for it: the guard leaves the directory as it found it. A dry run
  // calls it too.
  virtual void beforeFirstChange(const TargetPlan& /*plan*/) {}

  // Called when the pass has converted everything and closed every file,
  // for what the guard itself still changes for the pass.
  virtual void conversionDone() {}

  // The last step of a pass that ended well, after its report is written:
  // the change is done and stays.
  virtual void commit() {}

  // Called when the pass fails after beforeFirstChange has returned (a
  // failure of a phase, of conversionDone, of the report or of commit, or a
  // stop on a signal, which arrives as code 128 + the signal's number), with
  // every file of the pass closed and the lock still held; the pass then
  // goes on to fail with the same failure.
  virtual void conversionFailed(const RunError& /*failure*/) noexcept {}
};

}  // namespace slconvert
