#include "control/restore_command.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "base/escaped_bytes.h"
#include "base/run_error.h"
#include "base/stop_request.h"
#include "control/command_conversion.h"
#include "control/error_trap.h"
#include "control/summary.h"
#include "files/backup_folder.h"
#include "game/backup_guard.h"
#include "version.h"

namespace slconvert {

namespace {

// What a file's line says once the directory is back.
std::string restoredAs(const BackupEntry& entry) {
  switch (entry.kind) {
    case BackupEntry::Kind::kKept:
      return "put back (" + std::to_string(entry.size) + " bytes)";
    case BackupEntry::Kind::kMoved:
      return "moved back (" + std::to_string(entry.size) + " bytes)";
    case BackupEntry::Kind::kCreated:
      return "removed (the conversion created it)";
    case BackupEntry::Kind::kLinked:
      return "emptied (the conversion created it through a link)";
  }
  return {};
}

// Finishes restores stopped while their backups were being removed; gives
// the lines that say so, none when there were none.
std::string finishStoppedRemovals(FileSystem& fileSystem, const std::string& directory,
                                  const std::vector<FoundBackup>& found) {
  std::string lines;
  for (const FoundBackup& each : found) {
    const bool restored = each.condition == FoundBackup::Condition::kComplete && !each.standing();
    const bool emptied = each.condition == FoundBackup::Condition::kIncomplete && each.empty;
    if (!restored && !emptied) continue;
    BackupFolder folder(fileSystem, directory, each.folder);
    folder.remove();
    const std::string path = diagnosticText(folder.path());
    lines += restored ? "Finished a restore that was stopped: removed " + path + ".\n"
                      : "Removed the empty backup folder " + path +
                            ", left by a restore or a conversion that was stopped.\n";
  }
  return lines;
}

// Whether the backup folder is still there after a failure while it was
// being removed; a failure to tell counts as there.
bool folderRemains(FileSystem& fileSystem, const std::string& directory,
                   const std::string& folder) noexcept {
  try {
    return fileSystem.lookUp(directory, folder).kind != EntryKind::kMissing;
  } catch (...) {
    return true;
  }
}

}  // namespace

std::string restoreCommand(const std::string& newDir) {
  const auto plainByte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_./+,:@%").find(c) != std::string_view::npos;
  };
  const auto controlByte = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
  };
  std::string quoted;
  if (!newDir.empty() && std::all_of(newDir.begin(), newDir.end(), plainByte)) {
    quoted = newDir;
  } else if (std::any_of(newDir.begin(), newDir.end(), controlByte)) {
    // A shell's $'...' reads the escapes back, and no control byte reaches
    // the terminal.
    constexpr EscapePolicy kShellEscapes{true, false, true};
    quoted = "$'";
    for (const char c : newDir) {
      if (c == '\'') {
        quoted.append("\\'");
      } else {
        appendEscaped(quoted, static_cast<unsigned char>(c), kShellEscapes);
      }
    }
    quoted.push_back('\'');
  } else {
    // In single quotes a shell takes every byte as it is, but a single quote
    // itself, which closes them, is written '\''.
    quoted.push_back('\'');
    for (const char c : newDir) {
      if (c == '\'') {
        quoted.append("'\\''");
      } else {
        quoted.push_back(c);
      }
    }
    quoted.push_back('\'');
  }
  // A directory that starts with '-' would be read as an option.
  const std::string_view ending = newDir.rfind('-', 0) == 0 ? "-- " : "";
  return std::string(kProgramName) + " --restore " + std::string(ending) + quoted;
}

std::string unfinishedRestoreLine(const std::string& newDir,
                                  const std::vector<std::string>& names) {
  std::string listed;
  for (const std::string& name : names) listed += (listed.empty() ? "" : ", ") + name;
  return std::string(kProgramName) + ": " + diagnosticText(newDir) +
         ": not yet restored: " + listed + "; to finish, run: " + restoreCommand(newDir);
}

int restoreFromCommandLine(const CommandLine& line, FileSystem& fileSystem,
                           const CommandOutput& output) {
  const std::string directory = separatorEnded(line.newDir, fileSystem.directorySeparator());
  std::vector<FoundBackup> found;
  const FoundBackup* newest = nullptr;
  // How far the restore came: a failure while the files are put back leaves
  // some of them as the conversion had them.
  enum class Stage { kLooking, kPuttingBack, kRemoving } stage = Stage::kLooking;
  std::size_t done = 0;
  std::string said;
  try {
    const std::unique_ptr<DirectoryLock> lock = fileSystem.lockDirectory(directory);
    found = findBackups(fileSystem, directory);
    said = finishStoppedRemovals(fileSystem, directory, found);
    if (said.empty()) {
      for (const FoundBackup& each : found) {
        checkBackupFiles(each, directory, fileSystem.directorySeparator());
      }
      newest = newestBackup(found);
      if (newest == nullptr) {
        throw RunError(errorcode::kPathNotFound, line.newDir, "no backup in this directory");
      }
      refuseFilesInUse(fileSystem, directory, newest->record);
      BackupFolder folder(fileSystem, directory, newest->folder);
      std::vector<std::unique_ptr<OpenFile>> copies = folder.openCopies(newest->record);
      // Folders whose making stopped changed nothing: they go.
      for (const FoundBackup& each : found) {
        if (each.condition != FoundBackup::Condition::kIncomplete) continue;
        BackupFolder(fileSystem, directory, each.folder).remove();
        said += "Removed the backup folder " + diagnosticText(directory + each.folder) +
                ", left over by a conversion that was stopped.\n";
      }
      // A stop asked for (Ctrl-C) is heeded up to here; once the files are
      // being put back, they are put back.
      throwIfStopRequested();
      stage = Stage::kPuttingBack;
      folder.putBack(newest->record, copies, done);
      copies.clear();
      stage = Stage::kRemoving;
      folder.removeRestored(newest->record);
      const BackupRecord& record = newest->record;
      said += "Restored " + diagnosticText(line.newDir) + " as it was before the conversion of " +
              record.made +
              (record.state == BackupState::kUnfinished ? ", which did not end" : "") + ":\n";
      said += backupFileLines(
          record.entries, [](std::size_t, const BackupEntry& entry) { return restoredAs(entry); });
      said += "Removed the backup folder " + diagnosticText(folder.path()) + ".\n";
    }
  } catch (...) {
    const RunError error = runErrorOf(std::current_exception());
    std::string lines = diagnosticsLine(error) + "\n";
    if (stage == Stage::kPuttingBack) {
      lines += unfinishedRestoreLine(line.newDir, newest->record.namesFrom(done)) + "\n";
    } else if (stage == Stage::kRemoving) {
      lines += std::string(kProgramName) + ": " + diagnosticText(line.newDir) + ": restored, " +
               (folderRemains(fileSystem, directory, newest->folder)
                    ? "but its backup folder is not yet removed; to finish, run: " +
                          restoreCommand(line.newDir)
                    : std::string("and its backup folder removed, though the disk may not "
                                  "have stored that yet: restoring again goes one conversion "
                                  "further back")) +
               "\n";
    }
    tell(output.standardError, lines);
    return error.code();
  }
  if (!line.quiet) tell(output.standardError, said);
  return 0;
}

}  // namespace slconvert
