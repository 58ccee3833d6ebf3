// The opening of a pass of the conversion: the 1.03 game opened for reading,
// the 2.05 directory's lock, and every check that can refuse the run, all
// before anything in the 2.05 directory is created, written or truncated;
// then, once the caller has done what comes before the first change (the
// report file, the backup), the 2.05 files of the file set.
//
// The checks go by what the file system finds (identities of files and
// directories, the entries names stand for), never by how paths are spelled,
// so that a dry run, whose file system reads the real files, refuses exactly
// what the real run refuses.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_set.h"
#include "game/target_plan.h"
#include "game/undo.h"

namespace slconvert {

// The files of both games as the checks of a pass found them, so that a file
// the program writes besides the games' own (the report) can be held apart
// from every one of them, whether it exists or is yet to be made.
class FoundGames {
 public:
  // A file of the game that exists, by its identity.
  void addFile(const FileIdentity& identity, GameDirectory game);

  // A place where a file of the game is or would be made: a directory, by
  // its identity, and the file's name in it.
  void addPlace(const FileIdentity& directory, std::string_view name, GameDirectory game);

  // The game, if either, that has a file of that identity.
  std::optional<GameDirectory> holdingFile(const FileIdentity& identity) const;

  // The game, if either, that has a place of that name in that directory,
  // the case of a to z ignored as the rule of names ignores it.
  std::optional<GameDirectory> holdingName(const FileIdentity& directory,
                                           std::string_view name) const;

  // A folder named like a backup in the 2.05 directory, by its identity,
  // and the files in it: every name in it is the backup's.
  void addBackupFolder(const FileIdentity& folder, const std::vector<FileIdentity>& files);

  // Whether a file would be made or written in a backup folder (that
  // directory is one), or is a file of one.
  bool inBackupFolder(const FileIdentity& directory) const;
  bool isBackupFile(const FileIdentity& identity) const;

 private:
  struct File {
    FileIdentity identity;
    GameDirectory game;
  };
  struct Place {
    FileIdentity directory;
    std::string name;
    GameDirectory game;
  };
  std::vector<File> files_;
  std::vector<Place> places_;
  std::vector<FileIdentity> backupFolders_;
  std::vector<FileIdentity> backupFiles_;
};

// What the checks of a pass found: the plan of its writes to the 2.05
// directory (with the directory open and the survey of its backups), and
// the files of both games with the places of every game file's name in its
// game's directory, whether or not it exists, and of the missing targets of
// the 2.05 links, and the backup folders with their files.
struct CheckedGames {
  TargetPlan plan;
  FoundGames games;
};

// Why a 2.05 directory that is a backup folder, or lies inside one, is
// refused.
inline constexpr std::string_view kInBackupReason =
    "is a backup folder of this program, or inside one: give the 2.05 directory that holds it";

// The checks of the 2.05 side, made while the 1.03 files are open in files
// and the 2.05 directory's lock is held, before anything in the 2.05
// directory is created, written or truncated. In this order:
// - targetDir is the 1.03 directory (the same identity, however spelled):
//   75, naming targetDir's "FERRENGI.DAT", "is a file of the 1.03 game";
// - targetDir, as the system resolves it, is a backup folder or lies in one
//   (a component of its path named like a backup): 75 naming targetDir
//   (kInBackupReason);
// - targetDir may not have files made in it (its permission bits, a
//   read-only file system): 75 naming it, with the system's reason;
// - then each 2.05 file the pass writes (kTargetFiles, in that order), looked
//   up without being created:
//   - an existing one that is a 1.03 file: 75 "is a file of the 1.03 game";
//     one that is a 2.05 file looked up before under another name (a hard
//     link, a link between two of them): 75 "A and B are the same file";
//   - a link whose missing target is in the 1.03 directory: 75, "is a file
//     of the 1.03 game" for a name of the 1.03 game, "is a link into the
//     1.03 directory" for any other, so that nothing is created there; a
//     missing one, or a link whose target is missing, that would be made
//     where another of them is made: 75 "A and B are the same file";
//   - an existing one that another program holds open (FileSystem::fileUse):
//     70 "in use by another program". Where the file system cannot tell, the
//     file is taken as free;
//   - an existing one that may not be written (its permission bits or
//     read-only attribute, a read-only file system): 75 with the system's
//     reason;
// - then the folders named like backups are surveyed (game/undo.h).
// Subjects are targetDir followed by the game's name of the file.
CheckedGames checkTargetGame(FileSet& files, std::string_view sourceDir,
                             std::string_view targetDir);

// The folders named like backups in the 2.05 directory of a pass, and their
// files, held apart in games (FoundGames::addBackupFolder).
void noteBackupFolders(FoundGames& games, const Survey& survey);

// A pass whose games are open and checked: the lock of the 2.05 directory,
// held until the pass has ended, and what the checks found.
struct OpenedGames {
  std::unique_ptr<DirectoryLock> lock;
  CheckedGames checked;
};

// Begins a pass of the conversion with every check that can refuse it,
// changing nothing in either directory. Forgets the files of an earlier pass,
// then:
// 1. the 1.03 game in sourceDir, for reading only: "SLDATA.DAT" must exist
//    (otherwise 76, "no 1.03 game in this directory", naming its path, and
//    nothing is opened); slots 1 to 6 of the file set opened in slot order,
//    a missing file other than "SLDATA.DAT" standing as an empty one; the
//    sources of the byte copies opened for their identity and closed again.
//    On Windows a 1.03 file that another program holds open for writing
//    fails here with 70;
// 2. the lock of targetDir (70 while another converter holds it, 76 when
//    targetDir does not exist);
// 3. checkTargetGame.
// A failure leaves the slots opened before it open and the lock released.
[[nodiscard]] OpenedGames openGames(FileSet& files, std::string_view sourceDir,
                                    std::string_view targetDir);

// The first change of a pass: opens slots 7 to 12 of the file set, the six
// files of the 2.05 game in targetDir in slot order, each created empty when
// missing. Throws like FileSet::open.
void openTargetFiles(FileSet& files, std::string_view sourceDir, std::string_view targetDir);

// openGames, then openTargetFiles, with nothing between: slots 1 to 12 open,
// and the lock of targetDir returned.
[[nodiscard]] std::unique_ptr<DirectoryLock> openFileSet(FileSet& files, std::string_view sourceDir,
                                                         std::string_view targetDir);

}  // namespace slconvert
