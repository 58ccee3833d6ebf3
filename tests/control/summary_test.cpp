// The summary of a conversion from the command line: what it did, and the
// repairs of each field, the most first, in two aligned columns, the fields
// beyond the first ten on one line.
#include "control/summary.h"
#include "control/undo_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "control/restore_command.h"
#include "support/parsed_command_line.h"

namespace slconvert {
namespace {

// The field names of the reports below, which must outlive the report.
const std::vector<std::string> kFieldNames = [] {
  std::vector<std::string> names;
  for (int i = 1; i <= 13; ++i) names.push_back("field" + std::to_string(i));
  return names;
}();

// A report with repairs[i] values of field i + 1 of "SLSECT.DAT" repaired,
// the fields first met in that order.
RepairReport reportOf(const std::vector<int>& repairs) {
  RepairReport report;
  const RecordPlace sector{"SLSECT.DAT", 2, {ItemKind::kSector, 1}};
  const SourceRecord from{"SLDATA.DAT", 153};
  for (std::size_t i = 0; i < repairs.size(); ++i) {
    for (int n = 0; n < repairs[i]; ++n) {
      report.valueConverted(
          {sector, from, kFieldNames[i], std::int32_t{-1}, std::int32_t{0}, "below 0..9", true});
    }
  }
  return report;
}

// The lines after "Values repaired: N".
std::string fieldLinesOf(const std::string& summary) {
  const std::size_t total = summary.find("Values repaired: ");
  return summary.substr(summary.find('\n', total) + 1);
}

TEST(SummaryTest, SaysWhatTheRunDidAndRepaired) {
  const std::vector<WrittenFile> written = {{"new/", "SLCFIG.DAT", 1, 354},
                                            {"new/", "SLSECT.DAT", 1000, 128000},
                                            {"new/", "ALIENS.DAT", 0, 3000},
                                            {"new/", "SLCORP.DAT", 0, 1}};
  EXPECT_EQ(summaryOf(testing::parsed({"old", "new"}), written, reportOf({2, 1})),
            "Converted old into new.\n"
            "Files written: SLCFIG.DAT (1 record), SLSECT.DAT (1000 records)\n"
            "Files copied: ALIENS.DAT (3000 bytes), SLCORP.DAT (1 byte)\n"
            "Records written: 1001\n"
            "Values repaired: 3\n"
            "  SLSECT.DAT  field1  2\n"
            "  SLSECT.DAT  field2  1\n");
  EXPECT_EQ(summaryOf(testing::parsed({"-n", "old", "new"}), {}, reportOf({})),
            "Dry run: converted old into new in memory; neither directory was changed.\n"
            "Files written: none\n"
            "Files copied: ALIENS.DAT (0 bytes), SLCORP.DAT (0 bytes)\n"
            "Records written: 0\n"
            "Values repaired: 0\n");
}

TEST(SummaryTest, RanksTheFieldsAndCountsTheRestOnOneLine) {
  struct Case {
    const char* name;
    std::vector<int> repairs;
    std::string lines;
  };
  const std::vector<Case> cases = {
      {"the most first, as many in the order met",
       {1, 3, 12, 3},
       "  SLSECT.DAT  field3  12\n"
       "  SLSECT.DAT  field2   3\n"
       "  SLSECT.DAT  field4   3\n"
       "  SLSECT.DAT  field1   1\n"},
      // Eleven fields: the eleventh has a line of its own rather than a line
      // for one other field.
      {"eleven fields",
       {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       "  SLSECT.DAT  field1   1\n"
       "  SLSECT.DAT  field2   1\n"
       "  SLSECT.DAT  field3   1\n"
       "  SLSECT.DAT  field4   1\n"
       "  SLSECT.DAT  field5   1\n"
       "  SLSECT.DAT  field6   1\n"
       "  SLSECT.DAT  field7   1\n"
       "  SLSECT.DAT  field8   1\n"
       "  SLSECT.DAT  field9   1\n"
       "  SLSECT.DAT  field10  1\n"
       "  SLSECT.DAT  field11  1\n"},
      {"thirteen fields",
       {5, 1, 2, 1, 1, 1, 1, 1, 1, 1, 1, 100, 1},
       "  SLSECT.DAT  field12  100\n"
       "  SLSECT.DAT  field1     5\n"
       "  SLSECT.DAT  field3     2\n"
       "  SLSECT.DAT  field2     1\n"
       "  SLSECT.DAT  field4     1\n"
       "  SLSECT.DAT  field5     1\n"
       "  SLSECT.DAT  field6     1\n"
       "  SLSECT.DAT  field7     1\n"
       "  SLSECT.DAT  field8     1\n"
       "  SLSECT.DAT  field9     1\n"
       "  3 other fields         3\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fieldLinesOf(summaryOf(testing::parsed({"old", "new"}), {}, reportOf(c.repairs))),
              c.lines)
        << c.name;
  }
}

// The backup's lines: the folder and how to undo the run, then each file by
// what the run did to it; a dry run's say what a run would do and keep; a
// backup taken over says whose it is, and which files the earlier run kept.
TEST(SummaryTest, NamesTheBackupAndWhatTheRunDidToEachFile) {
  using Kind = BackupEntry::Kind;
  const BackupRecord record{2,
                            "2026-12-22 10:15:00",
                            BackupState::kFinished,
                            {{Kind::kKept, "SLCFIG.DAT", 354, {}},
                             {Kind::kCreated, "SLUSER.DAT", 0, {}},
                             {Kind::kMoved, "ALIENS.DAT", 1, {}},
                             {Kind::kLinked, "SLCORP.DAT", 0, {}}}};
  const RunBackup made{"new/", "slconvert-backup-20261222-101500", false, record, 0, {}, {}};
  EXPECT_EQ(backupSummary(testing::parsed({"old", "new"}), made, '/'),
            "Backup: new/slconvert-backup-20261222-101500, 355 bytes kept (undo with: slconvert "
            "--restore new)\n"
            "  SLCFIG.DAT  replaced (354 bytes kept)\n"
            "  SLUSER.DAT  created\n"
            "  ALIENS.DAT  replaced (1 byte kept, moved into the backup)\n"
            "  SLCORP.DAT  created through a link\n");
  RunBackup planned = made;
  planned.folder.clear();
  planned.removedLeftOver = {"slconvert-backup-20261221-000000"};
  EXPECT_EQ(backupSummary(testing::parsed({"-n", "old", "new"}), planned, '/'),
            "Backup: none made in a dry run; a run would keep 355 bytes in a new backup folder in "
            "new\n"
            "  SLCFIG.DAT  would be replaced (354 bytes kept)\n"
            "  SLUSER.DAT  would be created\n"
            "  ALIENS.DAT  would be replaced (1 byte kept, moved into the backup)\n"
            "  SLCORP.DAT  would be created through a link\n"
            "A run would remove the backup folder new/slconvert-backup-20261221-000000, left over "
            "by a run that was stopped\n");
  // Its directory's control bytes escaped, as every path of the summary.
  planned.directory = "n\aew/";
  EXPECT_NE(
      backupSummary(testing::parsed({"-n", "old", "new"}), planned, '/')
          .find("remove the backup folder n\\aew/slconvert-backup-20261221-000000, left over"),
      std::string::npos);
  RunBackup adopted = made;
  adopted.adopted = true;
  adopted.firstAdded = 3;
  EXPECT_EQ(backupSummary(testing::parsed({"old", "new"}), adopted, '/'),
            "Backup: new/slconvert-backup-20261222-101500, of the run of 2026-12-22 10:15:00, "
            "which did not end, 355 bytes kept (undo with: slconvert --restore new)\n"
            "  SLCFIG.DAT  replaced (354 bytes kept) by that run\n"
            "  SLUSER.DAT  created by that run\n"
            "  ALIENS.DAT  replaced (1 byte kept, moved into the backup) by that run\n"
            "  SLCORP.DAT  created through a link\n");
  const std::string dryAdopted = backupSummary(testing::parsed({"-n", "old", "new"}), adopted, '/');
  EXPECT_EQ(dryAdopted.substr(0, dryAdopted.find('\n') + 1),
            "Backup: none made in a dry run; a run would take over "
            "new/slconvert-backup-20261222-101500, of the run of 2026-12-22 10:15:00, which did "
            "not end, and keep 0 bytes more in it\n");
}

// The room of a backup as a person reads it.
TEST(SummaryTest, NamesTheRoomOfABackupInUnitsOf1024) {
  const struct {
    std::uint64_t bytes;
    const char* room;
  } cases[] = {
      {0, "0 bytes"},          {1, "1 byte"},
      {1023, "1023 bytes"},    {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},       {10188, "9.9 KiB"},
      {10189, "10 KiB"},  // 9.95 KiB, to the nearest tenth 10.0
      {464896, "454 KiB"},     {1048575, "1.0 MiB"},
      {3221225472, "3.0 GiB"}, {std::uint64_t{5} << 40, "5.0 TiB"},
  };
  for (const auto& c : cases) EXPECT_EQ(roomOf(c.bytes), c.room) << c.bytes;
}

// The command that undoes a run, as the platform's shell reads it back:
// a POSIX shell's quoting on Linux, cmd's on Windows (whose paths hold
// neither a double quote nor a control byte).
TEST(SummaryTest, TheCommandThatRestoresIsTypedAsTheShellTakesIt) {
  const struct {
    std::string directory;
    char separator;
    std::string command;
  } cases[] = {
      {"new", '/', "slconvert --restore new"},
      {"/srv/game-2.05/new_1", '/', "slconvert --restore /srv/game-2.05/new_1"},
      {"/srv/my game", '/', "slconvert --restore '/srv/my game'"},
      {"it's", '/', "slconvert --restore 'it'\\''s'"},
      {"C:\\games", '/', "slconvert --restore 'C:\\games'"},
      {"-new", '/', "slconvert --restore -- -new"},
      {"n\x1b[2Jew's", '/', "slconvert --restore $'n\\e[2Jew\\'s'"},
      {"a\\b\tc", '/', "slconvert --restore $'a\\\\b\\tc'"},
      {"C:\\games\\new", '\\', "slconvert --restore C:\\games\\new"},
      {"Z:\\My Games\\NEW", '\\', "slconvert --restore \"Z:\\My Games\\NEW\""},
      // A backslash before the closing quote would escape it: doubled.
      {"Z:\\My Games\\", '\\', "slconvert --restore \"Z:\\My Games\\\\\""},
      {"E:\\it's & co", '\\', "slconvert --restore \"E:\\it's & co\""},
      {"-new", '\\', "slconvert --restore -- -new"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(restoreCommand(c.directory, c.separator), c.command) << c.directory;
  }
}

}  // namespace
}  // namespace slconvert
