// What a pass of the conversion is about to do to the 2.05 directory, and the
// guard it tells before its first change there and after its last.
//
// A pass (convertGame) runs in this order:
//   1. the 1.03 files opened for reading only (nothing of the 1.03 directory
//      is ever created or written);
//   2. the 2.05 directory's lock taken;
//   3. every check that can refuse the run: the 2.05 directory is not the
//      1.03 directory, no 2.05 file the pass writes is a 1.03 file (nor a link
//      to a missing one), no two of them are one file, none is held open by
//      another program, and a report file named on the command line is none
//      of the games' files. Nothing in the 2.05 directory has been created,
//      written or truncated yet;
//   4. ChangeGuard::beforeFirstChange with the TargetPlan those checks found;
//   5. the 2.05 files opened (the missing ones created) and the phases run;
//   6. ChangeGuard::conversionDone, or ChangeGuard::conversionFailed;
//   7. the lock given up.
// A dry run makes the same pass over its file system in memory and calls the
// guard alike, with the plan of the real 2.05 directory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "files/file_system.h"

namespace slconvert {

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
  // it throws ends the pass with that failure before any change, and
  // conversionFailed is not called for it. A dry run calls it too.
  virtual void beforeFirstChange(const TargetPlan& /*plan*/) {}

  // Called when the pass has converted everything and closed every file,
  // before the lock is given up. A failure it throws is the pass's failure
  // (conversionFailed is not called for it).
  virtual void conversionDone() {}

  // Called when the pass fails after beforeFirstChange has returned and
  // before conversionDone (a failure of a phase, a stop on a signal, which
  // arrives as code 128 + the signal's number), with every file of the pass
  // closed and the lock still held; the pass then goes on to fail with the
  // same failure.
  virtual void conversionFailed(const RunError& /*failure*/) noexcept {}
};

}  // namespace slconvert
