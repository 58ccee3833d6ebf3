// The backup folder over the file system in memory: its record as text, the
// names of its folders, a backup made, found, put back and removed, the
// order of backups by sequence, what a folder left over looks like, and a
// put-back that refuses a backup it cannot wholly read.
#include "files/backup_folder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/memory_file_system.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
using testing::failureOf;
using testing::MemoryFileSystem;
using testing::patterned;
using Kind = BackupEntry::Kind;

constexpr LocalTime kChristmas{2026, 12, 25, 9, 20, 53};

BackupRecord sampleRecord() {
  return {3,
          "2026-12-25 09:20:53",
          BackupState::kUnfinished,
          {{Kind::kKept, "SLCFIG.DAT", 354},
           {Kind::kCreated, "SLUSER.DAT", 0},
           {Kind::kMoved, "ALIENS.DAT", 3221225472},
           {Kind::kLinked, "SLCORP.DAT", 0}}};
}

constexpr std::string_view kSampleText =
    "slconvert backup 1\n"
    "sequence 3\n"
    "made 2026-12-25 09:20:53\n"
    "state unfinished\n"
    "kept 354 SLCFIG.DAT\n"
    "created SLUSER.DAT\n"
    "moved 3221225472 ALIENS.DAT\n"
    "linked SLCORP.DAT\n"
    "end\n";

TEST(BackupRecordTest, IsWrittenAsLinesAndReadBack) {
  EXPECT_EQ(recordText(sampleRecord()), kSampleText);
  EXPECT_EQ(parseRecord(kSampleText), sampleRecord());
  for (const BackupState state :
       {BackupState::kUnfinished, BackupState::kFinished, BackupState::kRestored}) {
    BackupRecord record = sampleRecord();
    record.state = state;
    EXPECT_EQ(parseRecord(recordText(record)), record) << recordText(record);
  }
  BackupRecord empty = sampleRecord();
  empty.entries.clear();
  EXPECT_EQ(parseRecord(recordText(empty)), empty) << "a backup of no file at all";
  EXPECT_EQ(sampleRecord().keptBytes(), 354U + 3221225472U);
}

// Each text is the sample with one line changed; none is a record, so that
// a record cut short, edited or written by something else is never taken for
// one (and a name that leads out of the directory never restored).
TEST(BackupRecordTest, AnythingButAWholeRecordIsNone) {
  const std::string sample(kSampleText);
  const auto replaced = [&](std::string_view line, std::string_view by) {
    std::string text = sample;
    text.replace(text.find(line), line.size(), by);
    return text;
  };
  const std::vector<std::string> texts = {
      "",
      sample.substr(0, sample.size() - 1),     // the last line end missing
      sample.substr(0, sample.find("end\n")),  // cut short
      replaced("slconvert backup 1", "slconvert backup 2"),
      replaced("sequence 3", "sequence x"),
      replaced("sequence 3", "sequence -3"),
      replaced("sequence 3", "sequence 3 "),
      replaced("sequence 3", "sequence 99999999999999999999999"),
      replaced("state unfinished", "state done"),
      replaced("kept 354 SLCFIG.DAT", "kept 35x SLCFIG.DAT"),
      replaced("kept 354 SLCFIG.DAT", "kept 354"),
      replaced("kept 354 SLCFIG.DAT", "kept SLCFIG.DAT"),
      replaced("kept 354 SLCFIG.DAT", "kept 354 ../SLCFIG.DAT"),
      replaced("kept 354 SLCFIG.DAT", "kept 354 ..\\SLCFIG.DAT"),
      replaced("created SLUSER.DAT", "created .."),
      replaced("created SLUSER.DAT", "created "),
      replaced("created SLUSER.DAT", "created SL\tUSER.DAT"),
      replaced("created SLUSER.DAT", "created SLCFIG.DAT"),  // one name twice
      replaced("created SLUSER.DAT", "removed SLUSER.DAT"),
      replaced("moved 3221225472 ALIENS.DAT", "moved ALIENS.DAT"),
      replaced("end", "end\nkept 1 SLSHIP.DAT"),
  };
  for (const std::string& text : texts) EXPECT_EQ(parseRecord(text), std::nullopt) << text;
}

TEST(BackupFolderNameTest, TellsTheTimeAndACounter) {
  EXPECT_EQ(backupFolderName(kChristmas, 1), "slconvert-backup-20261225-092053");
  EXPECT_EQ(backupFolderName(kChristmas, 2), "slconvert-backup-20261225-092053-2");
  EXPECT_EQ(backupFolderName({2027, 1, 2, 3, 4, 5}, 12), "slconvert-backup-20270102-030405-12");
  EXPECT_EQ(recordTime(kChristmas), "2026-12-25 09:20:53");
  for (const std::string_view name :
       {"slconvert-backup-20261225-092053", "slconvert-backup-20261225-092053-2",
        "slconvert-backup-20261225-092053-10"}) {
    EXPECT_TRUE(isBackupFolderName(name)) << name;
  }
  for (const std::string_view name :
       {"slconvert-backup-", "slconvert-backup-20261225", "slconvert-backup-20261225-09205",
        "slconvert-backup-20261225-0920533", "slconvert-backup-2026122x-092053",
        "slconvert-backup-20261225-092053-", "slconvert-backup-20261225-092053-1",
        "slconvert-backup-20261225-092053-02", "slconvert-backup-20261225-092053-x",
        "SLCONVERT-BACKUP-20261225-092053", "slconvert-backup-20261225_092053", "SLUSER.DAT"}) {
    EXPECT_FALSE(isBackupFolderName(name)) << name;
  }
}

// A 2.05 directory with two files, one about to be written over and one not
// to be touched, and one the run creates.
class BackupFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.addDirectory("NEW/");
    fs.putFile("NEW/SLCFIG.DAT", patterned(354, 1));
    fs.putFile("NEW/SLSECT.DAT", patterned(128 * 3, 2));
    fs.putFile("NEW/README", patterned(10, 3));
  }

  // A backup of SLCFIG.DAT and SLSECT.DAT kept, SLUSER.DAT created, with
  // the sequence number given.
  BackupFolder makeBackup(std::uint64_t sequence, BackupState state = BackupState::kFinished) {
    BackupFolder folder = BackupFolder::make(fs, "NEW/", kChristmas);
    BackupRecord record{sequence, recordTime(kChristmas), state, {}};
    for (const char* name : {"SLCFIG.DAT", "SLSECT.DAT", "SLUSER.DAT"}) {
      const std::optional<std::uint64_t> size = folder.keep(name);
      record.entries.push_back({size ? Kind::kKept : Kind::kCreated, name, size.value_or(0)});
    }
    folder.writeRecord(record, true);
    return folder;
  }

  // What a run does: writes records over the kept files (one gets longer),
  // creates a file.
  void convert() {
    fs.putFile("NEW/SLCFIG.DAT", patterned(354, 11));
    fs.putFile("NEW/SLSECT.DAT", patterned(128 * 5, 12));
    fs.putFile("NEW/SLUSER.DAT", patterned(1426, 13));
  }

  MemoryFileSystem fs;
};

TEST_F(BackupFolderTest, PutsTheDirectoryBackAndGoes) {
  const auto before = fs.files();
  const std::vector<std::string> listed = fs.listDirectory("NEW/");
  const BackupFolder folder = makeBackup(7);
  EXPECT_EQ(folder.name(), "slconvert-backup-20261225-092053");
  EXPECT_EQ(folder.path(), "NEW/slconvert-backup-20261225-092053");
  const std::string prefix = folder.path() + "/";
  EXPECT_EQ(fs.file(prefix + "SLSECT.DAT"), before.at("NEW/SLSECT.DAT"));
  EXPECT_EQ(fs.listDirectory(prefix),
            (std::vector<std::string>{"MANIFEST.TXT", "SLCFIG.DAT", "SLSECT.DAT"}));

  const std::vector<FoundBackup> found = findBackups(fs, "NEW/");
  ASSERT_EQ(found.size(), 1U);
  ASSERT_EQ(found[0].condition, FoundBackup::Condition::kComplete);
  const BackupRecord& record = found[0].record;
  EXPECT_EQ(record.sequence, 7U);
  EXPECT_EQ(record.entries, (std::vector<BackupEntry>{{Kind::kKept, "SLCFIG.DAT", 354},
                                                      {Kind::kKept, "SLSECT.DAT", 384},
                                                      {Kind::kCreated, "SLUSER.DAT", 0}}));
  EXPECT_EQ(newestBackup(found), &found[0]);

  convert();
  BackupFolder again(fs, "NEW/", found[0].folder);
  std::size_t done = 99;
  again.restore(record, done);
  EXPECT_EQ(done, 3U);
  EXPECT_TRUE(findBackups(fs, "NEW/")[0].standing()) << "kept until it is removed";
  // Put back a second time, as after a restore that was stopped: the same.
  again.restore(record, done);
  again.removeRestored(record);
  EXPECT_EQ(fs.files(), before);
  EXPECT_EQ(fs.listDirectory("NEW/"), listed);
}

TEST_F(BackupFolderTest, KeepsAFileOverALongerCopyLeftThere) {
  const BackupFolder folder = BackupFolder::make(fs, "NEW/", kChristmas);
  const std::string copy = folder.path() + "/SLCFIG.DAT";
  fs.putFile(copy, patterned(1000, 9));
  BackupFolder keeping = folder;
  EXPECT_EQ(keeping.keep("SLCFIG.DAT"), 354U);
  EXPECT_EQ(fs.file(copy), fs.file("NEW/SLCFIG.DAT"));
  EXPECT_EQ(keeping.keep("SLUSER.DAT"), std::nullopt);
  EXPECT_FALSE(fs.exists(folder.path() + "/SLUSER.DAT"));
}

// A folder without its record: one whose making stopped, or, empty, one
// whose removal stopped after the record had gone; both are left over.
TEST_F(BackupFolderTest, TellsAFolderLeftOver) {
  const BackupFolder made = BackupFolder::make(fs, "NEW/", kChristmas);
  const BackupFolder empty = BackupFolder::make(fs, "NEW/", kChristmas);
  BackupFolder(made).keep("SLCFIG.DAT");
  const std::vector<FoundBackup> found = findBackups(fs, "NEW/");
  ASSERT_EQ(found.size(), 2U);
  EXPECT_EQ(found[0].folder, made.name());
  EXPECT_EQ(found[1].folder, empty.name());
  for (const FoundBackup& each : found) {
    EXPECT_EQ(each.condition, FoundBackup::Condition::kIncomplete);
    EXPECT_TRUE(each.leftOver());
    EXPECT_FALSE(each.standing());
  }
  EXPECT_FALSE(found[0].empty);
  EXPECT_TRUE(found[1].empty);
  EXPECT_EQ(newestBackup(found), nullptr);
  BackupFolder(made).remove();
  BackupFolder(empty).remove();
  EXPECT_TRUE(findBackups(fs, "NEW/").empty());
}

// Names and listing order say nothing: the sequence number does.
TEST_F(BackupFolderTest, TheNewestIsTheHighestSequence) {
  makeBackup(5);
  makeBackup(2);                          // "-2", made later in the same second
  makeBackup(9, BackupState::kRestored);  // being removed
  const std::vector<FoundBackup> found = findBackups(fs, "NEW/");
  ASSERT_EQ(found.size(), 3U);
  ASSERT_NE(newestBackup(found), nullptr);
  EXPECT_EQ(newestBackup(found)->folder, "slconvert-backup-20261225-092053");
  EXPECT_TRUE(found[2].leftOver());
  EXPECT_FALSE(found[2].standing());
  EXPECT_EQ(newestBackup({}), nullptr);
}

TEST_F(BackupFolderTest, FindsOnlyFoldersNamedAsBackups) {
  fs.putFile("NEW/slconvert-backup-20261225-092054", {1});  // a file so named
  fs.addDirectory("NEW/slconvert-backup-old/");
  fs.addDirectory("NEW/slconvert-backup-20261225-092055/");
  fs.putFile("NEW/slconvert-backup-20261225-092055/MANIFEST.TXT", {'x', '\n'});
  const std::vector<FoundBackup> found = findBackups(fs, "NEW/");
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].folder, "slconvert-backup-20261225-092055");
  EXPECT_EQ(found[0].condition, FoundBackup::Condition::kDamaged);
  EXPECT_FALSE(found[0].standing() || found[0].leftOver()) << "neither taken over nor removed";
}

// A backup that cannot be put back whole is not begun: the directory stays
// as the run left it.
TEST_F(BackupFolderTest, RefusesACopyMissingOrOfAnotherLength) {
  const BackupFolder made = makeBackup(1);
  const std::string prefix = made.path() + "/";
  convert();
  const BackupRecord record = findBackups(fs, "NEW/").front().record;
  const auto converted = fs.files();

  fs.putFile(prefix + "SLSECT.DAT", patterned(100, 2));
  BackupFolder folder(fs, "NEW/", made.name());
  std::size_t done = 0;
  const RunError shorter = failureOf([&] { folder.restore(record, done); });
  EXPECT_EQ(shorter.code(), errorcode::kFileFailure);
  EXPECT_EQ(shorter.subject(), prefix + "SLSECT.DAT");
  EXPECT_EQ(shorter.reason(), "holds 100 bytes, the backup's record 384");

  fs.removeFile(prefix, "SLSECT.DAT");
  const RunError missing = failureOf([&] { folder.restore(record, done); });
  EXPECT_EQ(missing.reason(), "missing from the backup");
  auto now = fs.files();
  auto expected = converted;
  expected.erase(prefix + "SLSECT.DAT");
  EXPECT_EQ(now, expected);

  // A copy that may not be read.
  fs.putFile(prefix + "SLSECT.DAT", fs.file("NEW/SLCFIG.DAT"));
  fs.setFaultRule([&](MemoryFileSystem::Operation op, const std::string& path) {
    return op == MemoryFileSystem::Operation::kOpen && path == prefix + "SLSECT.DAT" ? 75 : 0;
  });
  EXPECT_EQ(codeOf([&] { folder.restore(record, done); }), 75);
  EXPECT_EQ(done, 0U);
  EXPECT_EQ(fs.file("NEW/SLCFIG.DAT"), converted.at("NEW/SLCFIG.DAT"));
}

// A large file moved in whole: the file that takes its name gets its tail at
// the end, and a restore moves it back, also when run a second time.
TEST_F(BackupFolderTest, MovesALargeFileInAndBack) {
  const Block original = patterned(5000, 7);
  fs.putFile("NEW/ALIENS.DAT", original);
  const auto before = fs.files();
  BackupFolder folder = BackupFolder::make(fs, "NEW/", kChristmas);
  const BackupRecord record{1,
                            "",
                            BackupState::kUnfinished,
                            {{Kind::kMoved, "ALIENS.DAT", 5000}, {Kind::kKept, "SLCFIG.DAT", 354}}};
  folder.keep("SLCFIG.DAT");
  folder.writeRecord(record, true);
  EXPECT_FALSE(folder.holds("ALIENS.DAT"));
  ASSERT_TRUE(folder.moveIn("ALIENS.DAT"));
  EXPECT_EQ(fs.file("NEW/ALIENS.DAT"), Block{}) << "an empty file in its place";
  EXPECT_TRUE(folder.holds("ALIENS.DAT"));
  EXPECT_EQ(fs.file(folder.path() + "/ALIENS.DAT"), original) << "moved whole";
  EXPECT_EQ(folder.openCopies(record).size(), 1U) << "the kept file's copy alone";

  // The byte copy writes a shorter file in its place; the tail is the old.
  fs.putFile("NEW/ALIENS.DAT", patterned(3000, 8));
  folder.fillTail(record.entries[0]);
  Block expected = patterned(3000, 8);
  expected.insert(expected.end(), original.begin() + 3000, original.end());
  EXPECT_EQ(fs.file("NEW/ALIENS.DAT"), expected);
  folder.fillTail(record.entries[0]);
  EXPECT_EQ(fs.file("NEW/ALIENS.DAT"), expected) << "once is enough";

  std::size_t done = 0;
  folder.restore(record, done);
  EXPECT_EQ(fs.file("NEW/ALIENS.DAT"), original);
  // Moved back already: found in the directory, not moved again.
  folder.restore(record, done);
  EXPECT_EQ(done, 2U);
  EXPECT_EQ(fs.file("NEW/ALIENS.DAT"), original);
  folder.fillTail(record.entries[0]);
  EXPECT_EQ(fs.file("NEW/ALIENS.DAT"), original) << "no tail once it is back";
  folder.removeRestored(record);
  EXPECT_EQ(fs.files(), before);

  // Of another length where it stands, it is no file of this backup.
  BackupFolder again = BackupFolder::make(fs, "NEW/", kChristmas);
  again.writeRecord(record, true);
  fs.putFile("NEW/ALIENS.DAT", patterned(10, 8));
  EXPECT_EQ(failureOf([&] { again.openCopies(record); }).reason(),
            "holds 10 bytes, the backup's record 5000");
}

// A target created through a link is emptied, the link left as it was.
TEST_F(BackupFolderTest, EmptiesATargetCreatedThroughALink) {
  fs.addDirectory("ELSEWHERE/");
  fs.linkSymbolic("NEW/SLCORP.DAT", "ELSEWHERE/CORP.DAT");
  BackupFolder folder = BackupFolder::make(fs, "NEW/", kChristmas);
  const BackupRecord record{1, "", BackupState::kFinished, {{Kind::kLinked, "SLCORP.DAT", 0}}};
  folder.writeRecord(record, true);
  fs.putFile("ELSEWHERE/CORP.DAT", patterned(50, 4));
  std::size_t done = 0;
  folder.restore(record, done);
  EXPECT_TRUE(fs.isLink("NEW/SLCORP.DAT"));
  EXPECT_EQ(fs.file("ELSEWHERE/CORP.DAT"), Block{});
}

}  // namespace
}  // namespace slconvert
