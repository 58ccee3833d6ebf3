// The command line's habits on Linux: those of a GNU program.
#include "control/command_habits.h"

namespace slconvert {

CommandHabits platformCommandHabits() {
  return kPosixCommandHabits;
}

}  // namespace slconvert
