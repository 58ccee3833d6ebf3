#include "files/byte_copy.h"

#include <memory>

namespace slconvert {

void copyFileBytes(FileSet& files, int sourceSlot, std::string_view sourceDir, int targetSlot,
                   std::string_view targetDir, std::string_view name) {
  // Byte positions are records of length 1.
  files.open(sourceSlot, sourceDir, name, 1, GameDirectory::kSource);
  files.open(targetSlot, targetDir, name, 1, GameDirectory::kTarget);
  // Not cleared first: only the bytes read are used, and only the pages
  // they fill are touched.
  const auto block = std::make_unique_for_overwrite<CopyBlock>();
  const Bytes buffer(block->bytes);
  std::uint64_t offset = 0;
  for (;;) {
    const std::size_t got = files.readBytes(sourceSlot, offset, buffer);
    if (got > 0) files.copyBytes(targetSlot, offset, ConstBytes(buffer).first(got));
    offset += got;
    // Fewer bytes than a block only where the source ends.
    if (got < buffer.size()) break;
  }
  files.closeAll();
}

}  // namespace slconvert
