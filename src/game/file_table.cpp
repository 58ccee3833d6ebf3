#include "game/file_table.h"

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
}  // namespace

void openGameFile(FileSet& files, const GameFile& file, std::string_view sourceDir,
                  std::string_view targetDir) {
  const std::string_view directory =
      file.directory == GameDirectory::kSource ? sourceDir : targetDir;
  files.open(file.slot, directory, file.name, file.recordLength);
}

void openFileSet(FileSet& files, std::string_view sourceDir, std::string_view targetDir) {
  for (const GameFile& file : kFileSet) openGameFile(files, file, sourceDir, targetDir);
}

}  // namespace slconvert
