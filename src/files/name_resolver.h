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
// same few paths in a run need not list the directories again; and the
// listing of a directory the run holds the lock of is kept while it does
// (ListingHold), so that a pass lists the 2.05 directory once for every name
// it looks up there.
#pragma once

#include <cstddef>
#include <memory>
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

// The listing of one directory, kept while its hold lives: the directory as
// found (FoundDirectory::spelling) and, once it has been listed, the names
// of its entries, with the changes this file system makes there since.
struct KeptListing {
  std::string spelling;
  std::optional<std::vector<std::string>> names;
};
using ListingHold = std::shared_ptr<KeptListing>;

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
  // Where the directory's listing is kept, the names are matched against it
  // without a call.
  std::optional<std::string> findEntry(FoundDirectory& directory, const std::string& name,
                                       const std::string& path);

  // Keeps the listing of the directory spelled so (as found) from its next
  // listing on, for as long as the returned hold lives: for the directory
  // whose lock the run holds, which no other converter changes meanwhile.
  // Every entry this file system makes or removes there is told to the
  // listing (madeEntry, removedEntry); other programs' changes are not seen.
  ListingHold holdListing(std::string spelling);

  // The names of the directory's entries: the kept listing where the
  // directory is held (listed once), else a listing made now
  // (FoundDirectory::entries). Requires directory.readable().
  std::vector<std::string> entriesOf(FoundDirectory& directory, const std::string& path);

  // The kept listing of the directory spelled so, once listed; nullptr when
  // it is not held or not yet listed.
  const std::vector<std::string>* keptListing(const std::string& spelling) const;

  // An entry name made or removed in the directory spelled so, for its kept
  // listing. An entry made where a kept listing cannot tell which directory
  // it went into (through a link) forgets every kept listing instead.
  void madeEntry(const std::string& spelling, const std::string& name);
  void removedEntry(const std::string& spelling, const std::string& name);
  void forgetListings();

  // What the lookups found: paths and directory parts as given, with their
  // spellings on disk.
  FoundPaths& foundPaths() { return foundPaths_; }

 private:
  KeptListing* held(const std::string& spelling) const;

  FoundPaths foundPaths_;
  std::vector<std::weak_ptr<KeptListing>> holds_;
};

}  // namespace slconvert
