// The command line: without arguments the dialog; with options and the two
// directories a conversion without questions, waits or screens; with one
// directory and --restore, --list or --prune the backups in it undone,
// listed or pruned.
//
//   slconvert [OPTIONS] OLD_DIR NEW_DIR
//   slconvert [-n] [-q] --restore[=NAME] NEW_DIR
//   slconvert --list NEW_DIR
//   slconvert [-n] [-q] --prune=N NEW_DIR
//     -n, --dry-run        convert in memory: touch neither directory; with
//                          --restore or --prune, say what they would do
//     -r, --report=FILE    the report of repaired values to FILE ('-': stdout)
//     -q, --quiet          no progress output; errors only
//         --restore[=NAME] put NEW_DIR back as its newest backup holds it, or
//                          as it was before the conversion of backup NAME
//         --list           the backups in NEW_DIR, a table on standard output
//         --prune=N        remove the finished backups older than the newest N
//     -h, --help           usage on standard output
//     -V, --version        name and version
//
// Options follow the GNU conventions (getopt_long): they may come before,
// between or after the directories (also with POSIXLY_CORRECT set), long ones
// may be shortened while they stay unambiguous, and "--" ends them. A
// directory may not be empty: "." is the current directory. Beside them, the
// platform's own habits (command_habits.h): "/?" for the help on Windows.
#pragma once

#include <optional>
#include <string>

#include "control/command_habits.h"

namespace slconvert {

// What the command line asks for.
struct CommandLine {
  enum class Action {
    kDialog,   // no arguments at all
    kConvert,  // both directories, perhaps with options
    kRestore,  // --restore and one directory (newDir), perhaps with a NAME, -n, -q
    kList,     // --list and one directory
    kPrune,    // --prune=N and one directory, perhaps with -n, -q
    kHelp,     // -h, --help or the platform's help argument, met before any misuse
    kVersion,  // -V or --version, met before any misuse
    kMisuse,   // an unknown or misused option, not two directories, or an empty one
  };

  Action action = Action::kDialog;
  bool dryRun = false;
  bool quiet = false;
  std::optional<std::string> report;  // --report's FILE, "-" for standard output
  std::string oldDir;                 // the 1.03 directory as given
  std::string newDir;                 // the 2.05 directory as given (also to restore)
  std::string problem;                // for kMisuse: what is wrong, in a few words
  // kRestore: the backup (its folder's name) to go back to, undoing every
  // newer one first; none for the newest.
  std::optional<std::string> restoreTo;
  // kPrune: how many of the newest finished backups are kept.
  unsigned long long keep = 0;
};

// The directory prefix of a directory as given: the current directory for an
// empty one, otherwise the directory with separator (the file system's)
// appended unless it ends in one.
std::string separatorEnded(const std::string& directory, char separator);

// The exit status of a command line that is misused.
inline constexpr int kMisuseStatus = 2;

// Reads the arguments (argv[0] is the program), in their order, with the
// habits of a platform; argv is not reordered. getopt_long's state is set
// back first, so that the arguments may be read more than once.
CommandLine parseCommandLine(int argc, char* argv[],
                             const CommandHabits& habits = platformCommandHabits());

// The lines that follow a misuse on standard error: the synopses and where
// to learn more. Ends with a line end.
std::string usageText();

// The help: synopsis, what the program does, every option, the exit status,
// and where the habits say the full account is. Ends with a line end.
std::string helpText(const CommandHabits& habits = platformCommandHabits());

// The name and the version, the copyright, the licence and the warranty
// disclaimer, one line each, as GNU programs print them.
std::string versionText();

}  // namespace slconvert
