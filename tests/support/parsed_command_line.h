// The command line as the program gets it, for tests that give the
// arguments as a list.
#pragma once

#include <string>
#include <vector>

#include "control/command_line.h"

namespace slconvert::testing {

// Parses the arguments after the program's name, from writable copies as a
// program's own argv is, with the habits of a platform (by default this
// one's).
inline CommandLine parsed(const std::vector<std::string>& arguments,
                          const CommandHabits& habits = platformCommandHabits()) {
  std::vector<std::string> copies = {"slconvert"};
  copies.insert(copies.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return parseCommandLine(static_cast<int>(copies.size()), argv.data(), habits);
}

}  // namespace slconvert::testing
