// The lookup of the converter's names on a file system that tells case
// apart, and its cache.
//
// Directory prefixes arrive as the user typed them and the game's file names
// in upper case, so every component of a path is resolved by the rule of
// FileSystem: the entry spelled as given (found without listing the
// directory, so a directory that may be searched but not listed still
// offers it), else the entry spelled upper-case, else the one entry that
// equals the name ignoring case; several of those are ambiguous (76). What a
// lookup finds is kept (FoundPaths), so that the hundreds of opens of the
// same few paths in a run need not list the directories again.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/found_paths.h"
#include "files/unique_fd.h"

namespace slconvert {

// A directory opened for lookups, with its path as found: each component
// spelled as the entry that matched, ending in '/'; "/" for the root and ""
// for the current directory. It is opened for reading where the directory
// may be read, so that it can be listed and synchronised; a directory that
// may only be searched is opened for lookups alone (O_PATH).
class FoundDirectory {
 public:
  FoundDirectory() = default;
  // Takes fd, a directory opened for reading (readable) or with O_PATH.
  FoundDirectory(UniqueFd fd, bool readable, std::string spelling)
      : fd_(std::move(fd)), readable_(readable), spelling_(std::move(spelling)) {}

  // The descriptor, for the *at calls; -1 when nothing is open.
  int fd() const { return fd_.get(); }
  // Whether the directory was opened for reading: only then can it be listed.
  bool readable() const { return readable_; }
  const std::string& spelling() const { return spelling_; }

  // The names of the directory's entries, "." and ".." left out, in the
  // directory's own order. Requires readable(); throws the failure of
  // reading the directory (76, 75), naming path.
  std::vector<std::string> entries(const std::string& path);

 private:
  UniqueFd fd_;
  bool readable_ = false;
  bool listed_ = false;  // read to its end once
  std::string spelling_;
};

// Opens the directory spelling names (relative to the current directory, ""
// for the current directory itself), for reading where it may be read;
// nothing when it does not open at all.
std::optional<FoundDirectory> openFoundDirectory(const std::string& spelling);

class NameResolver {
 public:
  // Opens the directory part of path (its first fileStart bytes: "" or a
  // prefix ending in '/'), matching each component against the entries that
  // exist. Starts from the deepest directory part found before that still
  // opens, else from the root or the current directory, and remembers each
  // directory part found on the way. Throws 76 for a component that is
  // missing, not a directory or ambiguous, 75 for other failures.
  FoundDirectory openDirectory(const std::string& path, std::size_t fileStart);

  // The entry of the directory that stands for name: the entry spelled as
  // given, else the one spelled upper-case (the game's own names are), else
  // the one entry that equals name ignoring case; nothing when no entry
  // matches (a dangling link is an entry). Several entries of the last kind
  // make the name ambiguous: 76, naming path and the candidates. path names
  // the entry in messages.
  static std::optional<std::string> findEntry(FoundDirectory& directory, const std::string& name,
                                              const std::string& path);

  // What the lookups found: paths and directory parts as given, with their
  // spellings on disk.
  FoundPaths& foundPaths() { return foundPaths_; }

 private:
  FoundPaths foundPaths_;
};

}  // namespace slconvert
