// What the machine's own file system tells of files beyond their bytes and
// the files it opens for output: the length of an open file and setting it,
// whether another program holds a file open (by a write lease), and the
// output file of the report, over real files, pipes, terminals and devices.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "files/posix_file_system.h"
#include "real_files.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::codeOf;
using testing::exists;
using testing::failureOf;
using testing::HeldByAnotherProcess;
using testing::identityAt;
using testing::isSkip;
using testing::listDirectory;
using testing::makeDirectory;
using testing::readFile;
using testing::runInChild;
using testing::text;
using testing::writeFile;

class PosixOpenFilesTest : public ::testing::Test {
 protected:
  // An output check that lets every place be, noting the last one.
  OutputCheck noting() {
    return [this](const OutputPlace& place) { checked = place; };
  }

  testing::TempDir dir;
  const std::string& base = dir.prefix();
  PosixFileSystem fs;
  std::optional<OutputPlace> checked;
};

TEST_F(PosixOpenFilesTest, TellsAndSetsTheLengthOfAnOpenFile) {
  writeFile(base + "SLUSER.DAT", text("0123456789"));
  const std::unique_ptr<OpenFile> file = fs.open(base, "sluser.dat", OpenMode::kExistingOnly);
  EXPECT_EQ(file->size(), 10u);
  file->setSize(4);  // cut off
  EXPECT_EQ(file->size(), 4u);
  EXPECT_EQ(readFile(base + "SLUSER.DAT"), text("0123"));
  file->setSize(8);  // extended with zero bytes
  EXPECT_EQ(readFile(base + "SLUSER.DAT"), (Block{'0', '1', '2', '3', 0, 0, 0, 0}));
  file->writeAt(10, text("x"));
  EXPECT_EQ(file->size(), 11u);
  // Without write access the length stays.
  const std::unique_ptr<OpenFile> reading = fs.openForReading(base, "SLUSER.DAT");
  EXPECT_EQ(reading->size(), 11u);
  const RunError refused = failureOf([&] { reading->setSize(0); });
  EXPECT_EQ(refused.code(), 75);
  EXPECT_EQ(refused.reason(), "opened without write access");
  EXPECT_EQ(file->size(), 11u);
}

TEST_F(PosixOpenFilesTest, AnExtensionBeyondTheFileSizeLimitIs61) {
  const std::string report = runInChild([&]() -> std::string {
    // Past the limit the kernel sends SIGXFSZ, which the converter ignores,
    // and fails the call with EFBIG.
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{1000, 1000};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return "SKIP: cannot lower the file size limit";
    PosixFileSystem childFs;
    const std::unique_ptr<OpenFile> file =
        childFs.open(base, "ALIENS.DAT", OpenMode::kCreateMissing);
    std::string result = "within " + std::to_string(codeOf([&] { file->setSize(1000); }));
    result += ", beyond " + std::to_string(codeOf([&] { file->setSize(1001); }));
    return result + ", length " + std::to_string(file->size());
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "within 0, beyond 61, length 1000");
}

TEST_F(PosixOpenFilesTest, AFileHeldOpenElsewhereIsInUse) {
  writeFile(base + "SLUSER.DAT", text("user"));
  EXPECT_EQ(fs.fileUse(base, "sluser.dat"), FileUse::kFree);
  EXPECT_EQ(fs.fileUse(base, "SLSHIP.DAT"), FileUse::kFree);  // missing
  ASSERT_EQ(::symlink("nowhere.dat", (base + "SLPLAN.DAT").c_str()), 0);
  EXPECT_EQ(fs.fileUse(base, "SLPLAN.DAT"), FileUse::kFree);  // a link to a missing file
  // Open in another process, plainly or with a lease of its own: the check
  // neither waits nor takes the lease away.
  for (const auto hold : {HeldByAnotherProcess::Hold::kOpen, HeldByAnotherProcess::Hold::kReadLease,
                          HeldByAnotherProcess::Hold::kWriteLease}) {
    const HeldByAnotherProcess holder(base + "SLUSER.DAT", hold);
    ASSERT_TRUE(holder.holding()) << static_cast<int>(hold);
    EXPECT_EQ(fs.fileUse(base, "SLUSER.DAT"), FileUse::kInUse) << static_cast<int>(hold);
  }
  EXPECT_EQ(fs.fileUse(base, "SLUSER.DAT"), FileUse::kFree);
  // This program's own open counts too.
  {
    const std::unique_ptr<OpenFile> own = fs.openForReading(base, "SLUSER.DAT");
    EXPECT_EQ(fs.fileUse(base, "SLUSER.DAT"), FileUse::kInUse);
  }
  EXPECT_EQ(fs.fileUse(base, "SLUSER.DAT"), FileUse::kFree);
  EXPECT_EQ(readFile(base + "SLUSER.DAT"), text("user"));
  EXPECT_EQ(codeOf([&] { fs.fileUse(base + "missing/", "SLUSER.DAT"); }), 76);
}

TEST_F(PosixOpenFilesTest, WhereNoLeaseCanBeHadItCannotTell) {
  // procfs grants no lease; nor are leases given on a device.
  EXPECT_EQ(fs.fileUse("/proc/self/", "status"), FileUse::kCannotTell);
  EXPECT_EQ(fs.fileUse("/dev/", "null"), FileUse::kCannotTell);
  // The user nobody: a file of root's (no lease without CAP_LEASE), one it
  // may not read, and one of its own, which it can check.
  ASSERT_EQ(::chmod(base.c_str(), 0777), 0);
  writeFile(base + "ROOTS.DAT", text("r"));
  writeFile(base + "PRIVATE.DAT", text("p"));
  ASSERT_EQ(::chmod((base + "PRIVATE.DAT").c_str(), 0600), 0);
  const std::string report = runInChild([&]() -> std::string {
    if (std::string failure = testing::dropPrivileges(); !failure.empty()) return failure;
    PosixFileSystem childFs;
    writeFile(base + "OWN.DAT", text("o"));
    std::string result;
    for (const char* name : {"ROOTS.DAT", "PRIVATE.DAT", "OWN.DAT"}) {
      const FileUse use = childFs.fileUse(base, name);
      result += std::string(result.empty() ? "" : ", ") + name + " " +
                (use == FileUse::kFree    ? "free"
                 : use == FileUse::kInUse ? "in use"
                                          : "cannot tell");
    }
    return result;
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "ROOTS.DAT cannot tell, PRIVATE.DAT cannot tell, OWN.DAT free");
}

TEST_F(PosixOpenFilesTest, AnOutputFileIsCheckedFirstAndEmptiedOnlyWhenAsked) {
  makeDirectory(base + "game");
  const std::string game = base + "game/";
  // A missing file: the check sees its directory and the name as given.
  {
    const std::unique_ptr<OutputFile> report =
        fs.openOutput(base + "GAME/", "REPORT.TSV", noting());
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->directory, identityAt(game));
    EXPECT_EQ(checked->name, "REPORT.TSV");
    report->write(text("first "));
    report->write(text("lines"));
    report->flush();
    EXPECT_EQ(report->identity(), identityAt(game + "REPORT.TSV"));
  }
  EXPECT_EQ(readFile(game + "REPORT.TSV"), text("first lines"));
  // An existing file, spelled otherwise: found, not emptied by the open; a
  // write goes to its start.
  checked.reset();
  {
    const std::unique_ptr<OutputFile> report = fs.openOutput(game, "report.tsv", noting());
    EXPECT_EQ(checked->name, "REPORT.TSV");
    EXPECT_EQ(readFile(game + "REPORT.TSV"), text("first lines"));
    report->write(text("FIRST"));
    EXPECT_EQ(readFile(game + "REPORT.TSV"), text("FIRST lines"));
    report->empty();
    report->write(text("new"));
  }
  EXPECT_EQ(readFile(game + "REPORT.TSV"), text("new"));
  // A check that refuses leaves everything as it was: nothing created, nothing
  // emptied.
  const auto refuse = [](const OutputPlace& place) {
    throw RunError(75, place.name, "is a file of the 2.05 game");
  };
  EXPECT_EQ(codeOf([&] { fs.openOutput(game, "SLUSER.DAT", refuse); }), 75);
  EXPECT_EQ(codeOf([&] { fs.openOutput(game, "REPORT.TSV", refuse); }), 75);
  EXPECT_EQ(listDirectory(game), std::vector<std::string>{"REPORT.TSV"});
  EXPECT_EQ(readFile(game + "REPORT.TSV"), text("new"));
}

TEST_F(PosixOpenFilesTest, ThroughALinkToAMissingFileTheCheckSeesTheTarget) {
  makeDirectory(base + "old");
  makeDirectory(base + "new");
  ASSERT_EQ(::symlink("../old/SHIPFILE.DAT", (base + "new/REPORT.TSV").c_str()), 0);
  const auto refuse = [](const OutputPlace& place) { throw RunError(75, place.name, "refused"); };
  const RunError refused = failureOf([&] { fs.openOutput(base + "new/", "REPORT.TSV", refuse); });
  EXPECT_EQ(refused.subject(), "SHIPFILE.DAT");
  EXPECT_FALSE(exists(base + "old/SHIPFILE.DAT"));
  // Let be, the file is made where the link leads.
  fs.openOutput(base + "new/", "REPORT.TSV", noting())->write(text("r"));
  EXPECT_EQ(checked->directory, identityAt(base + "old/"));
  EXPECT_EQ(checked->name, "SHIPFILE.DAT");
  EXPECT_EQ(readFile(base + "old/SHIPFILE.DAT"), text("r"));
}

TEST_F(PosixOpenFilesTest, PipesTerminalsAndDevicesAreOutputToo) {
  // A FIFO that a program reads.
  ASSERT_EQ(::mkfifo((base + "FIFO").c_str(), 0600), 0);
  const int reader = ::open((base + "FIFO").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fs.openOutput(base, "FIFO", noting())->write(text("to the pipe"));
  char got[32] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 11);
  EXPECT_EQ(std::string(got), "to the pipe");
  ::close(reader);
  // A terminal: the far side of a pseudo-terminal reads what is written.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string terminal = ::ptsname(master);
  {
    const std::unique_ptr<OutputFile> output =
        fs.openOutput("/dev/pts/", terminal.substr(9), noting());
    output->write(text("on the terminal"));
    output->empty();  // nothing to empty
    output->flush();
  }
  char seen[64] = {};
  EXPECT_EQ(::read(master, seen, sizeof seen), 15);
  EXPECT_EQ(std::string(seen), "on the terminal");
  ::close(master);
  // The null device takes everything, the full one nothing.
  EXPECT_EQ(fs.openOutput("/dev/", "null", noting())->identity(), identityAt("/dev/null"));
  const std::unique_ptr<OutputFile> full = fs.openOutput("/dev/", "full", noting());
  EXPECT_EQ(codeOf([&] { full->write(text("report")); }), 61);
}

TEST_F(PosixOpenFilesTest, WhatCannotTakeATextFailsAtTheOpenWithoutWaiting) {
  ASSERT_EQ(::mkfifo((base + "FIFO").c_str(), 0600), 0);
  makeDirectory(base + "dir");
  // In a child, so that an open that waited would end it with a report of
  // its own instead of holding the test.
  const std::string report = runInChild([&]() -> std::string {
    ::alarm(10);
    PosixFileSystem childFs;
    std::string result;
    const RunError unread = failureOf([&] { childFs.openOutput(base, "FIFO", [](auto&) {}); });
    result += "fifo " + std::to_string(unread.code()) + " " + unread.reason();
    result += ", directory " +
              std::to_string(codeOf([&] { childFs.openOutput(base, "DIR", [](auto&) {}); }));
    result += ", missing directory " +
              std::to_string(codeOf([&] { childFs.openOutput(base + "x/", "R", [](auto&) {}); }));
    result +=
        ", name " + std::to_string(codeOf([&] { childFs.openOutput(base, "a/b", [](auto&) {}); }));
    return result;
  });
  EXPECT_EQ(report,
            "fifo 75 no program reads this pipe, directory 75, missing directory 76, name 64");
}

TEST_F(PosixOpenFilesTest, AFullDiskAndRefusedAccessHaveTheirCodes) {
  const std::string small = base + "small/";
  makeDirectory(small);
  const std::string report = runInChild([&]() -> std::string {
    if (std::string failure = testing::mountPrivateTmpfs(small, "size=64k"); !failure.empty()) {
      return failure;
    }
    PosixFileSystem childFs;
    const std::unique_ptr<OutputFile> output =
        childFs.openOutput(small, "REPORT.TSV", [](auto&) {});
    const Block line(4096, 'x');
    int code = 0;
    for (int i = 0; code == 0 && i < 100; ++i) code = codeOf([&] { output->write(line); });
    return "full " + std::to_string(code);
  });
  if (isSkip(report)) GTEST_SKIP() << report;
  EXPECT_EQ(report, "full 61");

  ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
  writeFile(base + "ROOTS.TSV", text("r"));
  const std::string refused = runInChild([&]() -> std::string {
    if (std::string failure = testing::dropPrivileges(); !failure.empty()) return failure;
    PosixFileSystem childFs;
    return "existing " +
           std::to_string(codeOf([&] { childFs.openOutput(base, "ROOTS.TSV", [](auto&) {}); })) +
           ", new " +
           std::to_string(codeOf([&] { childFs.openOutput(base, "NEW.TSV", [](auto&) {}); }));
  });
  if (isSkip(refused)) GTEST_SKIP() << refused;
  EXPECT_EQ(refused, "existing 75, new 75");
  EXPECT_EQ(readFile(base + "ROOTS.TSV"), text("r"));
}

}  // namespace
}  // namespace slconvert
