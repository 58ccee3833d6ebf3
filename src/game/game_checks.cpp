#include "game/game_checks.h"

#include <algorithm>
#include <span>
#include <string>
#include <utility>

#include "base/run_error.h"
#include "encoding/ascii_case.h"
#include "game/file_table.h"

namespace slconvert {

namespace {

// The file whose presence makes a directory a 1.03 game comes first.
static_assert(kFileSet.front().name == filename::kSlData);
constexpr std::string_view kNoGame = "no 1.03 game in this directory";
constexpr std::string_view kLinkIntoSource = "is a link into the 1.03 directory";

// Where a 2.05 file that does not exist yet would be made: a directory and a
// name there, and the 2.05 path that makes it.
struct MadePlace {
  FileIdentity directory;
  std::string name;
  std::string path;
};

// Refuses a 2.05 file that would be made where another one is made (two
// links to one missing target, a link to a missing 2.05 file), since the
// first to be opened would create the file of both; otherwise keeps it.
void holdPlaceApart(std::vector<MadePlace>& made, MadePlace place) {
  for (const MadePlace& other : made) {
    if (other.directory == place.directory && equalIgnoringCase(other.name, place.name)) {
      throw RunError(errorcode::kFileFailure, "",
                     other.path + " and " + place.path + " are the same file");
    }
  }
  made.push_back(std::move(place));
}

// Whether a path, as the system resolves it, names a backup folder or a
// directory inside one: a component named like a backup.
bool inBackupFolder(std::string_view path) {
  while (!path.empty()) {
    const std::size_t end = path.find_first_of("/\\");
    if (isBackupFolderName(path.substr(0, end))) return true;
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

void FoundGames::addFile(const FileIdentity& identity, GameDirectory game) {
  files_.push_back({identity, game});
}

void FoundGames::addPlace(const FileIdentity& directory, std::string_view name,
                          GameDirectory game) {
  places_.push_back({directory, std::string(name), game});
}

std::optional<GameDirectory> FoundGames::holdingFile(const FileIdentity& identity) const {
  for (const File& file : files_) {
    if (file.identity == identity) return file.game;
  }
  return std::nullopt;
}

void FoundGames::addBackupFolder(const FileIdentity& folder,
                                 const std::vector<FileIdentity>& files) {
  backupFolders_.push_back(folder);
  backupFiles_.insert(backupFiles_.end(), files.begin(), files.end());
}

bool FoundGames::inBackupFolder(const FileIdentity& directory) const {
  return std::find(backupFolders_.begin(), backupFolders_.end(), directory) != backupFolders_.end();
}

bool FoundGames::isBackupFile(const FileIdentity& identity) const {
  return std::find(backupFiles_.begin(), backupFiles_.end(), identity) != backupFiles_.end();
}

void noteBackupFolders(FoundGames& games, const Survey& survey) {
  for (const SurveyedBackup& backup : survey.backups) {
    // A link named like a backup is no folder of the directory's.
    if (backup.type == EntryType::kDirectory) games.addBackupFolder(backup.identity, backup.files);
  }
}

std::optional<GameDirectory> FoundGames::holdingName(const FileIdentity& directory,
                                                     std::string_view name) const {
  for (const Place& place : places_) {
    if (place.directory == directory && equalIgnoringCase(place.name, name)) return place.game;
  }
  return std::nullopt;
}

CheckedGames checkTargetGame(FileSet& files, std::string_view sourceDir,
                             std::string_view targetDir) {
  FileSystem& fileSystem = files.fileSystem();
  const FileIdentity sourceDirectory = fileSystem.directoryIdentity(sourceDir);
  const FileIdentity targetDirectory = fileSystem.directoryIdentity(targetDir);
  const auto targetPath = [&](std::string_view name) {
    return std::string(targetDir) + std::string(name);
  };
  if (sourceDirectory == targetDirectory) {
    // One directory for both games: its "FERRENGI.DAT", a file of both, is
    // the 1.03 one whether or not it exists yet.
    throw RunError(errorcode::kFileFailure, targetPath(filename::kFerrengi),
                   std::string(fileOfGameReason(GameDirectory::kSource)));
  }

  const std::shared_ptr<Folder> directory = fileSystem.openFolder(targetDir);
  if (inBackupFolder(directory->resolvedPath())) {
    throw RunError(errorcode::kFileFailure, std::string(targetDir), std::string(kInBackupReason));
  }
  // The backup folder and the missing files are made there.
  directory->checkWritable("");

  CheckedGames checked;
  checked.plan.targetDir = targetDir;
  checked.plan.directory = directory;
  for (const std::string_view name : kSourceFiles) {
    checked.games.addPlace(sourceDirectory, name, GameDirectory::kSource);
  }
  for (const std::string_view name : kTargetFiles) {
    checked.games.addPlace(targetDirectory, name, GameDirectory::kTarget);
  }
  std::vector<MadePlace> made;
  for (const std::string_view name : kTargetFiles) {
    std::string path = targetPath(name);
    const FoundEntry found = fileSystem.lookUp(targetDir, name);
    switch (found.kind) {
      case EntryKind::kExists:
        files.noteIdentity(found.identity, GameDirectory::kTarget, path);
        // Only once it is known to be no file this pass holds open itself:
        // the probe takes any open of the file, this program's own too, for
        // another program's.
        if (fileSystem.fileUse(targetDir, name) == FileUse::kInUse) {
          throw RunError(errorcode::kSharingConflict, path, std::string(kInUseReason));
        }
        fileSystem.checkWritable(targetDir, name);
        break;
      case EntryKind::kDanglingLink:
        if (found.targetDirectory == sourceDirectory) {
          throw RunError(errorcode::kFileFailure, path,
                         std::string(isNamedIn(kSourceFiles, found.targetName)
                                         ? fileOfGameReason(GameDirectory::kSource)
                                         : kLinkIntoSource));
        }
        checked.games.addPlace(found.targetDirectory, found.targetName, GameDirectory::kTarget);
        holdPlaceApart(made, {found.targetDirectory, found.targetName, std::move(path)});
        break;
      case EntryKind::kMissing:
        holdPlaceApart(made, {targetDirectory, found.name, std::move(path)});
        break;
    }
    const bool link =
        found.kind == EntryKind::kExists && directory->status(found.name).type == EntryType::kLink;
    checked.plan.files.push_back({std::string(targetDir), found.name, found.kind,
                                  found.kind == EntryKind::kExists ? found.size : 0, found.identity,
                                  link});
  }
  for (const FileSet::KnownFile& file : files.knownFiles()) {
    checked.games.addFile(file.identity, file.game);
  }
  auto survey = std::make_shared<Survey>(surveyBackups(*directory));
  noteBackupFolders(checked.games, *survey);
  checked.plan.backups = std::move(survey);
  return checked;
}

OpenedGames openGames(FileSet& files, std::string_view sourceDir, std::string_view targetDir) {
  // The files of an earlier pass, perhaps in other directories, are no
  // longer held apart.
  files.forgetGames();
  // Checked before anything else, so that a directory without a game is
  // not taken for one (any existing directory would do otherwise, /dev too).
  const GameFile& game = kFileSet.front();
  if (!files.openExisting(game.slot, sourceDir, game.name, game.recordLength, game.directory)) {
    throw RunError(errorcode::kPathNotFound, std::string(sourceDir) + std::string(game.name),
                   std::string(kNoGame));
  }
  for (const GameFile& file : std::span(kFileSet).subspan(1)) {
    if (file.directory == GameDirectory::kSource) openGameFile(files, file, sourceDir, targetDir);
  }
  for (const std::string_view name : kCopiedFiles) {
    files.noteFile(sourceDir, name, GameDirectory::kSource);
  }
  // A second converter must find the lock held before it checks, and so
  // before it changes, anything in the 2.05 directory.
  OpenedGames opened{files.lockDirectory(targetDir), {}};
  opened.checked = checkTargetGame(files, sourceDir, targetDir);
  return opened;
}

void openTargetFiles(FileSet& files, std::string_view sourceDir, std::string_view targetDir) {
  for (const GameFile& file : kFileSet) {
    if (file.directory == GameDirectory::kTarget) openGameFile(files, file, sourceDir, targetDir);
  }
}

std::unique_ptr<DirectoryLock> openFileSet(FileSet& files, std::string_view sourceDir,
                                           std::string_view targetDir) {
  OpenedGames opened = openGames(files, sourceDir, targetDir);
  openTargetFiles(files, sourceDir, targetDir);
  return std::move(opened.lock);
}

}  // namespace slconvert
