// The found-path cache of the real file system: a spelling found before is
// opened where it was found, and forgotten as soon as it no longer opens there.
#include "files/found_paths.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace slconvert {
namespace {

// Stands for the disk: the spellings that open, and every spelling tried.
struct Disk {
  std::set<std::string> opens;
  std::vector<std::string> tried;

  std::optional<std::string> open(const std::string& spelling) {
    tried.push_back(spelling);
    if (opens.count(spelling) == 0) return std::nullopt;
    return "opened " + spelling;
  }
};

TEST(FoundPathsTest, OpensWhereFoundAndForgetsWhatNoLongerOpensThere) {
  FoundPaths found;
  Disk disk{{"/srv/Game/"}, {}};
  const auto open = [&disk](const std::string& spelling) { return disk.open(spelling); };

  // Nothing found yet: nothing is tried.
  EXPECT_EQ(found.openWhereFound("/SRV/GAME/", open), std::nullopt);
  EXPECT_TRUE(disk.tried.empty());
  EXPECT_EQ(found.spellingOf("/SRV/GAME/"), nullptr);

  found.remember("/SRV/GAME/", "/srv/Game/");
  ASSERT_NE(found.spellingOf("/SRV/GAME/"), nullptr);
  EXPECT_EQ(*found.spellingOf("/SRV/GAME/"), "/srv/Game/");
  EXPECT_EQ(found.openWhereFound("/SRV/GAME/", open), "opened /srv/Game/");
  EXPECT_EQ(found.openWhereFound("/SRV/GAME/", open), "opened /srv/Game/");  // kept

  // The directory is renamed: the spelling fails once and is forgotten, so
  // the next open tries nothing and the caller looks the path up again.
  disk.opens = {"/srv/game/"};
  disk.tried.clear();
  EXPECT_EQ(found.openWhereFound("/SRV/GAME/", open), std::nullopt);
  EXPECT_EQ(disk.tried, std::vector<std::string>{"/srv/Game/"});
  EXPECT_EQ(found.spellingOf("/SRV/GAME/"), nullptr);
  EXPECT_EQ(found.openWhereFound("/SRV/GAME/", open), std::nullopt);
  EXPECT_EQ(disk.tried.size(), 1u);

  // What the new lookup finds takes the place of the old spelling.
  found.remember("/SRV/GAME/", "/srv/Game/");
  found.remember("/SRV/GAME/", "/srv/game/");
  EXPECT_EQ(found.openWhereFound("/SRV/GAME/", open), "opened /srv/game/");
}

TEST(FoundPathsTest, KeepsEachPathApart) {
  FoundPaths found;
  Disk disk{{"/a/", "/a/b/"}, {}};
  const auto open = [&disk](const std::string& spelling) { return disk.open(spelling); };
  found.remember("/A/", "/a/");
  found.remember("/A/B/", "/a/b/");
  found.remember("/A/B/FILE.DAT", "/a/b/file.dat");

  // The file is gone; only its own entry is forgotten.
  EXPECT_EQ(found.openWhereFound("/A/B/FILE.DAT", open), std::nullopt);
  EXPECT_EQ(found.spellingOf("/A/B/FILE.DAT"), nullptr);
  EXPECT_EQ(found.openWhereFound("/A/B/", open), "opened /a/b/");
  EXPECT_EQ(found.openWhereFound("/A/", open), "opened /a/");
}

}  // namespace
}  // namespace slconvert
