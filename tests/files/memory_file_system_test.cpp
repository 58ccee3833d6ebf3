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
  // A hard link is a second name of the same file and so shares its identity; a symbolic link
  // reaches that identity only by being followed.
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
  // Asked through SAME/, itself a link to a directory. The target's directory comes back as an
  // identity, so it compares equal whatever spelling led there.
  const FoundEntry dangling = fs.lookUp("SAME/", "ALIENS.DAT");
  EXPECT_EQ(dangling.kind, EntryKind::kDanglingLink);
  EXPECT_EQ(dangling.targetDirectory, fs.directoryIdentity("OLD/"));
  EXPECT_EQ(dangling.targetName, "ALIENS.DAT");
  EXPECT_EQ(fs.lookUp("NEW/", "SLCORP.DAT").kind, EntryKind::kMissing);
  EXPECT_EQ(fs.lookUp("", "SAME").kind, EntryKind::kExists);

  // A dangling link is missing to a file that must exist, and is created
  // through otherwise: the file appears where it leads.
  EXPECT_EQ(fs.openForReading("NEW/", "ALIENS.DAT"), nullptr);
  // The returned handle is a temporary and closes at the end of this statement. The write creates
  // OLD/ALIENS.DAT, so the link no longer dangles when it is looked up again below.
  fs.open("NEW/", "ALIENS.DAT", OpenMode::kCreateMissing)->writeAt(0, text("a"));
  EXPECT_EQ(fs.file("OLD/ALIENS.DAT"), text("a"));
  EXPECT_EQ(fs.lookUp("NEW/", "ALIENS.DAT").kind, EntryKind::kExists);

  // Removing and renaming act on the link itself.
  EXPECT_TRUE(fs.renameFile("NEW/", "SLSHIP.DAT", "NEW/", "MOVED.DAT"));
  EXPECT_TRUE(fs.isLink("NEW/MOVED.DAT"));
  EXPECT_TRUE(fs.removeFile("NEW/", "MOVED.DAT"));
  // The link was renamed and then removed, yet the file it led to keeps its bytes.
  EXPECT_EQ(fs.file("OLD/SLDATA.DAT"), text("data"));
  EXPECT_EQ(fs.listDirectory("NEW/"),
            (std::vector<std::string>{"ALIENS.DAT", "HARD.DAT", "SLUSER.DAT"}));
}

TEST_F(MemoryFileSystemTest, DirectoriesAreMadeListedAndRemoved) {
  EXPECT_TRUE(fs.makeDirectory("NEW/", "backup"));
  // A name already taken, by a directory or by a file, gives false and no error.
  EXPECT_FALSE(fs.makeDirectory("NEW/", "backup"));
  EXPECT_FALSE(fs.makeDirectory("NEW/", "SLUSER.DAT"));
  EXPECT_TRUE(fs.isDirectory("NEW/backup/"));
  // This move sets up the refusals below: it leaves backup as the only entry of NEW/ and makes it
  // non-empty.
  EXPECT_TRUE(fs.renameFile("NEW/", "SLUSER.DAT", "NEW/backup/", "SLUSER.DAT"));
  EXPECT_EQ(fs.listDirectory("NEW"), std::vector<std::string>{"backup"});
  EXPECT_EQ(fs.listDirectory("NEW/backup/"), std::vector<std::string>{"SLUSER.DAT"});
  EXPECT_EQ(codeOf([&] { fs.removeDirectory("NEW/", "backup"); }), 75);  // not empty
  EXPECT_EQ(codeOf([&] { fs.removeFile("NEW/", "backup"); }), 75);
  EXPECT_EQ(codeOf([&] { fs.renameFile("NEW/", "backup", "NEW/", "other"); }), 75);
  // Emptying backup again is what lets removeDirectory succeed; the second removal finds nothing
  // and returns false.
  EXPECT_TRUE(fs.renameFile("NEW/backup/", "SLUSER.DAT", "NEW/", "SLUSER.DAT"));
  EXPECT_TRUE(fs.removeDirectory("NEW/", "backup"));
  EXPECT_FALSE(fs.removeDirectory("NEW/", "backup"));
  EXPECT_FALSE(fs.removeFile("NEW/", "SLSHIP.DAT"));
  EXPECT_FALSE(fs.renameFile("NEW/", "SLSHIP.DAT", "NEW/", "X.DAT"));
  EXPECT_EQ(fs.file("NEW/SLUSER.DAT"), text("user"));
  // std::function<void()> drops the results, so calls of different return types fit in one list.
  // In the last one the source exists and only the target directory is missing, hence the check
  // afterwards that the source stayed.
  for (const auto& call : std::vector<std::function<void()>>{
           [&] { fs.listDirectory("MISSING/"); }, [&] { fs.makeDirectory("MISSING/", "A"); },
           [&] { fs.syncDirectory("MISSING/"); }, [&] { fs.directoryIdentity("MISSING/"); },
           [&] { fs.lookUp("MISSING/", "A"); }, [&] { fs.fileUse("MISSING/", "A"); },
           [&] { fs.renameFile("NEW/", "SLUSER.DAT", "MISSING/", "A"); }}) {
    EXPECT_EQ(codeOf(call), 76);
  }
  EXPECT_EQ(fs.file("NEW/SLUSER.DAT"), text("user"));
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
  // The order matters: backup must exist before the rename into it and be emptied before its
  // removal. The rename also takes SLUSER.DAT out of NEW/, so the open that follows has to create
  // it.
  const auto everyOperation = [](MemoryFileSystem& on) {
    // Held in a local, so the lock is released when the sequence ends and also when a failing call
    // throws out of it.
    const std::unique_ptr<DirectoryLock> lock = on.lockDirectory("NEW/");
    on.fileUse("NEW/", "SLUSER.DAT");
    on.lookUp("NEW/", "SLUSER.DAT");
    on.directoryIdentity("NEW/");
    on.listDirectory("NEW/");
    on.makeDirectory("NEW/", "backup");
    on.renameFile("NEW/", "SLUSER.DAT", "NEW/backup/", "SLUSER.DAT");
    on.syncDirectory("NEW/backup/");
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
    on.removeFile("NEW/backup/", "SLUSER.DAT");
    on.removeDirectory("NEW/", "backup");
  };
  // Counted once without a fault.
  std::set<Operation> seen;
  int calls = 0;
  {
    MemoryFileSystem counted;
    makeGame(counted);
    // Set only after makeGame, so the setup is not counted. Returning 0 lets the call go on.
    counted.setFaultRule([&](Operation op, const std::string&) {
      seen.insert(op);
      ++calls;
      return 0;
    });
    everyOperation(counted);
  }
  // Holds only while kOpenOutput is the last enumerator and the values run from 0 without gaps. An
  // operation added before it must also be used in everyOperation, or the sizes differ.
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(Operation::kOpenOutput) + 1)
      << "an operation asks no fault rule";
  for (int failing = 0; failing < calls; ++failing) {
    MemoryFileSystem failed;
    makeGame(failed);
    int call = 0;
    // The count is compared before it is raised: with failing at 2, calls 0 and 1 pass, the third
    // returns 61, and call ends at 3.
    failed.setFaultRule([&](Operation, const std::string&) { return call++ == failing ? 61 : 0; });
    EXPECT_EQ(codeOf([&] { everyOperation(failed); }), 61) << "call " << failing;
    // An equal count also shows that nothing asked the rule again after the failure, not even
    // while the handles and the lock were being destroyed.
    EXPECT_EQ(call, failing + 1) << "call " << failing;
    // The handles are owned by unique_ptr, so the exception closes whatever was open at the
    // failing call.
    EXPECT_EQ(failed.openFiles(), 0);
  }
}

}  // namespace
}  // namespace slconvert
