// The directory dialog: asks for the 1.03 and the 2.05 directory, shows each
// answer back upper-cased and asks for a one-key confirmation. The
// directories themselves are the answers as typed: the file layer finds each
// name in the spelling it was typed in first.
#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "convert/run_state.h"

namespace slconvert {

enum class DialogResult { kProceed, kQuit };

// The character whose answer alone at the first question shows the hidden
// message: the section sign, code 167.
inline constexpr char32_t kHiddenMessageTrigger = 0xA7;

// Asks both questions on the console until the user confirms both (setting
// state.sourceDir and state.targetDir to the answers as typed, each non-empty
// one with state.separator appended, a drive alone first resolved by the
// file system to its current directory) or answers "Q" at the second (leaving
// state.targetDir as it was). A declined first confirmation asks the first
// question again; a declined second one only the second. failure, when not
// empty, is what the path error that started the dialog again could not use
// (failureLine): the first screen shows it on row 1, cut to 79 columns, the
// first time it is drawn. The directories are not checked here: a bad one
// fails when its first file is opened. Throws RunError 62 when the console
// has no more input.
DialogResult askDirectories(Console& console, RunState& state, std::string_view failure = {});

}  // namespace slconvert
