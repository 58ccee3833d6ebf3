// What the command line does as the programs of its platform do, beside the
// GNU conventions it follows everywhere: on Windows "/?" asks for the help,
// and the help sends the reader to the README.txt that the .zip holds beside
// the program; on Linux "/?" is a directory like any other, and the help
// names the manual page. Each platform's habits are those of its own file
// (posix_command_habits.cpp, windows_command_habits.cpp), which the build
// chooses.
#pragma once

#include <string_view>

namespace slconvert {

struct CommandHabits {
  // An argument that asks for the help as -h does; empty for none.
  std::string_view helpArgument;
  // Where the help sends the reader for the full account of the program.
  std::string_view reference;
};

inline constexpr CommandHabits kPosixCommandHabits{"", "slconvert(1)"};
inline constexpr CommandHabits kWindowsCommandHabits{"/?", "README.txt"};

// The habits of the platform the program is built for.
CommandHabits platformCommandHabits();

}  // namespace slconvert
