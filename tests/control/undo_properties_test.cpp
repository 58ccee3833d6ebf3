// Two properties of the undo over the file system in memory, each over every
// point it can be taken at:
// - a failure of one operation of the file system that lasts, from its n-th
//   call on, for every operation and every n, in a conversion and in a
//   restore; then a clean conversion, then --restore until no backup is
//   left: the 2.05 directory is exactly as before the first conversion
//   (every file's bytes, permission bits and time, every folder), and
//   nothing else changed;
// - every state a folder named like a backup can be found in, under each kind
//   of run (a conversion, a dry run, a restore): a folder is removed,
//   written or followed only when it is sound and the program's own, and
//   nothing outside the 2.05 directory changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "files/backup_record.h"
#include "support/command_run_capture.h"
#include "support/memory_file_system.h"
#include "support/record_bytes.h"

namespace slconvert {
namespace {

using testing::MemoryFileSystem;
using testing::patterned;
using Operation = MemoryFileSystem::Operation;

// Everything a run may change, of every directory: the files with their
// bytes and stamps, the links with their targets, the folders.
struct Everything {
  std::map<std::string, std::vector<std::uint8_t>> files;
  std::map<std::string, FileStamp> stamps;
  std::map<std::string, std::string> links;
  std::vector<std::string> folders;
  friend bool operator==(const Everything&, const Everything&) = default;
};

Everything everythingIn(MemoryFileSystem& fs) {
  Everything all{fs.files(), fs.stamps(), fs.links(), {}};
  for (const std::string top : {"", "NEW/", "OLD/", "ELSEWHERE/"}) {
    if (!fs.isDirectory(top) && !top.empty()) continue;
    for (const std::string& name : fs.listDirectory(top)) {
      if (fs.isDirectory(top + name + "/")) all.folders.push_back(top + name);
    }
  }
  return all;
}

// The part of it under a prefix.
Everything under(const Everything& all, const std::string& prefix) {
  Everything part;
  const auto within = [&](const std::string& path) { return path.rfind(prefix, 0) == 0; };
  for (const auto& [path, bytes] : all.files) {
    if (within(path)) part.files.emplace(path, bytes);
  }
  for (const auto& [path, stamp] : all.stamps) {
    if (within(path)) part.stamps.emplace(path, stamp);
  }
  for (const auto& [path, target] : all.links) {
    if (within(path)) part.links.emplace(path, target);
  }
  for (const std::string& folder : all.folders) {
    if (within(folder)) part.folders.push_back(folder);
  }
  return part;
}

int run(MemoryFileSystem& fs, const std::vector<std::string>& arguments,
        std::string* errors = nullptr) {
  return testing::runCapturing(fs, arguments, errors);
}

// A 1.03 game of no records but the copies, so that the thousands of runs
// below stay quick, and a 2.05 directory an earlier 2.05 game left, with a
// file of the operator's own; and a directory outside both.
void putGames(MemoryFileSystem& fs) {
  fs.addDirectory("OLD/");
  fs.addDirectory("NEW/");
  fs.addDirectory("ELSEWHERE/");
  fs.putFile("OLD/SLDATA.DAT", {});
  fs.putFile("OLD/ALIENS.DAT", patterned(3000, 8));
  fs.putFile("OLD/SLCORP.DAT", patterned(700, 12));
  fs.putFile("NEW/SLSECT.DAT", patterned(128 * 1010, 9));
  fs.setMode("NEW/SLSECT.DAT", 0600);
  fs.putFile("NEW/ALIENS.DAT", patterned(5000, 10));
  fs.putFile("NEW/NOTES.TXT", patterned(40, 11));
  fs.putFile("ELSEWHERE/secret", patterned(64, 13));
}

// What a week of play does to the 2.05 game.
void play(MemoryFileSystem& fs) {
  fs.putFile("NEW/SLUSER.DAT", patterned(1426 * 152, 20));
  fs.putFile("NEW/SLSECT.DAT", patterned(128 * 1001, 21));
}

// Runs --restore until no backup is left (at most as many times as there
// can be backups), and gives the last status.
int restoreAll(MemoryFileSystem& fs) {
  int status = 0;
  for (int i = 0; i < 8 && status != 76; ++i) {
    std::string said;
    status = run(fs, {"-q", "--restore", "NEW"}, &said);
    if (status != 0 && status != 76) {
      ADD_FAILURE() << "restore " << i << " failed: " << said;
      return status;
    }
  }
  return status;
}

// A 2.05 directory in the state a run of the sweeps starts from: converted
// once, played, and converted again (restoring), with the state before the
// first conversion, which restoring everything gives back.
struct Start {
  MemoryFileSystem fs;
  Everything first;
};

void setUpStart(Start& start, bool convertedTwice) {
  putGames(start.fs);
  start.first = everythingIn(start.fs);
  EXPECT_EQ(run(start.fs, {"-q", "OLD", "NEW"}), 0);
  play(start.fs);
  if (convertedTwice) {
    EXPECT_EQ(run(start.fs, {"-q", "OLD", "NEW"}), 0);
  }
}

// The calls of each operation a clean run of arguments makes from start.
std::map<Operation, int> callsOf(bool convertedTwice, const std::vector<std::string>& arguments) {
  Start start;
  setUpStart(start, convertedTwice);
  std::map<Operation, int> calls;
  start.fs.setFaultRule([&](Operation op, const std::string&) {
    ++calls[op];
    return 0;
  });
  EXPECT_EQ(run(start.fs, arguments), 0);
  return calls;
}

// The runs of a sweep are parted among this many tests, which can run side
// by side.
constexpr int kParts = 8;

class PersistentFailure : public ::testing::TestWithParam<int> {
 protected:
  // Fails every call of op from the n-th on (61 for a write, else 75), in
  // the run of arguments from start; then converts cleanly and restores
  // until no backup is left: the directories are as before the first
  // conversion.
  void sweep(bool convertedTwice, const std::vector<std::string>& arguments) {
    const std::map<Operation, int> calls = callsOf(convertedTwice, arguments);
    int index = 0;
    int failed = 0;
    for (const auto& [op, count] : calls) {
      // Reads are many: every seventh is failed, and the first.
      const int stride = op == Operation::kRead ? 7 : 1;
      for (int n = 1; n <= count; n += stride) {
        if (index++ % kParts != GetParam()) continue;
        Start start;
        setUpStart(start, convertedTwice);
        int seen = 0;
        const Operation failing = op;
        start.fs.setFaultRule([&seen, failing, n](Operation called, const std::string&) {
          if (called != failing || ++seen < n) return 0;
          return called == Operation::kWrite ? 61 : 75;
        });
        std::string said;
        const int status = run(start.fs, arguments, &said);
        start.fs.setFaultRule({});
        const std::string what = "operation " + std::to_string(static_cast<int>(op)) +
                                 " from call " + std::to_string(n) + ": " + said;
        if (status != 0) ++failed;
        ASSERT_NE(status, 51) << what;
        std::string again;
        ASSERT_EQ(run(start.fs, {"-q", "OLD", "NEW"}, &again), 0) << what << "\nthen: " << again;
        ASSERT_EQ(restoreAll(start.fs), 76) << what;
        ASSERT_EQ(everythingIn(start.fs), start.first) << what;
      }
    }
    EXPECT_GT(failed, 0);
  }
};

TEST_P(PersistentFailure, InAConversionIsUndoneToTheFirstState) {
  sweep(false, {"-q", "OLD", "NEW"});
}

TEST_P(PersistentFailure, InARestoreIsUndoneToTheFirstState) {
  sweep(true, {"-q", "--restore", "NEW"});
}

INSTANTIATE_TEST_SUITE_P(Parts, PersistentFailure, ::testing::Range(0, kParts));

// A folder named like a backup in one of the states it may be found in. Its
// record, where it has one, says it is the newest, so that a run takes it
// over, or a restore puts it back, whenever it takes it for sound.
struct FolderState {
  const char* what;
  // Whether it is sound and the program's own: a run may remove or write
  // it. Otherwise no run may.
  bool sound;
  std::function<void(MemoryFileSystem&, const std::string& folder)> make;
};

// A folder older than every backup of the runs, by its name and by the
// sequence number of its record (recordOf's), which orders backups.
constexpr const char* kOlder = "NEW/slconvert-backup-20200101-000000";

std::string recordOf(const char* state, const std::string& entries) {
  return std::string("slconvert backup 1\nsequence 0\nmade 2020-01-01 00:00:00\nstate ") + state +
         "\n" + entries + "end\n";
}

void putText(MemoryFileSystem& fs, const std::string& path, const std::string& text) {
  fs.putFile(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

// A finished backup of one kept file, as this program makes it.
void soundBackup(MemoryFileSystem& fs, const std::string& folder, const char* state) {
  fs.addDirectory(folder + "/");
  fs.putFile(folder + "/SLCFIG.DAT", patterned(354, 30));
  putText(fs, folder + "/MANIFEST.TXT", recordOf(state, "kept 354 SLCFIG.DAT\n"));
}

const std::vector<FolderState>& folderStates() {
  static const std::vector<FolderState> states = {
      {"finished", true,
       [](MemoryFileSystem& fs, const std::string& f) { soundBackup(fs, f, "finished"); }},
      {"its record in CR LF lines", true,
       [](MemoryFileSystem& fs, const std::string& f) {
         fs.addDirectory(f + "/");
         fs.putFile(f + "/SLCFIG.DAT", patterned(354, 30));
         std::string text;
         for (const char c : recordOf("finished", "kept 354 SLCFIG.DAT\n")) {
           if (c == '\n') text += '\r';
           text += c;
         }
         putText(fs, f + "/MANIFEST.TXT", text);
       }},
      {"incomplete", true,
       [](MemoryFileSystem& fs, const std::string& f) {
         fs.addDirectory(f + "/");
         fs.putFile(f + "/SLCFIG.DAT", patterned(354, 30));
       }},
      {"unfinished", true,
       [](MemoryFileSystem& fs, const std::string& f) { soundBackup(fs, f, "unfinished"); }},
      {"a line appended to its record", false,
       [](MemoryFileSystem& fs, const std::string& f) {
         soundBackup(fs, f, "unfinished");
         putText(fs, f + "/MANIFEST.TXT",
                 recordOf("unfinished", "kept 354 SLCFIG.DAT\n") + "my note\n");
       }},
      {"a record that names another file", false,
       [](MemoryFileSystem& fs, const std::string& f) {
         soundBackup(fs, f, "unfinished");
         putText(fs, f + "/MANIFEST.TXT", recordOf("unfinished", "created NOTES.TXT\n"));
       }},
      {"its copies gone, its record left (a half-done removal)", false,
       [](MemoryFileSystem& fs, const std::string& f) {
         soundBackup(fs, f, "unfinished");
         fs.removeFile(f + "/", "SLCFIG.DAT");
       }},
      {"a copy of another length", false,
       [](MemoryFileSystem& fs, const std::string& f) {
         soundBackup(fs, f, "unfinished");
         fs.putFile(f + "/SLCFIG.DAT", patterned(10, 31));
       }},
      {"a copy that is a link to a file elsewhere", false,
       [](MemoryFileSystem& fs, const std::string& f) {
         soundBackup(fs, f, "unfinished");
         fs.removeFile(f + "/", "SLCFIG.DAT");
         fs.linkSymbolic(f + "/SLCFIG.DAT", "ELSEWHERE/secret");
         putText(fs, f + "/MANIFEST.TXT", recordOf("unfinished", "kept 64 SLCFIG.DAT\n"));
       }},
      {"its record a link to a file elsewhere", false,
       [](MemoryFileSystem& fs, const std::string& f) {
         soundBackup(fs, f, "unfinished");
         fs.removeFile(f + "/", "MANIFEST.TXT");
         fs.linkSymbolic(f + "/MANIFEST.TXT", "ELSEWHERE/secret");
       }},
      {"something of the operator's in it", false,
       [](MemoryFileSystem& fs, const std::string& f) {
         soundBackup(fs, f, "unfinished");
         fs.putFile(f + "/notes.txt", patterned(5, 32));
       }},
      {"incomplete, with a folder in it", false,
       [](MemoryFileSystem& fs, const std::string& f) {
         fs.addDirectory(f + "/");
         fs.addDirectory(f + "/inner/");
         fs.putFile(f + "/inner/SLCFIG.DAT", patterned(3, 33));
       }},
      {"a link to the 1.03 directory", false,
       [](MemoryFileSystem& fs, const std::string& f) { fs.linkSymbolic(f + "/", "OLD/"); }},
      {"a link to the 2.05 directory itself", false,
       [](MemoryFileSystem& fs, const std::string& f) { fs.linkSymbolic(f + "/", "NEW/"); }},
      {"a link to a directory elsewhere", false,
       [](MemoryFileSystem& fs, const std::string& f) { fs.linkSymbolic(f + "/", "ELSEWHERE/"); }},
      {"a link to a file", false,
       [](MemoryFileSystem& fs, const std::string& f) { fs.linkSymbolic(f, "ELSEWHERE/secret"); }},
      {"a file", false,
       [](MemoryFileSystem& fs, const std::string& f) { fs.putFile(f, patterned(7, 34)); }},
      {"another user's", false,
       [](MemoryFileSystem& fs, const std::string& f) {
         soundBackup(fs, f, "unfinished");
         fs.setForeign(f + "/");
       }},
  };
  return states;
}

// Each state, beside the backup of a real conversion (the newest), under
// each kind of run: the runs end as they would without the folder, and the
// folder is as it was unless it is sound and the program's own; nothing
// outside the 2.05 directory changes; a folder left alone is named.
TEST(FolderStates, NoRunTouchesAFolderThatIsNotSoundAndItsOwn) {
  const std::vector<std::vector<std::string>> runs = {
      {"-q", "OLD", "NEW"}, {"-q", "-n", "OLD", "NEW"}, {"-q", "--restore", "NEW"}};
  for (const FolderState& state : folderStates()) {
    for (const std::vector<std::string>& arguments : runs) {
      MemoryFileSystem fs;
      putGames(fs);
      ASSERT_EQ(run(fs, {"-q", "OLD", "NEW"}), 0);
      play(fs);
      state.make(fs, kOlder);
      const Everything before = everythingIn(fs);
      std::string said;
      const int status = run(fs, arguments, &said);
      const std::string what = std::string(state.what) + ", " + arguments[1] + ": " + said;
      EXPECT_EQ(status, 0) << what;
      const Everything after = everythingIn(fs);
      EXPECT_EQ(under(after, "ELSEWHERE/"), under(before, "ELSEWHERE/")) << what;
      EXPECT_EQ(under(after, "OLD/"), under(before, "OLD/")) << what;
      if (!state.sound) {
        EXPECT_EQ(under(after, kOlder), under(before, kOlder)) << what;
        EXPECT_NE(said.find(std::string(kOlder) + ": "), std::string::npos)
            << what << ": not named";
      }
      if (arguments[1] == "-n") {
        EXPECT_EQ(after, before) << what;
      }
    }
  }
}

}  // namespace
}  // namespace slconvert
