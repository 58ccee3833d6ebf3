// The machine's own file system.
//
// Directory prefixes and the game's file names arrive upper-cased, while Linux
// file systems tell case apart, so every component of a path and the file name
// are looked up case-insensitively among the entries that exist: an entry
// spelled exactly as given wins; otherwise the first case-insensitive match in
// byte order of the names. A missing file is created with the name as given.
// POSIX errors are mapped onto the converter's failure codes in one place.
#pragma once

#include <memory>
#include <string_view>

#include "files/file_system.h"

namespace slconvert {

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<OpenFile> open(std::string_view directory, std::string_view name) override;
};

}  // namespace slconvert
