#include "game/file_table.h"

#include <algorithm>
#include <cstddef>

#include "encoding/ascii_case.h"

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

// The lists of each game's files hold every file of that game the file set,
// the settings phase and the byte copies open, each once: the 1.03 list in
// slot order, then the byte copies.
template <std::size_t N>
constexpr bool holdsOnce(const std::array<std::string_view, N>& list, std::string_view name) {
  std::size_t found = 0;
  for (const std::string_view each : list) found += each == name ? 1 : 0;
  return found == 1;
}

constexpr bool listsTheFileSet() {
  std::size_t source = 0;
  std::size_t target = 0;
  for (const GameFile& file : kFileSet) {
    if (file.directory == GameDirectory::kSource) {
      if (kSourceFiles[source++] != file.name) return false;
    } else {
      ++target;
      if (!holdsOnce(kTargetFiles, file.name)) return false;
    }
  }
  for (const std::string_view name : kCopiedFiles) {
    if (kSourceFiles[source++] != name || !holdsOnce(kTargetFiles, name)) return false;
  }
  return source == kSourceFiles.size() && holdsOnce(kTargetFiles, gamefile::kSlCfig.name) &&
         target + kCopiedFiles.size() + 1 == kTargetFiles.size();
}
static_assert(listsTheFileSet());

}  // namespace

void openGameFile(FileSet& files, const GameFile& file, std::string_view sourceDir,
                  std::string_view targetDir) {
  files.open(file.slot, file.directory == GameDirectory::kSource ? sourceDir : targetDir, file.name,
             file.recordLength, file.directory);
}

bool isNamedIn(std::span<const std::string_view> names, std::string_view name) {
  return std::any_of(names.begin(), names.end(),
                     [&](std::string_view each) { return equalIgnoringCase(each, name); });
}

}  // namespace slconvert
