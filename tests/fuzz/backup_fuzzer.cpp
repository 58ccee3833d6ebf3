// Fuzz target: arbitrary bytes become the record of a backup folder in a 2.05
// directory, as an editor or another program may leave it, beside what the
// folder holds and what the directory holds; then the record's text is read
// back through its writer, and --list, --restore, --prune and a conversion
// run over the directory. Whatever the record says:
//   - nothing outside the 2.05 directory changes (the 1.03 game, a directory
//     beside both, the file a link in the 2.05 directory leads to);
//   - --list changes nothing, and a refused --restore changes nothing;
//   - a --restore that ends well changes only files that a record names,
//     each into the bytes its backup holds, or removes it;
//   - --prune changes no file of the 2.05 directory itself;
//   - a record that reads reads the same once written again.
//
// The input is the record's text, followed by the bytes that lay out the
// rest (read from the end of the input): which game files the directory
// and the folder hold, whether an older finished backup and a link are
// there.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "control/command_run.h"
#include "files/backup_record.h"
#include "support/fixed_clock.h"
#include "support/memory_file_system.h"
#include "support/parsed_command_line.h"
#include "support/record_bytes.h"

namespace slconvert {
namespace {

using testing::MemoryFileSystem;
using testing::patterned;

constexpr std::string_view kNewest = "slconvert-backup-20270101-120000";
constexpr std::string_view kOlder = "slconvert-backup-20261201-120000";

// The names a directory or a folder may hold here: the game files, the
// backup's own marks, and a file of the operator's.
constexpr std::array<std::string_view, 13> kNames = {
    "SLCFIG.DAT",   "SLUSER.DAT",   "SLSHIP.DAT", "SLSECT.DAT", "SLPORT.DAT",
    "SLPLAN.DAT",   "FERRENGI.DAT", "ALIENS.DAT", "SLCORP.DAT", "NOTES.TXT",
    "MANIFEST.END", "MANIFEST.NEW", "OTHER"};

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::abort();
}

// Everything a run may change: files with their bytes and stamps, links,
// folders.
struct Everything {
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::map<std::string, FileStamp> stamps;
  std::map<std::string, std::string> links;
  std::set<std::string> folders;
  friend bool operator==(const Everything&, const Everything&) = default;
};

Everything everythingIn(const MemoryFileSystem& fs) {
  Everything all{fs.files(), fs.stamps(), fs.links(), {}};
  for (const std::string top : {"NEW/", "OLD/", "ELSEWHERE/"}) {
    for (const std::string& name : fs.listDirectory(top)) {
      if (fs.isDirectory(top + name + "/")) all.folders.insert(top + name);
    }
  }
  return all;
}

// The file a link in the 2.05 directory leads to, which a conversion
// writes through the link and a restore may put back through it.
constexpr std::string_view kLinkTarget = "ELSEWHERE/OUT.DAT";

// The files outside the 2.05 directory: under OLD/ and ELSEWHERE/, but for
// the link's target.
std::map<std::string, std::vector<std::uint8_t>> outside(const Everything& all) {
  std::map<std::string, std::vector<std::uint8_t>> found;
  for (const auto& [path, bytes] : all.files) {
    if (path.rfind("NEW/", 0) != 0 && path != kLinkTarget) found.emplace(path, bytes);
  }
  return found;
}

// The files at the top of the 2.05 directory, by name.
std::map<std::string, std::vector<std::uint8_t>> topOfNew(const Everything& all) {
  std::map<std::string, std::vector<std::uint8_t>> found;
  for (const auto& [path, bytes] : all.files) {
    if (path.rfind("NEW/", 0) == 0 && path.find('/', 4) == std::string::npos) {
      found.emplace(path.substr(4), bytes);
    }
  }
  return found;
}

int run(MemoryFileSystem& fs, const std::vector<std::string>& arguments) {
  static std::FILE* const discarded = std::fopen("/dev/null", "w");
  if (discarded == nullptr) fail("cannot open /dev/null");
  const testing::FixedClock clock;
  return runCommandLine(testing::parsed(arguments), fs, clock, {discarded, discarded, false});
}

std::string text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// A finished record of an older backup that kept two files.
BackupRecord olderRecord() {
  BackupRecord record;
  record.sequence = 1;
  record.made = "2026-12-01 12:00:00";
  record.state = BackupState::kFinished;
  record.entries.push_back({BackupEntry::Kind::kKept, "SLUSER.DAT", 300, std::nullopt});
  record.entries.push_back({BackupEntry::Kind::kCreated, "SLSHIP.DAT", 0, std::nullopt});
  return record;
}

}  // namespace
}  // namespace slconvert

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace slconvert;
  if (size > kLongestRecord + 64) return -1;
  FuzzedDataProvider input(data, size);
  const auto inNew = input.ConsumeIntegral<std::uint16_t>();
  const auto inFolder = input.ConsumeIntegral<std::uint16_t>();
  const bool older = input.ConsumeBool();
  const bool linked = input.ConsumeBool();
  const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 400);
  const std::vector<std::uint8_t> recordBytes = input.ConsumeRemainingBytes<std::uint8_t>();
  const std::string recordText(recordBytes.begin(), recordBytes.end());

  // What the record's writer makes of what its reader read, reads the same.
  if (const std::optional<BackupRecord> record = parseRecord(recordText)) {
    if (parseRecord(slconvert::recordText(*record)) != record) fail("a record read back differs");
  }

  // The same directories, made afresh for each run (a file system's copy
  // would share its files).
  const auto setUp = [&](MemoryFileSystem& fs) {
    fs.addDirectory("OLD/");
    fs.addDirectory("NEW/");
    fs.addDirectory("ELSEWHERE/");
    fs.putFile("OLD/SLDATA.DAT", {});
    fs.putFile("OLD/ALIENS.DAT", patterned(300, 1));
    fs.putFile(std::string(kLinkTarget), patterned(200, 2));
    const std::string folder = "NEW/" + std::string(kNewest) + "/";
    fs.addDirectory(folder);
    for (std::size_t i = 0; i < kNames.size(); ++i) {
      const std::string name(kNames[i]);
      if ((inNew >> i) & 1U) fs.putFile("NEW/" + name, patterned(length + i, 10 + i));
      if ((inFolder >> i) & 1U) fs.putFile(folder + name, patterned(length * 2 + i, 30 + i));
    }
    fs.putFile(folder + std::string(kBackupRecordName),
               std::vector<std::uint8_t>(recordBytes.begin(), recordBytes.end()));
    if (older) {
      const std::string path = "NEW/" + std::string(kOlder) + "/";
      fs.addDirectory(path);
      fs.putFile(path + "SLUSER.DAT", patterned(300, 50));
      const std::string written = slconvert::recordText(olderRecord());
      fs.putFile(path + std::string(kBackupRecordName),
                 std::vector<std::uint8_t>(written.begin(), written.end()));
    }
    // A link in the 2.05 directory to a file outside it, named as a game file.
    if (linked && !fs.exists("NEW/SLPORT.DAT"))
      fs.linkSymbolic("NEW/SLPORT.DAT", std::string(kLinkTarget));
  };
  MemoryFileSystem fs;
  setUp(fs);

  const Everything before = everythingIn(fs);

  if (run(fs, {"--list", "NEW"}) != 0 || everythingIn(fs) != before)
    fail("--list changed something");

  // The names any record here names, and the bytes any backup here holds of
  // each: all a restore may put back.
  std::set<std::string> named;
  std::map<std::string, std::set<std::string>> held;
  for (const std::optional<BackupRecord>& record :
       {parseRecord(recordText), older ? std::optional(olderRecord()) : std::nullopt}) {
    if (!record) continue;
    for (const BackupEntry& entry : record->entries) named.insert(entry.name);
  }
  for (const auto& [path, bytes] : before.files) {
    for (const std::string_view backup : {kNewest, kOlder}) {
      const std::string start = "NEW/" + std::string(backup) + "/";
      if (path.rfind(start, 0) == 0) held[path.substr(start.size())].insert(text(bytes));
    }
  }

  MemoryFileSystem restored;
  setUp(restored);
  const int status = run(restored, {"-q", "--restore", "NEW"});
  const Everything afterRestore = everythingIn(restored);
  if (outside(afterRestore) != outside(before)) fail("--restore changed a file outside NEW");
  const std::string target(kLinkTarget);
  if (afterRestore.files.at(target) != before.files.at(target) &&
      (!linked || held["SLPORT.DAT"].count(text(afterRestore.files.at(target))) == 0)) {
    fail("--restore put bytes no backup holds through a link");
  }
  if (status != 0) {
    if (afterRestore != before) fail("a refused --restore changed something");
  } else {
    const auto was = topOfNew(before);
    const auto now = topOfNew(afterRestore);
    for (const auto& [name, bytes] : now) {
      const auto old = was.find(name);
      if (old != was.end() && old->second == bytes) continue;
      if (named.count(name) == 0) fail("--restore changed " + name + ", which no record names");
      if (held[name].count(text(bytes)) == 0)
        fail("--restore put bytes no backup holds in " + name);
    }
    for (const auto& [name, bytes] : was) {
      if (now.count(name) == 0 && named.count(name) == 0) {
        fail("--restore removed " + name + ", which no record names");
      }
    }
  }

  MemoryFileSystem pruned;
  setUp(pruned);
  static_cast<void>(run(pruned, {"-q", "--prune=0", "NEW"}));
  const Everything afterPrune = everythingIn(pruned);
  if (outside(afterPrune) != outside(before) || topOfNew(afterPrune) != topOfNew(before)) {
    fail("--prune changed a file it does not own");
  }

  MemoryFileSystem converted;
  setUp(converted);
  static_cast<void>(run(converted, {"-q", "OLD", "NEW"}));
  if (outside(everythingIn(converted)) != outside(before))
    fail("a conversion changed a file outside NEW");
  return 0;
}
