// The byte copy of a file from the 1.03 directory into the 2.05 directory.
#pragma once

#include <string_view>

#include "files/file_set.h"

namespace slconvert {

// Copies sourceDir + name, opened in sourceSlot, onto targetDir + name,
// opened in targetSlot; both slots must be free. The destination receives the
// source's bytes from its first byte on and is never shortened (a longer
// destination keeps its tail). Both files are created empty when missing; an
// empty source copies nothing. A destination that is a file of the 1.03 game
// is refused before anything is copied (FileSet::open). Every slot is closed
// afterwards. On a failure, what was copied before stays copied. The source
// is read through to its end in a dry run too, which keeps nothing of the
// copy (FileSet::copyBytes).
void copyFileBytes(FileSet& files, int sourceSlot, std::string_view sourceDir, int targetSlot,
                   std::string_view targetDir, std::string_view name);

}  // namespace slconvert
