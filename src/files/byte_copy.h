// The byte copy of a file from the 1.03 directory into the 2.05 directory.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "files/file_set.h"

namespace slconvert {

// Bytes moved per read and write when a file is copied whole. Any block
// size gives the same result as a byte-by-byte copy; a large one needs few
// calls.
inline constexpr std::size_t kCopyBlockSize = 1 << 20;

// The buffer of a copy, on a page boundary: the kernel copies into and out
// of an aligned buffer markedly faster (docs/performance.md). Large: made
// on the heap.
struct alignas(4096) CopyBlock {
  std::array<std::uint8_t, kCopyBlockSize> bytes;
};

// Copies sourceDir + name, opened in sourceSlot as a file of the 1.03 game
// (for reading only), onto targetDir + name, opened in targetSlot as a file
// of the 2.05 game; both slots must be free. The destination receives the
// source's bytes from its first byte on and is never shortened (a longer
// destination keeps its tail). A missing destination is created empty; a
// missing source is not created and, as an empty one, copies nothing. A
// destination that is a file of the 1.03 game is refused before anything is
// copied (FileSet::open). Every slot is closed afterwards. On a failure,
// what was copied before stays copied. The source is read through to its
// end in a dry run too, which keeps nothing of the copy
// (FileSet::copyBytes).
void copyFileBytes(FileSet& files, int sourceSlot, std::string_view sourceDir, int targetSlot,
                   std::string_view targetDir, std::string_view name);

}  // namespace slconvert
