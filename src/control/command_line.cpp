#include "control/command_line.h"

#include <getopt.h>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "version.h"

namespace slconvert {

std::string separatorEnded(const std::string& directory, char separator) {
  if (directory.empty() || directory.back() == separator) return directory;
  return directory + separator;
}

namespace {

// The short options. The leading '-' hands each directory over in its place
// (as the option 1) instead of leaving the order to POSIXLY_CORRECT, so that
// options after the directories are read with or without it; the ':' after it
// makes a missing argument tell itself apart from an unknown option.
constexpr char kShortOptions[] = "-:nr:qhV";

// getopt_long's code of a directory met among the options.
constexpr int kDirectory = 1;
// The codes of the options that have no short form.
constexpr int kRestore = 256;
constexpr int kList = 257;
constexpr int kPrune = 258;

const std::array<option, 9> kLongOptions = {{
    {"dry-run", no_argument, nullptr, 'n'},
    {"report", required_argument, nullptr, 'r'},
    {"quiet", no_argument, nullptr, 'q'},
    {"restore", optional_argument, nullptr, kRestore},
    {"list", no_argument, nullptr, kList},
    {"prune", required_argument, nullptr, kPrune},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
}};

CommandLine misuse(std::string problem) {
  CommandLine line;
  line.action = CommandLine::Action::kMisuse;
  line.problem = std::move(problem);
  return line;
}

// The argument that held the option, without any "=value".
std::string optionWritten(std::string_view argument) {
  return std::string(argument.substr(0, argument.find('=')));
}

// An option given a value it does not take, or not given the one it needs:
// the argument tells which, whatever getopt_long reports of the two. A short
// option is named by its letter, which may stand in a group ("-nr").
CommandLine misusedArgument(std::string_view argument, int letter) {
  const bool isLong = argument.substr(0, 2) == "--";
  const std::string name =
      isLong ? optionWritten(argument) : std::string("-") + static_cast<char>(letter);
  const bool valued = isLong && argument.find('=') != std::string_view::npos;
  return misuse("option '" + name + "' " + (valued ? "takes no argument" : "needs an argument"));
}

// The long options that the written one (without "--") starts, when it is
// none of them in full.
std::vector<std::string> longOptionsStartedBy(std::string_view written) {
  std::vector<std::string> names;
  for (const option& o : kLongOptions) {
    if (o.name == nullptr) break;
    const std::string_view name(o.name);
    if (name == written) return {};
    if (name.substr(0, written.size()) == written) names.emplace_back(name);
  }
  return names;
}

// The misuse of a long option that getopt_long does not know: one it cannot
// tell from the start given, or none at all.
CommandLine unknownLongOption(const std::string& written) {
  const std::vector<std::string> meant = longOptionsStartedBy(written.substr(2));
  if (meant.size() < 2) return misuse("unknown option '" + written + "'");
  std::string names;
  for (const std::string& name : meant) {
    names += names.empty() ? "'--" : ", '--";
    names += name;
    names += "'";
  }
  return misuse("option '" + written + "' is ambiguous: " + names);
}

// The option given of those that work on the backups of one directory.
enum class BackupAction { kNone, kRestore, kList, kPrune };

constexpr std::string_view optionOf(BackupAction action) {
  switch (action) {
    case BackupAction::kRestore:
      return "--restore";
    case BackupAction::kList:
      return "--list";
    case BackupAction::kPrune:
      return "--prune";
    case BackupAction::kNone:
      break;
  }
  return "";
}

// The two directories of a conversion, or the one of the backup actions,
// taken into line; or the misuse they make.
CommandLine withDirectories(CommandLine line, const std::vector<std::string>& directories,
                            BackupAction backups) {
  if (backups != BackupAction::kNone) {
    const std::string option(optionOf(backups));
    if (backups == BackupAction::kList && line.dryRun) {
      return misuse("option '--list' does not go with '--dry-run'");
    }
    if (line.report) return misuse("option '" + option + "' does not go with '--report'");
    if (directories.empty()) return misuse("NEW_DIR missing");
    if (directories.size() > 1) return misuse(option + " takes one directory, NEW_DIR");
    if (directories[0].empty()) return misuse("NEW_DIR is empty (the current directory is '.')");
    line.action = backups == BackupAction::kRestore ? CommandLine::Action::kRestore
                  : backups == BackupAction::kList  ? CommandLine::Action::kList
                                                    : CommandLine::Action::kPrune;
    line.newDir = directories[0];
    return line;
  }
  if (directories.size() < 2) {
    return misuse(directories.empty() ? "no directories given" : "NEW_DIR missing");
  }
  if (directories.size() > 2) return misuse("more than two directories given");
  // An empty directory is almost always a variable that was not set; the
  // current directory is ".".
  if (directories[0].empty()) return misuse("OLD_DIR is empty (the current directory is '.')");
  if (directories[1].empty()) return misuse("NEW_DIR is empty (the current directory is '.')");
  line.oldDir = directories[0];
  line.newDir = directories[1];
  return line;
}

// The number of --prune: a whole number, 0 or more.
std::optional<unsigned long long> countOf(std::string_view text) {
  if (text.empty() || text.size() > 18) return std::nullopt;
  unsigned long long n = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned long long>(c - '0');
  }
  return n;
}

bool isShortOption(int c) {
  return c != 0 && c != ':' && c != '-' &&
         std::string_view(kShortOptions).find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

CommandLine parseCommandLine(int argc, char* argv[], const CommandHabits& habits) {
  if (argc <= 1) return {};
  // 0 sets getopt_long back to the first argument and starts it afresh;
  // its own messages are left out in favour of ours.
  optind = 0;
  opterr = 0;
  CommandLine line;
  line.action = CommandLine::Action::kConvert;
  std::vector<std::string> directories;
  BackupAction backups = BackupAction::kNone;
  std::string backupValue;  // the value the action was given, as given
  // A second action of the backups, or the same one twice with another
  // value, is no command at all.
  const auto takeBackupAction = [&](BackupAction action) -> std::optional<CommandLine> {
    const std::string value = optarg != nullptr ? optarg : "";
    if (backups != BackupAction::kNone && backups != action) {
      return misuse("option '" + std::string(optionOf(backups)) + "' does not go with '" +
                    std::string(optionOf(action)) + "'");
    }
    if (backups == action && value != backupValue) {
      return misuse("option '" + std::string(optionOf(action)) +
                    "' given twice, with different values");
    }
    backups = action;
    backupValue = value;
    return std::nullopt;
  };
  for (;;) {
    const int c = getopt_long(argc, argv, kShortOptions, kLongOptions.data(), nullptr);
    if (c == -1) break;
    switch (c) {
      case kDirectory:
        // The platform's help argument asks for the help as -h does; after
        // "--" it is a directory.
        if (!habits.helpArgument.empty() && optarg == habits.helpArgument) {
          line.action = CommandLine::Action::kHelp;
          return line;
        }
        directories.emplace_back(optarg);
        break;
      case 'n':
        line.dryRun = true;
        break;
      case 'q':
        line.quiet = true;
        break;
      case kRestore:
        if (auto misused = takeBackupAction(BackupAction::kRestore)) return *misused;
        if (optarg != nullptr) {
          if (*optarg == '\0') return misuse("option '--restore=' needs a backup's NAME");
          line.restoreTo = optarg;
        }
        break;
      case kList:
        if (auto misused = takeBackupAction(BackupAction::kList)) return *misused;
        break;
      case kPrune: {
        if (auto misused = takeBackupAction(BackupAction::kPrune)) return *misused;
        const std::optional<unsigned long long> keep = countOf(optarg != nullptr ? optarg : "");
        if (!keep) return misuse("option '--prune' needs a number, N (0 or more)");
        line.keep = *keep;
        break;
      }
      case 'r':
        if (optarg == nullptr || *optarg == '\0') return misuse("the report needs a FILE");
        line.report = optarg;
        break;
      case 'h':
        line.action = CommandLine::Action::kHelp;
        return line;
      case 'V':
        line.action = CommandLine::Action::kVersion;
        return line;
      case ':':
        return misusedArgument(argv[optind - 1], optopt);
      default:
        // A known option met here was given a value it does not take; an
        // unknown short option names its letter in optopt, a long one not.
        if (isShortOption(optopt) || optopt == kRestore || optopt == kList || optopt == kPrune) {
          return misusedArgument(argv[optind - 1], optopt);
        }
        if (optopt != 0) {
          return misuse(std::string("unknown option '-") + static_cast<char>(optopt) + "'");
        }
        return unknownLongOption(optionWritten(argv[optind - 1]));
    }
  }
  // What follows "--" is directories, whatever it looks like.
  for (int i = optind; i < argc; ++i) directories.emplace_back(argv[i]);
  return withDirectories(std::move(line), directories, backups);
}

std::string usageText() {
  const std::string name(kProgramName);
  return "Usage: " + name + " [OPTIONS] OLD_DIR NEW_DIR\n" + "   or: " + name +
         " [-n] [-q] --restore[=NAME] NEW_DIR\n" + "   or: " + name + " --list NEW_DIR\n" +
         "   or: " + name + " [-n] [-q] --prune=N NEW_DIR\n" + "Try '" + name +
         " --help' for more information.\n";
}

std::string helpText(const CommandHabits& habits) {
  const std::string name(kProgramName);
  return "Usage: " + name + " [OPTIONS] OLD_DIR NEW_DIR\n" + "   or: " + name +
         " [-n] [-q] --restore[=NAME] NEW_DIR\n" + "   or: " + name + " --list NEW_DIR\n" +
         "   or: " + name + " [-n] [-q] --prune=N NEW_DIR\n" + "   or: " + name + "\n" +
         "Moves a game from version 1.03 in OLD_DIR to version 2.05 in NEW_DIR, with no\n"
         "question asked. Without arguments, asks for both directories in a dialog.\n"
         "Before it changes NEW_DIR, a conversion keeps what it replaces in a backup\n"
         "folder there; --restore puts NEW_DIR back as the newest backup holds it.\n"
         "\n"
         "  -n, --dry-run        convert in memory: touch neither directory,\n"
         "                       print the report; with --restore or --prune, say\n"
         "                       what they would do and change nothing\n"
         "  -r, --report=FILE    write the report of repaired values to FILE\n"
         "                       ('-': standard output)\n"
         "  -q, --quiet          no progress output; errors only\n"
         "      --restore[=NAME] put NEW_DIR back as it was before the last conversion\n"
         "                       into it (or before that of backup NAME, undoing the\n"
         "                       newer ones), and remove the backups put back\n"
         "      --list           list the backups in NEW_DIR on standard output\n"
         "      --prune=N        remove the finished backups older than the newest N\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the name and version and exit\n"
         "\n"
         "Progress and a summary go to standard error, as does the reason of any failure.\n"
         "Exit status: 0 when converted or restored, 2 when the command line is\n"
         "misused, otherwise the code of the failure (see " +
         std::string(habits.reference) + ").\n";
}

std::string versionText() {
  return std::string(kProgramName) + " " + std::string(kProgramVersion) + "\n" + "Copyright (C) " +
         std::string(kCopyrightYear) + " " + std::string(kAuthors) + "\n" +
         "License MIT: <https://opensource.org/licenses/MIT>.\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

}  // namespace slconvert
