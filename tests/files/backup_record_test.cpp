// The record of a backup folder as text and the names of the folders: the
// record written and read back, one an editor saved with CR LF lines, and
// every text that is not one whole record refused.
#include "files/backup_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace slconvert {
namespace {

using Kind = BackupEntry::Kind;

constexpr LocalTime kChristmas{2026, 12, 25, 9, 20, 53};

BackupRecord sampleRecord() {
  return {3,
          "2026-12-25 09:20:53",
          BackupState::kUnfinished,
          {{Kind::kKept, "SLCFIG.DAT", 354, {}},
           {Kind::kKept, "SLSECT.DAT", 128, FileIdentity{2049, 1835011}},
           {Kind::kCreated, "SLUSER.DAT", 0, {}},
           {Kind::kMoved, "ALIENS.DAT", 3221225472, {}},
           {Kind::kLinked, "SLCORP.DAT", 0, FileIdentity{2049, 7}}}};
}

constexpr std::string_view kSampleText =
    "slconvert backup 1\n"
    "sequence 3\n"
    "made 2026-12-25 09:20:53\n"
    "state unfinished\n"
    "kept 354 SLCFIG.DAT\n"
    "kept 128 SLSECT.DAT\n"
    "link 2049 1835011\n"
    "created SLUSER.DAT\n"
    "moved 3221225472 ALIENS.DAT\n"
    "linked SLCORP.DAT\n"
    "link 2049 7\n"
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
  EXPECT_EQ(sampleRecord().keptBytes(), 354U + 128U + 3221225472U);
}

// A record an editor saved with CR LF line ends, as Windows' editors do, is
// the same record.
TEST(BackupRecordTest, ReadsLinesEndedWithCarriageReturns) {
  std::string text;
  for (const char c : kSampleText) {
    if (c == '\n') text += '\r';
    text += c;
  }
  EXPECT_EQ(parseRecord(text), sampleRecord());
  // Mixed, as a line appended by hand leaves it.
  std::string mixed(kSampleText);
  mixed.replace(mixed.find("sequence 3\n"), 11, "sequence 3\r\n");
  EXPECT_EQ(parseRecord(mixed), sampleRecord());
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
      // A time of another shape, or with bytes a terminal would act on.
      replaced("made 2026-12-25 09:20:53", "made 2026-12-25"),
      replaced("made 2026-12-25 09:20:53", "made 2026-12-25 09:20:53 "),
      replaced("made 2026-12-25 09:20:53", "made \x1b]0;x\x07-12-25 09:20:53"),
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
      replaced("link 2049 1835011", "link 2049"),
      replaced("link 2049 1835011", "link x 1835011"),
      replaced("link 2049 7", "link 2049 7\nlink 2049 8"),             // twice for one entry
      replaced("created SLUSER.DAT", "created SLUSER.DAT\nlink 1 2"),  // a created file
      replaced("moved 3221225472 ALIENS.DAT", "moved 3221225472 ALIENS.DAT\nlink 1 2"),
      replaced("sequence 3\nmade", "sequence 3\nlink 1 2\nmade"),
      replaced("state unfinished\n", "state unfinished\nlink 1 2\n"),  // before any entry
      replaced("state unfinished", "state unfinished\r\r"),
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

}  // namespace
}  // namespace slconvert
