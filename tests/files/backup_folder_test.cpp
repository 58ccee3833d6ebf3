// The file operations of a backup folder over the file system in memory: a
// copy kept with its file's stamp and put back exactly, a file reached
// through a link only while the link leads to the file kept, a large file
// moved in and out, the record written in one step and never through a
// link, and the removal of a folder, record first, of nothing but what is
// its own.
#include "files/backup_folder.h"

#include <gtest/gtest.h>

#include <memory>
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
using Operation = MemoryFileSystem::Operation;

constexpr LocalTime kChristmas{2026, 12, 25, 9, 20, 53};

class BackupFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs.addDirectory("NEW/");
    fs.addDirectory("ELSEWHERE/");
    fs.putFile("NEW/SLCFIG.DAT", patterned(354, 1));
    fs.putFile("ELSEWHERE/secret", patterned(99, 2));
    directory = fs.openFolder("NEW/");
  }

  BackupFolder make() { return BackupFolder::make(*directory, kChristmas); }

  MemoryFileSystem fs;
  std::unique_ptr<Folder> directory;
};

TEST_F(BackupFolderTest, MakesANewFolderUnderTheFirstFreeName) {
  const BackupFolder first = make();
  const BackupFolder second = make();
  EXPECT_EQ(first.name(), "slconvert-backup-20261225-092053");
  EXPECT_EQ(second.name(), "slconvert-backup-20261225-092053-2");
  EXPECT_EQ(second.path(), "NEW/slconvert-backup-20261225-092053-2");
  EXPECT_TRUE(fs.isDirectory("NEW/slconvert-backup-20261225-092053-2/"));
}

// A copy keeps the file's bytes, permission bits and time; put back, the
// file is as it was in all three, also when it grew or its bits changed
// meanwhile. A copy left over by a run that stopped (or a link in its
// place) gives way, and is never followed.
TEST_F(BackupFolderTest, KeepsACopyWithItsStampAndPutsItBackExactly) {
  fs.setMode("NEW/SLCFIG.DAT", 0600);
  const FileStamp kept = fs.stamps().at("NEW/SLCFIG.DAT");
  BackupFolder folder = make();
  const std::string copy = "NEW/" + folder.name() + "/SLCFIG.DAT";
  fs.linkSymbolic(copy, "ELSEWHERE/secret");
  EXPECT_EQ(folder.keep("SLCFIG.DAT", std::nullopt), 354u);
  EXPECT_EQ(fs.file(copy), patterned(354, 1));
  EXPECT_EQ(fs.stamps().at(copy), kept) << "never more readable than the file";
  EXPECT_EQ(fs.file("ELSEWHERE/secret"), patterned(99, 2));
  EXPECT_TRUE(folder.matchesCopy("SLCFIG.DAT", std::nullopt));
  EXPECT_EQ(folder.keep("SLUSER.DAT", std::nullopt), std::nullopt) << "no such file";

  fs.putFile("NEW/SLCFIG.DAT", patterned(500, 3));
  fs.setMode("NEW/SLCFIG.DAT", 0644);
  EXPECT_FALSE(folder.matchesCopy("SLCFIG.DAT", std::nullopt));
  folder.putBack("SLCFIG.DAT", std::nullopt);
  EXPECT_EQ(fs.file("NEW/SLCFIG.DAT"), patterned(354, 1));
  EXPECT_EQ(fs.stamps().at("NEW/SLCFIG.DAT"), kept);
  EXPECT_TRUE(folder.matchesCopy("SLCFIG.DAT", std::nullopt));

  // A file gone meanwhile is made again; a copy gone is said.
  directory->removeFile("SLCFIG.DAT");
  folder.putBack("SLCFIG.DAT", std::nullopt);
  EXPECT_EQ(fs.stamps().at("NEW/SLCFIG.DAT"), kept);
  EXPECT_EQ(std::string(failureOf([&] { folder.putBack("SLSHIP.DAT", std::nullopt); }).what()),
            "NEW/" + folder.name() + "/SLSHIP.DAT: missing from the backup (error 75)");
}

// A 2.05 name that was a link when the backup was made is read and written
// through, but only while it leads to the file kept.
TEST_F(BackupFolderTest, ReachesAFileThroughALinkOnlyWhileItIsTheOneKept) {
  fs.putFile("ELSEWHERE/shared.dat", patterned(40, 4));
  fs.linkSymbolic("NEW/SLCORP.DAT", "ELSEWHERE/shared.dat");
  const FileIdentity shared = fs.lookUp("ELSEWHERE/", "shared.dat").identity;
  BackupFolder folder = make();
  EXPECT_EQ(folder.keep("SLCORP.DAT", shared), 40u);
  fs.putFile("ELSEWHERE/shared.dat", patterned(20, 5));
  folder.putBack("SLCORP.DAT", shared);
  EXPECT_EQ(fs.file("ELSEWHERE/shared.dat"), patterned(40, 4));
  EXPECT_TRUE(fs.isLink("NEW/SLCORP.DAT"));

  // Led elsewhere since: nothing is written there.
  directory->removeFile("SLCORP.DAT");
  fs.linkSymbolic("NEW/SLCORP.DAT", "ELSEWHERE/secret");
  EXPECT_EQ(folder.keep("SLCORP.DAT", shared), std::nullopt);
  EXPECT_EQ(std::string(failureOf([&] { folder.putBack("SLCORP.DAT", shared); }).what()),
            "NEW/SLCORP.DAT: no longer a link to the file the backup kept (error 75)");
  EXPECT_EQ(fs.file("ELSEWHERE/secret"), patterned(99, 2));
}

// A large file moved in leaves an empty file of its bits under its name;
// the file that took its name gets the tail the byte copy keeps, and moved
// out it is back as it was.
TEST_F(BackupFolderTest, MovesALargeFileInAndBack) {
  fs.putFile("NEW/ALIENS.DAT", patterned(5000, 6));
  fs.setMode("NEW/ALIENS.DAT", 0640);
  const FileStamp moved = fs.stamps().at("NEW/ALIENS.DAT");
  BackupFolder folder = make();
  const std::string inFolder = "NEW/" + folder.name() + "/ALIENS.DAT";
  ASSERT_TRUE(folder.moveIn("ALIENS.DAT"));
  EXPECT_FALSE(folder.moveIn("SLSHIP.DAT"));
  EXPECT_EQ(fs.file(inFolder), patterned(5000, 6));
  EXPECT_EQ(fs.file("NEW/ALIENS.DAT"), Block{});
  EXPECT_EQ(fs.stamps().at("NEW/ALIENS.DAT").mode, 0640u & 0755u);

  fs.putFile("NEW/ALIENS.DAT", patterned(3000, 7));  // the byte copy's
  folder.fillTail({BackupEntry::Kind::kMoved, "ALIENS.DAT", 5000, {}});
  Block expected = patterned(3000, 7);
  const Block old = patterned(5000, 6);
  expected.insert(expected.end(), old.begin() + 3000, old.end());
  EXPECT_EQ(fs.file("NEW/ALIENS.DAT"), expected);

  folder.moveOut("ALIENS.DAT");
  EXPECT_EQ(fs.file("NEW/ALIENS.DAT"), patterned(5000, 6));
  EXPECT_EQ(fs.stamps().at("NEW/ALIENS.DAT"), moved);
  EXPECT_FALSE(fs.exists(inFolder));
  // Nothing to give a tail to once it is out.
  folder.fillTail({BackupEntry::Kind::kMoved, "ALIENS.DAT", 5000, {}});
  EXPECT_EQ(fs.file("NEW/ALIENS.DAT"), patterned(5000, 6));
}

// The record goes in under its draft's name, a new file (whatever stood
// there is removed first, a link itself), and is renamed into place.
TEST_F(BackupFolderTest, WritesItsRecordInOneStepNeverThroughALink) {
  BackupFolder folder = make();
  const std::string path = "NEW/" + folder.name() + "/";
  fs.linkSymbolic(path + "MANIFEST.NEW", "ELSEWHERE/secret");
  BackupRecord record{1, "2026-12-25 09:20:53", BackupState::kUnfinished, {}};
  folder.writeRecord(record, true);
  EXPECT_EQ(fs.file("ELSEWHERE/secret"), patterned(99, 2));
  EXPECT_FALSE(fs.isLink(path + "MANIFEST.NEW"));
  EXPECT_EQ(readBackupRecord(folder.folder()), recordText(record));
  record.state = BackupState::kFinished;
  folder.writeRecord(record, false);
  EXPECT_EQ(readBackupRecord(folder.folder()), recordText(record));
  EXPECT_EQ(fs.listDirectory(path), std::vector<std::string>{"MANIFEST.TXT"});

  // A record that is a link is not read through.
  folder.folder().removeFile("MANIFEST.TXT");
  EXPECT_EQ(readBackupRecord(folder.folder()), std::nullopt);
  fs.linkSymbolic(path + "MANIFEST.TXT", "ELSEWHERE/secret");
  EXPECT_EQ(codeOf([&] { readBackupRecord(folder.folder()); }), 75);
}

// The record names copies only once their entries are durable: the folder
// is synced before the record is renamed into place whenever an entry was
// made there since its last sync, or the folder was found rather than made;
// and after, for the record's own entry (with the 2.05 directory for a new
// folder's first record).
TEST_F(BackupFolderTest, MakesItsCopiesDurableBeforeTheRecordNamesThem) {
  BackupFolder folder = make();
  const std::string path = "NEW/" + folder.name() + "/";
  std::vector<std::string> order;
  fs.setFaultRule([&](Operation op, const std::string& at) {
    if (op == Operation::kSyncDirectory) order.push_back("sync " + at);
    if (op == Operation::kRename) order.push_back("rename " + at);
    return 0;
  });
  const std::string rename = "rename " + path + "MANIFEST.NEW";
  BackupRecord record{1, "2026-12-25 09:20:53", BackupState::kUnfinished, {}};
  folder.writeRecord(record, true);
  EXPECT_EQ(order, (std::vector<std::string>{rename, "sync " + path, "sync NEW/"}));

  order.clear();
  folder.keep("SLCFIG.DAT", std::nullopt);
  record.entries.push_back({BackupEntry::Kind::kKept, "SLCFIG.DAT", 354, std::nullopt});
  folder.writeRecord(record, false);
  EXPECT_EQ(order, (std::vector<std::string>{"sync " + path, rename, "sync " + path}));

  order.clear();
  record.state = BackupState::kFinished;
  folder.writeRecord(record, false);
  EXPECT_EQ(order, (std::vector<std::string>{rename, "sync " + path}));

  order.clear();
  BackupFolder found(*directory, folder.name(), directory->openFolder(folder.name()));
  found.writeRecord(record, false);
  EXPECT_EQ(order, (std::vector<std::string>{"sync " + path, rename, "sync " + path}));
}

// A backup given up loses its record first, durably, then its copies; only
// the entries named as its own go, so that anything else keeps the folder.
TEST_F(BackupFolderTest, IsRemovedRecordFirstAndOnlyWhatIsItsOwn) {
  BackupFolder folder = make();
  const std::string path = "NEW/" + folder.name() + "/";
  folder.keep("SLCFIG.DAT", std::nullopt);
  folder.writeRecord({1, "2026-12-25 09:20:53", BackupState::kFinished, {}}, true);
  std::vector<std::string> order;
  fs.setFaultRule([&](Operation op, const std::string& at) {
    if (op == Operation::kRemoveFile || op == Operation::kSyncDirectory ||
        op == Operation::kRemoveDirectory || op == Operation::kRename) {
      order.push_back(at);
    }
    return 0;
  });
  folder.markRestored();
  folder.removeRest({"SLCFIG.DAT"});
  EXPECT_EQ(order, (std::vector<std::string>{path + "MANIFEST.TXT", path, path + "SLCFIG.DAT",
                                             path + "MANIFEST.NEW", path + "MANIFEST.END",
                                             "NEW/" + folder.name(), "NEW/"}));
  EXPECT_FALSE(fs.isDirectory(path));

  BackupFolder other = make();
  const std::string otherPath = "NEW/" + other.name() + "/";
  other.keep("SLCFIG.DAT", std::nullopt);
  fs.putFile(otherPath + "notes.txt", {});
  other.removeRecord();
  EXPECT_EQ(codeOf([&] { other.removeRest({"SLCFIG.DAT"}); }), 75);
  EXPECT_EQ(fs.listDirectory(otherPath), std::vector<std::string>{"notes.txt"});
}

}  // namespace
}  // namespace slconvert
