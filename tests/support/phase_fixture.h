// Fixtures for the conversion phases: a run state over a file system in
// memory, with the 1.03 game in "OLD/", the 2.05 game in "NEW/", the dialog's
// progress screen on a virtual console and a fixed today.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "control/progress_screen.h"
#include "convert/run_state.h"
#include "support/memory_file_system.h"
#include "support/virtual_console.h"

namespace slconvert::testing {

// A run of its own over a file system in memory, with the 1.03 game in "OLD/"
// (its "SLDATA.DAT" empty until a test stores records in it), the 2.05 game
// in targetDir, a fixed today, and the phases' progress drawn on the virtual
// console as the dialog draws it. Record buffers are never
// cleared, so a test that needs a run that starts from zero per case makes
// one of these per case.
struct FreshRun {
  static constexpr DayNumber kToday = 14235;  // system date 22 December 2026

  explicit FreshRun(const std::string& targetDir = "NEW/");
  FreshRun(const FreshRun&) = delete;
  FreshRun& operator=(const FreshRun&) = delete;

  // Opens slots 1 to 12 as the driver does before the first phase, holding
  // the 2.05 directory's lock in lock (given up first by a pass before).
  void openFiles();
  // Counts the dots printed since the run was made.
  int dotsPrinted() const;
  // Stores bytes as record n of a file with the given record length (after
  // what the run's file set collected),
  // extending the file with zero bytes as needed.
  void putRecord(const std::string& path, int recordLength, std::int32_t n,
                 const std::vector<std::uint8_t>& bytes);
  // Record n of a file as it stands (shorter or empty where the file ends).
  std::vector<std::uint8_t> recordOf(const std::string& path, int recordLength,
                                     std::int32_t n) const;

  MemoryFileSystem fs;
  VirtualConsole console;
  ProgressScreen screen{console};
  RunState state{fs};
  std::unique_ptr<DirectoryLock> lock;

 private:
  // The run's file set, which stores what it collected and forgets what it
  // read before a record is put or looked at (FileSet::storeAll), so that
  // the files in memory are what the run's slots read and write.
  FileSet* files_ = &state.files;
};

// The phase tests' fixture: one fresh run with the 2.05 game in "NEW/", and
// record-wise access to its files.
class PhaseFixture : public ::testing::Test, public FreshRun {};

// A fault rule that fails the n-th read of the file at path, counted from
// when the rule is set, with the given RunError code; every other operation
// passes.
MemoryFileSystem::FaultRule failNthRead(const std::string& path, int n,
                                        int code = errorcode::kFileFailure);

}  // namespace slconvert::testing
