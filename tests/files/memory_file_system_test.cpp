// The file system in memory that the tests of the conversion stand on: its
// links, its files held by another program, its directory operations, and a
// fault rule that every call asks, so that a test can fail each call of a
// whole run in turn.
#include "support/memory_file_system.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/record_bytes.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
using testing::MemoryFileSystem;
using Operation = MemoryFileSystem::Operation;

// Copies the characters without a terminating null, so text("data") is four bytes long and a
// file's length is the count of its characters.
Block text(std::string_view s) {
  return Block(s.begin(), s.end());
}

// Two directories, a file in each.
void makeGame(MemoryFileSystem& fs) {
  // Paths here have no leading slash: both directories lie in the one spelled "", which later
  // calls such as lookUp("", "SAME") name directly.
  fs.addDirectory("OLD/");
  fs.addDirectory("NEW/");
  fs.putFile("OLD/SLDATA.DAT", text("data"));
  fs.putFile("NEW/SLUSER.DAT", text("user"));
}

// GoogleTest builds a new fixture for each TEST_F, so every test starts from the same two files
// and can change them freely.
class MemoryFileSystemTest : public ::testing::Test {
 protected:
  MemoryFileSystemTest() { makeGame(fs); }

  MemoryFileSystem fs;
};

TEST_F(MemoryFileSystemTest, LinksLeadWhereTheRealFileSystemsDo) {
  fs.linkFile("NEW/HARD.DAT", "OLD/SLDATA.DAT");
  fs.linkSymbolic("NEW/SLSHIP.DAT", "OLD/SLDATA.DAT");
  fs.linkSymbolic("NEW/ALIENS.DAT", "OLD/ALIENS.DAT");  // dangling
  fs.linkSymbolic("SAME/", "NEW/");                     // a second name of a directory
  const FileIdentity data = fs.open("OLD/", "SLDATA.DAT", OpenMode::kExistingOnly)->identity();
  EXPECT_EQ(fs.open("NEW/", "HARD.DAT", OpenMode::kExistingOnly)->identity(), data);
  EXPECT_EQ(fs.openForReading("NEW/", "SLSHIP.DAT")->identity(), data);
  EXPECT_EQ(fs.directoryIdentity("SAME/"), fs.directoryIdentity("NEW/"));
  EXPECT_EQ(fs.openForReading("SAME/", "SLUSER.DAT")->identity(),
            fs.openForReading("NEW/", "SLUSER.DAT")->identity());

  // What each name stands for.
  const FoundEntry link = fs.lookUp("NEW/", "SLSHIP.DAT");
  EXPECT_EQ(link.kind, EntryKind::kExists);
  EXPECT_EQ(link.identity, data);
  EXPECT_EQ(link.size, fs.file("OLD/SLDATA.DAT").size());
  const FoundEntry dangling = fs.lookUp("SAME/", "ALIENS.DAT");
  EXPECT_EQ(dangling.kind, EntryKind::kDanglingLink);
  EXPECT_EQ(dangling.targetDirectory, fs.directoryIdentity("OLD/"));
  EXPECT_EQ(dangling.targetName, "ALIENS.DAT");
  EXPECT_EQ(fs.lookUp("NEW/", "SLCORP.DAT").kind, EntryKind::kMissing);
  EXPECT_EQ(fs.lookUp("", "SAME").kind, EntryKind::kExists);

  // A dangling link is missing to a file that must exist, and is created
  // through otherwise: the file appears where it leads.
  EXPECT_EQ(fs.openForReading("NEW/", "ALIENS.DAT"), nullptr);
  fs.open("NEW/", "ALIENS.DAT", OpenMode::kCreateMissing)->writeAt(0, text("a"));
  EXPECT_EQ(fs.file("OLD/ALIENS.DAT"), text("a"));
  EXPECT_EQ(fs.lookUp("NEW/", "ALIENS.DAT").kind, EntryKind::kExists);

  // Removing and renaming act on the link itself.
  const std::unique_ptr<Folder> folder = fs.openFolder("NEW/");
  folder->rename("SLSHIP.DAT", *folder, "MOVED.DAT");
  EXPECT_TRUE(fs.isLink("NEW/MOVED.DAT"));
  EXPECT_TRUE(folder->removeFile("MOVED.DAT"));
  EXPECT_EQ(fs.file("OLD/SLDATA.DAT"), text("data"));
  EXPECT_EQ(fs.listDirectory("NEW/"),
            (std::vector<std::string>{"ALIENS.DAT", "HARD.DAT", "SLUSER.DAT"}));
}

// A folder works by its handle: what it made or opened stays the folder it
// works in when the directory is renamed, an entry is looked at and removed
// without being followed, and what may not be changed is refused.
TEST_F(MemoryFileSystemTest, FoldersWorkByTheirHandleAndFollowNoLink) {
  const std::unique_ptr<Folder> folder = fs.openFolder("NEW");
  EXPECT_EQ(folder->prefix(), "NEW/");
  const std::unique_ptr<Folder> backup = folder->makeFolder("backup", 0755);
  ASSERT_NE(backup, nullptr);
  EXPECT_EQ(folder->makeFolder("backup", 0755), nullptr);
  EXPECT_EQ(folder->makeFolder("SLUSER.DAT", 0755), nullptr);
  folder->rename("SLUSER.DAT", *backup, "SLUSER.DAT");
  EXPECT_EQ(folder->list(), std::vector<std::string>{"backup"});
  EXPECT_EQ(backup->list(), std::vector<std::string>{"SLUSER.DAT"});
  EXPECT_EQ(backup->status("SLUSER.DAT").type, EntryType::kFile);
  EXPECT_EQ(codeOf([&] { folder->removeFolder("backup"); }), 75);  // not empty
  EXPECT_EQ(codeOf([&] { folder->removeFile("backup"); }), 75);
  EXPECT_EQ(codeOf([&] { folder->rename("backup", *folder, "other"); }), 75);

  // Links are entries of their own: never followed, removed themselves.
  fs.linkSymbolic("NEW/LINKED/", "OLD/");
  fs.linkSymbolic("NEW/SLSHIP.DAT", "OLD/SLDATA.DAT");
  EXPECT_EQ(folder->status("LINKED").type, EntryType::kLink);
  EXPECT_EQ(folder->status("SLSHIP.DAT").type, EntryType::kLink);
  EXPECT_EQ(codeOf([&] { folder->openFolder("LINKED"); }), 75);
  EXPECT_EQ(codeOf([&] { folder->openFile("SLSHIP.DAT", FileAccess::kRead); }), 75);
  EXPECT_EQ(codeOf([&] { folder->createFile("SLSHIP.DAT", 0644); }), 75);
  const FileIdentity data = fs.lookUp("OLD/", "SLDATA.DAT").identity;
  EXPECT_NE(folder->openLinked("SLSHIP.DAT", data, FileAccess::kRead), nullptr);
  EXPECT_EQ(folder->openLinked("SLSHIP.DAT", {1, 12345}, FileAccess::kRead), nullptr);
  EXPECT_TRUE(folder->removeFile("SLSHIP.DAT"));
  EXPECT_TRUE(folder->removeFile("LINKED"));
  EXPECT_EQ(fs.file("OLD/SLDATA.DAT"), text("data"));

  // Once removed, a folder's handle leads nowhere.
  backup->rename("SLUSER.DAT", *folder, "SLUSER.DAT");
  EXPECT_TRUE(folder->removeFolder("backup"));
  EXPECT_FALSE(folder->removeFolder("backup"));
  EXPECT_EQ(codeOf([&] { backup->list(); }), 75);
  EXPECT_EQ(fs.file("NEW/SLUSER.DAT"), text("user"));
  EXPECT_EQ(codeOf([&] { fs.openFolder("MISSING/"); }), 76);
}

// What a restore puts back and what it must not change: a file's stamp,
// which a write makes later; a file that may not be written; a read-only
// mount; an entry another program holds; a folder of another user's.
TEST_F(MemoryFileSystemTest, FilesCarryStampsAndMayBeRefused) {
  const std::unique_ptr<Folder> folder = fs.openFolder("NEW/");
  const std::unique_ptr<FolderFile> user = folder->openFile("SLUSER.DAT", FileAccess::kReadWrite);
  const FileStamp before = user->stamp();
  EXPECT_EQ(before.mode, 0644u);
  user->writeAt(0, text("U"));
  EXPECT_GT(user->stamp().modified, before.modified);
  user->setStamp(before);
  EXPECT_EQ(fs.stamps().at("NEW/SLUSER.DAT"), before);

  fs.setMode("NEW/SLUSER.DAT", 0444);
  EXPECT_EQ(codeOf([&] { folder->checkWritable("SLUSER.DAT"); }), 75);
  EXPECT_EQ(codeOf([&] { fs.checkWritable("NEW/", "SLUSER.DAT"); }), 75);
  EXPECT_EQ(codeOf([&] {
              fs.open("NEW/", "SLUSER.DAT", OpenMode::kExistingOnly)->writeAt(0, text("x"));
            }),
            75);
  folder->checkWritable("MISSING.DAT");
  folder->checkWritable("");
  fs.setReadOnlyMount("NEW/");
  EXPECT_EQ(codeOf([&] { folder->checkWritable(""); }), 75);
  EXPECT_EQ(codeOf([&] { fs.checkWritable("NEW/", ""); }), 75);
  EXPECT_EQ(codeOf([&] { folder->createFile("NEW.DAT", 0644); }), 75);

  fs.setRemovalHeld("NEW/SLUSER.DAT");
  EXPECT_EQ(codeOf([&] { folder->checkRemovable("SLUSER.DAT"); }), 70);
  fs.addDirectory("NEW/theirs/");
  fs.setForeign("NEW/theirs/");
  EXPECT_FALSE(folder->status("theirs").ours);
  EXPECT_TRUE(folder->status("SLUSER.DAT").ours);
}

TEST_F(MemoryFileSystemTest, FilesTellTheirLengthAndTheOutputIsEmptiedWhenAsked) {
  const std::unique_ptr<OpenFile> user = fs.open("NEW/", "SLUSER.DAT", OpenMode::kExistingOnly);
  EXPECT_EQ(user->size(), 4u);
  user->setSize(2);
  EXPECT_EQ(fs.file("NEW/SLUSER.DAT"), text("us"));
  // Growing fills with zero: "user" was cut to "us", and the third byte comes back as 0, not as
  // the old 'e'.
  user->setSize(3);
  EXPECT_EQ(fs.file("NEW/SLUSER.DAT"), (Block{'u', 's', 0}));
  EXPECT_EQ(codeOf([&] { fs.openForReading("NEW/", "SLUSER.DAT")->setSize(0); }), 75);

  fs.putFile("NEW/REPORT.TSV", text("old report"));
  std::vector<OutputPlace> places;
  const auto note = [&](const OutputPlace& place) { places.push_back(place); };
  const std::unique_ptr<OutputFile> report = fs.openOutput("NEW/", "REPORT.TSV", note);
  // Opening the output has called the check but kept the ten old bytes; they go only when empty()
  // is called.
  EXPECT_EQ(fs.file("NEW/REPORT.TSV"), text("old report"));
  report->empty();
  report->write(text("lines"));
  EXPECT_EQ(fs.file("NEW/REPORT.TSV"), text("lines"));
  ASSERT_EQ(places.size(), 1u);
  EXPECT_EQ(places[0].directory, fs.directoryIdentity("NEW/"));
  EXPECT_EQ(places[0].name, "REPORT.TSV");
  // Refused by the check: nothing made.
  EXPECT_EQ(codeOf([&] {
              // The check's exception passes out through openOutput with its own code, before any
              // file is created.
              fs.openOutput("OLD/", "SHIPFILE.DAT", [](const OutputPlace&) {
                throw RunError(75, "OLD/SHIPFILE.DAT", "is a file of the 1.03 game");
              });
            }),
            75);
  EXPECT_FALSE(fs.exists("OLD/SHIPFILE.DAT"));
}

TEST_F(MemoryFileSystemTest, AFileCanBeHeldByAnotherProgram) {
  EXPECT_EQ(fs.fileUse("NEW/", "SLUSER.DAT"), FileUse::kFree);
  fs.setFileUse("NEW/SLUSER.DAT", FileUse::kInUse);
  EXPECT_EQ(fs.fileUse("NEW/", "SLUSER.DAT"), FileUse::kInUse);
  // The use belongs to the file, not to the name: it was set through SLUSER.DAT and is seen
  // through a link made afterwards.
  fs.linkFile("NEW/SECOND.DAT", "NEW/SLUSER.DAT");  // the same file
  EXPECT_EQ(fs.fileUse("NEW/", "SECOND.DAT"), FileUse::kInUse);
  fs.setFileUse("OLD/SLDATA.DAT", FileUse::kCannotTell);
  EXPECT_EQ(fs.fileUse("OLD/", "SLDATA.DAT"), FileUse::kCannotTell);
  EXPECT_EQ(fs.fileUse("NEW/", "MISSING.DAT"), FileUse::kFree);
}

// Every call of a sequence that uses each operation, failed in turn: each
// call asks the rule first, so the failure comes at that call and nothing of
// it is done.
TEST(MemoryFileSystemFaults, EveryCallCanBeFailedInTurn) {
  const auto everyOperation = [](MemoryFileSystem& on) {
    const std::unique_ptr<DirectoryLock> lock = on.lockDirectory("NEW/");
    on.fileUse("NEW/", "SLUSER.DAT");
    on.lookUp("NEW/", "SLUSER.DAT");
    on.directoryIdentity("NEW/");
    on.checkWritable("NEW/", "SLUSER.DAT");
    const std::unique_ptr<Folder> folder = on.openFolder("NEW/");
    folder->self();
    folder->list();
    folder->status("SLUSER.DAT");
    folder->recreatable("SLUSER.DAT");
    folder->fileUse("SLUSER.DAT");
    folder->checkWritable("SLUSER.DAT");
    folder->checkRemovable("SLUSER.DAT");
    {
      const std::unique_ptr<FolderFile> user = folder->openFile("SLUSER.DAT", FileAccess::kRead);
      user->setStamp(user->stamp());
    }
    const std::unique_ptr<Folder> backup = folder->makeFolder("backup", 0755);
    folder->openFolder("backup");
    folder->rename("SLUSER.DAT", *backup, "SLUSER.DAT");
    backup->sync();
    {
      const std::unique_ptr<OpenFile> user =
          on.open("NEW/", "SLUSER.DAT", OpenMode::kCreateMissing);
      Block buffer(4);
      user->readAt(0, buffer);
      user->writeAt(0, text("new"));
      user->writeCopyAt(3, text("!"));
      user->setSize(user->size());
      user->flush();
    }
    on.openForReading("OLD/", "SLDATA.DAT");
    {
      const std::unique_ptr<OutputFile> report = on.openOutput("", "REPORT.TSV", [](auto&) {});
      report->empty();
      report->write(text("r"));
      report->flush();
    }
    backup->createFile("MANIFEST.TXT", 0644);
    backup->removeFile("MANIFEST.TXT");
    backup->removeFile("SLUSER.DAT");
    folder->removeFolder("backup");
  };
  // Counted once without a fault.
  std::set<Operation> seen;
  int calls = 0;
  {
    MemoryFileSystem counted;
    makeGame(counted);
    counted.setFaultRule([&](Operation op, const std::string&) {
      seen.insert(op);
      ++calls;
      return 0;
    });
    everyOperation(counted);
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(Operation::kOpenOutput) + 1)
      << "an operation asks no fault rule";
  for (int failing = 0; failing < calls; ++failing) {
    MemoryFileSystem failed;
    makeGame(failed);
    int call = 0;
    failed.setFaultRule([&](Operation, const std::string&) { return call++ == failing ? 61 : 0; });
    EXPECT_EQ(codeOf([&] { everyOperation(failed); }), 61) << "call " << failing;
    EXPECT_EQ(call, failing + 1) << "call " << failing;
    EXPECT_EQ(failed.openFiles(), 0);
  }
}

}  // namespace
}  // namespace slconvert
