#include "game/file_table.h"

#include <span>
#include <string>

#include "base/run_error.h"

namespace slconvert {

namespace {
// The file set's slots are numbered 1 to 12 in the order it is opened.
constexpr bool inSlotOrder() {
  for (std::size_t i = 0; i < kFileSet.size(); ++i) {
    if (kFileSet[i].slot != static_cast<int>(i) + 1) return false;
  }
  return true;
}
static_assert(inSlotOrder());

// The file whose presence makes a directory a 1.03 game comes first.
static_assert(kFileSet.front().name == filename::kSlData);
constexpr std::string_view kNoGame = "no 1.03 game in this directory";

std::string_view directoryOf(GameDirectory game, std::string_view sourceDir,
                             std::string_view targetDir) {
  return game == GameDirectory::kSource ? sourceDir : targetDir;
}

}  // namespace

void openGameFile(FileSet& files, const GameFile& file, std::string_view sourceDir,
                  std::string_view targetDir) {
  files.open(file.slot, directoryOf(file.directory, sourceDir, targetDir), file.name,
             file.recordLength, file.directory);
}

std::unique_ptr<DirectoryLock> openFileSet(FileSet& files, std::string_view sourceDir,
                                           std::string_view targetDir) {
  // The files of an earlier pass, perhaps in other directories, are no
  // longer held apart.
  files.forgetGames();
  // Checked before anything is created, so that a directory without a game
  // is left as it is (any existing directory would do otherwise, /dev too).
  const GameFile& game = kFileSet.front();
  if (!files.openExisting(game.slot, sourceDir, game.name, game.recordLength, game.directory)) {
    throw RunError(errorcode::kPathNotFound, std::string(sourceDir) + std::string(game.name),
                   std::string(kNoGame));
  }
  std::unique_ptr<DirectoryLock> lock;
  for (const GameFile& file : std::span(kFileSet).subspan(1)) {
    // A second converter must find the lock held before it opens, and so
    // creates, any 2.05 file.
    if (file.directory == GameDirectory::kTarget && !lock) lock = files.lockDirectory(targetDir);
    openGameFile(files, file, sourceDir, targetDir);
  }
  // The settings phase writes the first record of the run; the files opened
  // after the file set are compared with the other game's before it does.
  const GameFile& config = gamefile::kSlCfig;
  files.noteFile(directoryOf(config.directory, sourceDir, targetDir), config.name,
                 config.directory);
  for (const std::string_view name : kCopiedFiles) {
    files.noteFile(sourceDir, name, GameDirectory::kSource);
    files.noteFile(targetDir, name, GameDirectory::kTarget);
  }
  return lock;
}

std::optional<GameDirectory> gameHoldingFile(FileSystem& fileSystem, const FileIdentity& file,
                                             std::string_view sourceDir,
                                             std::string_view targetDir) {
  const auto holds = [&](GameDirectory game, std::string_view name) {
    try {
      const std::unique_ptr<OpenFile> opened =
          fileSystem.openForReading(directoryOf(game, sourceDir, targetDir), name);
      return opened != nullptr && opened->identity() == file;
    } catch (const RunError&) {
      return false;
    }
  };
  for (const GameDirectory game : {GameDirectory::kSource, GameDirectory::kTarget}) {
    for (const GameFile& each : kFileSet) {
      if (each.directory == game && holds(game, each.name)) return game;
    }
    for (const std::string_view name : kCopiedFiles) {
      if (holds(game, name)) return game;
    }
  }
  if (holds(gamefile::kSlCfig.directory, gamefile::kSlCfig.name)) return GameDirectory::kTarget;
  return std::nullopt;
}

}  // namespace slconvert
