// The ways a file system opens a file that must exist, for tests that hold
// them all to the same rules: open with OpenMode::kExistingOnly,
// openForReading, and reopenForReading.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/file_system.h"

namespace slconvert::testing {

// Opens a directory prefix and a file name on a file system.
using ExistingFileOpener =
    std::function<std::unique_ptr<OpenFile>(const std::string& directory, const std::string& name)>;

// Each way with its name for the test's messages; fs must outlive them.
inline std::vector<std::pair<std::string, ExistingFileOpener>> existingFileOpeners(FileSystem& fs) {
  return {
      {"existing only",
       [&fs](const std::string& directory, const std::string& name) {
         return fs.open(directory, name, OpenMode::kExistingOnly);
       }},
      {"for reading",
       [&fs](const std::string& directory, const std::string& name) {
         return fs.openForReading(directory, name);
       }},
      {"again for reading",
       [&fs](const std::string& directory, const std::string& name) {
         return fs.reopenForReading(directory, name);
       }},
  };
}

}  // namespace slconvert::testing
