#include "files/byte_copy.h"

#include <cstdint>
#include <vector>

#include "files/file_table.h"

namespace slconvert {

namespace {
// Bytes moved per read and write: large blocks give the same result as a
// byte-by-byte copy with a fraction of the calls.
constexpr std::size_t kBlockSize = 1 << 20;
}  // namespace

void copyFileBytes(FileSet& files, std::string_view sourceDir, std::string_view targetDir,
                   std::string_view name) {
  files.open(slot::kCopySource, sourceDir, name, 1);
  files.open(slot::kCopyTarget, targetDir, name, 1);
  std::vector<std::uint8_t> block(kBlockSize);
  std::uint64_t offset = 0;
  for (;;) {
    const std::size_t got = files.readBytes(slot::kCopySource, offset, block);
    if (got == 0) break;
    files.writeBytes(slot::kCopyTarget, offset, ConstBytes(block).first(got));
    offset += got;
  }
  files.closeAll();
}

}  // namespace slconvert
