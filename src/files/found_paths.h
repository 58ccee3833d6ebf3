// What the real file system's lookups found, so that the next open of the
// same path need not look again.
//
// Directory prefixes and file names arrive as typed or in upper case, and a
// lookup finds the spelling they stand for on disk. For a path, or a
// directory part of one ending in '/', as the converter gave it, the spelling
// found is kept. Its one rule: a spelling is used only where it still opens;
// one that no longer opens where it was found is forgotten, so that the path
// is looked up again.
#pragma once

#include <optional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace slconvert {

class FoundPaths {
 public:
  // Opens given where a lookup found it: open(spelling) gives a std::optional,
  // empty when nothing opens there. Gives nothing, without calling open, when
  // no spelling is kept for given; forgets given when its spelling no longer
  // opens.
  template <typename Open>
  std::invoke_result_t<Open&, const std::string&> openWhereFound(const std::string& given,
                                                                 Open&& open) {
    const auto known = found_.find(given);
    if (known == found_.end()) return std::nullopt;
    auto opened = open(std::as_const(known->second));
    if (!opened) found_.erase(known);
    return opened;
  }

  // The spelling kept for given, or nullptr: a guess that nothing has
  // checked yet.
  const std::string* spellingOf(const std::string& given) const {
    const auto known = found_.find(given);
    return known == found_.end() ? nullptr : &known->second;
  }

  // Keeps what a lookup found for given, in place of anything kept before.
  void remember(const std::string& given, std::string spelling) {
    found_.insert_or_assign(given, std::move(spelling));
  }

 private:
  std::unordered_map<std::string, std::string> found_;
};

}  // namespace slconvert
