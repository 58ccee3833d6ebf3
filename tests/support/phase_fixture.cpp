/*
 * Builds a run over files in memory and lets a test change or inspect single records, storing what
 * the file set has collected before each access so both see the same bytes.
 */
#include "support/phase_fixture.h"

#include <algorithm>

#include "game/file_table.h"
#include "game/game_checks.h"
#include "support/record_bytes.h"

namespace slconvert::testing {

FreshRun::FreshRun(const std::string& targetDir) {
  // Only these two are declared: a test with another targetDir declares it itself, unless it is
  // "".
  fs.addDirectory("OLD/");
  fs.addDirectory("NEW/");
  fs.putFile("OLD/SLDATA.DAT", {});
  state.sourceDir = "OLD/";
  state.targetDir = targetDir;
  state.today = kToday;
  state.progressObserver = &screen;
}

void FreshRun::openFiles() {
  // Locking comes first on the right-hand side, so an old lock still held would make it throw 70.
  lock.reset();  // the pass before, if any, has ended
  lock = openFileSet(state.files, state.sourceDir, state.targetDir);
}

int FreshRun::dotsPrinted() const {
  const std::string& t = console.transcript();
  return static_cast<int>(std::count(t.begin(), t.end(), '.'));
}

void FreshRun::putRecord(const std::string& path, int recordLength, std::int32_t n,
                         const std::vector<std::uint8_t>& bytes) {
  state.files.storeAll();
  std::vector<std::uint8_t> content = fs.exists(path) ? fs.file(path) : std::vector<std::uint8_t>{};
  // Records count from 1: record 3 of length 100 starts at byte 200.
  const std::size_t offset =
      static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(recordLength);
  if (content.size() < offset + bytes.size()) content.resize(offset + bytes.size(), 0);
  std::copy(bytes.begin(), bytes.end(), content.begin() + static_cast<std::ptrdiff_t>(offset));
  fs.putFile(path, std::move(content));
}

std::vector<std::uint8_t> FreshRun::recordOf(const std::string& path, int recordLength,
                                             std::int32_t n) const {
  // Through the pointer, because state is const in this method.
  files_->storeAll();
  if (!fs.exists(path)) return {};
  return recordIn(fs.file(path), recordLength, n);
}

MemoryFileSystem::FaultRule failNthRead(const std::string& path, int n, int code) {
  // The count lives in the closure, so a copied rule counts on separately.
  return [path, n, code, reads = 0](MemoryFileSystem::Operation op, const std::string& at) mutable {
    if (op != MemoryFileSystem::Operation::kRead || at != path) return 0;
    return ++reads == n ? code : 0;
  };
}

}  // namespace slconvert::testing
