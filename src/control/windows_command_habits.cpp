// The command line's habits on Windows: "/?" for the help, and the README.txt
// of the .zip for the rest.
#include "control/command_habits.h"

namespace slconvert {

CommandHabits platformCommandHabits() {
  return kWindowsCommandHabits;
}

}  // namespace slconvert
