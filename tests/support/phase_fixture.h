// A fixture for the conversion phases: a run state over a file system in
// memory, with the 1.03 game in "OLD/", the 2.05 game in "NEW/", a virtual
// console and a fixed today.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/virtual_console.h"
#include "convert/run_state.h"
#include "support/memory_file_system.h"

namespace slconvert::testing {

class PhaseFixture : public ::testing::Test {
 protected:
  static constexpr DayNumber kToday = 14235;  // system date 22 December 2026

  PhaseFixture();

  // Opens slots 1 to 12 as the driver does before the first phase.
  void openFiles();

  // Stores bytes as record n of a file with the given record length,
  // extending the file with zero bytes as needed.
  void putRecord(const std::string& path, int recordLength, std::int32_t n,
                 const std::vector<std::uint8_t>& bytes);
  // Record n of a file as it stands (shorter or empty where the file ends).
  std::vector<std::uint8_t> recordOf(const std::string& path, int recordLength,
                                     std::int32_t n) const;
  // Counts the dots printed since the fixture was made.
  int dotsPrinted() const;

  MemoryFileSystem fs;
  VirtualConsole console;
  RunState state{console, fs};
};

}  // namespace slconvert::testing
