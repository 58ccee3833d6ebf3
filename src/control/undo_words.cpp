/*
 * Turns the records of backups, restores and rollbacks into the text an operator reads, and into
 * the shell command that undoes a conversion. Nothing here prints or touches a file: each function
 * builds a string from its arguments and returns it. Paths take two forms: diagnosticText makes
 * them fit for display, while restoreCommand quotes the raw path so that a shell gives back the
 * same bytes. The lines about failed runs, and those for the dialog, embed that command. The
 * per-file listings share backupFileLines, which aligns the names and asks a callback what to say
 * of each entry.
 */
#include "control/undo_words.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "base/escaped_bytes.h"
#include "base/run_error.h"
#include "version.h"

namespace slconvert {

namespace {

// The directory as a POSIX shell takes it back in one word.
std::string posixQuoted(const std::string& directory) {
  // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative there, pass
  // the test below 32 and count as a control byte.
  const auto controlByte = [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127;
  };
  std::string quoted;
  if (std::any_of(directory.begin(), directory.end(), controlByte)) {
    // A shell's $'...' reads the escapes back, and no control byte reaches
    // the terminal.
    constexpr EscapePolicy kShellEscapes{true, false, true};
    quoted = "$'";
    for (const char c : directory) {
      // Within $'...' a backslash does escape a single quote, unlike within the plain quotes used
      // further down.
      if (c == '\'') {
        quoted.append("\\'");
      } else {
        appendEscaped(quoted, static_cast<unsigned char>(c), kShellEscapes);
      }
    }
    quoted.push_back('\'');
    return quoted;
  }
  // In single quotes a shell takes every byte as it is, but a single quote
  // itself, which closes them, is written '\''.
  quoted.push_back('\'');
  for (const char c : directory) {
    // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s', which
    // the shell joins into one word.
    if (c == '\'') {
      quoted.append("'\\''");
    } else {
      quoted.push_back(c);
    }
  }
  quoted.push_back('\'');
  return quoted;
}

// The directory as cmd hands it to a program in one argument: in double
// quotes (a Windows path holds none itself, nor a control byte), with the
// backslashes that end it doubled, since a program reads a backslash before
// the closing quote as one that escapes it.
std::string cmdQuoted(const std::string& directory) {
  const std::size_t kept = directory.find_last_not_of('\\') + 1;
  return "\"" + directory + std::string(directory.size() - kept, '\\') + "\"";
}

// The sizes are those the backup's entry records, not ones measured on disk. A file the conversion
// created gets no size, as no earlier content came back.
std::string restoredAs(const RestoredFile& file) {
  using Outcome = RestoredFile::Outcome;
  const std::string bytes = counted(file.entry.size, "byte", "bytes");
  switch (file.outcome) {
    case Outcome::kPutBack:
      return "put back (" + bytes + ")";
    case Outcome::kAsKept:
      return "already as kept (" + bytes + ")";
    case Outcome::kMovedBack:
      return "moved back (" + bytes + ")";
    case Outcome::kRemoved:
      return "removed (the conversion created it)";
    case Outcome::kGone:
      return "already gone (the conversion created it)";
    case Outcome::kEmptied:
      return "emptied (the conversion created it through a link)";
    case Outcome::kLeftAsItIs:
      return "left as it is (created through a link that may now lead to another file)";
  }
  return {};
}

}  // namespace

std::string counted(std::uint64_t n, std::string_view one, std::string_view many) {
  // Only exactly 1 takes the singular, so zero reads "0 bytes".
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string restoreCommand(const std::string& newDir, char separator, const std::string& name) {
  // Compares against ASCII ranges, so the locale has no say and a byte above 127 leads to quoting.
  const auto plainByte = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("-_./+,:@%").find(c) != std::string_view::npos;
  };
  const bool cmd = separator == '\\';
  // An empty directory is not plain: unquoted it would vanish from the command, while quotes keep
  // it as an empty argument. A backslash is plain for cmd only, since a POSIX shell would take it
  // as an escape.
  const bool plain = !newDir.empty() && std::all_of(newDir.begin(), newDir.end(), [&](char c) {
    return plainByte(c) || (cmd && c == '\\');
  });
  const std::string quoted = plain ? newDir : cmd ? cmdQuoted(newDir) : posixQuoted(newDir);
  // A directory that starts with '-' would be read as an option.
  const std::string_view ending = newDir.rfind('-', 0) == 0 ? "-- " : "";
  const std::string option = name.empty() ? " --restore " : " --restore=" + name + " ";
  return std::string(kProgramName) + option + std::string(ending) + quoted;
}

std::string unfinishedRestoreLine(const std::string& newDir, const std::vector<std::string>& names,
                                  char separator, const std::string& name) {
  std::string listed;
  // The separator goes before each name but the first, so none trails.
  for (const std::string& each : names) listed += (listed.empty() ? "" : ", ") + each;
  return std::string(kProgramName) + ": " + diagnosticText(newDir) +
         ": not yet restored: " + listed +
         "; to finish, run: " + restoreCommand(newDir, separator, name);
}

std::string roomOf(std::uint64_t bytes) {
  if (bytes < 1024) return counted(bytes, "byte", "bytes");
  constexpr std::array<std::string_view, 5> kUnits = {"KiB", "MiB", "GiB", "TiB", "PiB"};
  std::size_t unit = 0;
  std::uint64_t scale = 1024;
  // In tenths of the unit, rounded to the nearest; a unit up where that
  // reaches 1024 of it.
  const auto tenthsOf = [&] {
    // Whole units and remainder are scaled apart, so bytes itself is never multiplied by 10, which
    // could overflow. For 1536 bytes in KiB: 1 * 10 + (5120 + 512) / 1024 = 15, that is 1.5.
    return (bytes / scale) * 10 + ((bytes % scale) * 10 + scale / 2) / scale;
  };
  // Tests the rounded figure, not the bytes, so "1024 KiB" cannot appear: 1048575 bytes come to
  // 10240 tenths of a KiB, move up a unit and read "1.0 MiB". The last unit has none above it and
  // takes whatever is left.
  while (unit + 1 < kUnits.size() && (tenthsOf() + 5) / 10 >= 1024) {
    scale *= 1024;
    ++unit;
  }
  const std::uint64_t tenths = tenthsOf();
  const std::string unitName(kUnits[unit]);
  // Decided after rounding: 9.96 of a unit is 100 tenths and so reads "10", not "10.0".
  if (tenths < 100) {
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " " + unitName;
  }
  return std::to_string((tenths + 5) / 10) + " " + unitName;
}

std::string backupFileLines(
    const std::vector<BackupEntry>& entries,
    const std::function<std::string(std::size_t, const BackupEntry&)>& said) {
  std::size_t width = 0;
  // The longest name sets the column. It has to be found before any line is built, or the unsigned
  // subtraction in the padding could wrap.
  for (const BackupEntry& entry : entries) width = std::max(width, entry.name.size());
  std::string text;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& name = entries[i].name;
    text += "  " + name + std::string(width - name.size() + 2, ' ') + said(i, entries[i]) + "\n";
  }
  return text;
}

std::string restoredLines(const std::string& newDir, const BackupRecord& record,
                          const std::vector<RestoredFile>& files, const std::string& folderPath) {
  std::string text =
      "Restored " + diagnosticText(newDir) + " as it was before the conversion of " + record.made +
      (record.state == BackupState::kUnfinished ? ", which did not end" : "") + ":\n";
  // Outcomes are matched to entries by index, so files must be in the order of record.entries. An
  // entry beyond the end of files still gets its line, with nothing after the name.
  text += backupFileLines(record.entries, [&](std::size_t i, const BackupEntry&) {
    return i < files.size() ? restoredAs(files[i]) : std::string();
  });
  text += "Removed the backup folder " + diagnosticText(folderPath) + ".\n";
  return text;
}

std::string leftAloneLines(const std::string& directory, const std::vector<LeftAlone>& folders) {
  std::string text;
  for (const LeftAlone& folder : folders) {
    // The directory and the folder's name are joined as they are, so directory must bring its own
    // separator at the end, or be empty.
    const std::string start =
        std::string(kProgramName) + ": " + diagnosticText(directory + folder.folder) + ": ";
    const std::string what = " (" + diagnosticText(folder.problem) + "); left as it is";
    text += start;
    if (folder.condition == BackupCondition::kDamaged) {
      text += "damaged" + what + ": look into it, and remove it by hand once it is not needed\n";
    } else {
      text += "not a backup of this program's" + what + "\n";
    }
  }
  return text;
}

std::string rollbackLines(const std::string& newDir, const Rollback& rollback,
                          const std::string& before, const std::string& folderPath,
                          char separator) {
  const std::string start = std::string(kProgramName) + ": " + diagnosticText(newDir) + ": ";
  const std::string finish = "; to finish, run: " + restoreCommand(newDir, separator);
  switch (rollback.outcome) {
    case Rollback::Outcome::kNotTried:
      return {};
    case Rollback::Outcome::kRestored: {
      std::string lines = start + "restored as it was " + before + "\n";
      // The files are back, yet a failure can still come with this outcome: it then concerns the
      // backup folder, and the same restore command finishes the job.
      if (rollback.failure) {
        lines += diagnosticsLine(*rollback.failure) + "\n" + start + "its backup folder " +
                 diagnosticText(folderPath) + " is not yet removed" + finish + "\n";
      }
      return lines;
    }
    case Rollback::Outcome::kFailed:
      // The names of the files not put back come from the failure. Without one, the general
      // sentence carries the command itself.
      if (!rollback.failure)
        return start + "could not be restored as it was " + before + finish + "\n";
      return diagnosticsLine(*rollback.failure) + "\n" + start +
             "could not be restored as it was " + before + "\n" +
             unfinishedRestoreLine(newDir, rollback.failure->notRestored(), separator) + "\n";
  }
  return {};
}

std::string dialogBackupLines(const RunBackup& backup, char separator) {
  // Comes before the test for a backup, so folders left alone are reported even by a run that made
  // none.
  std::string text = leftAloneLines(backup.directory, backup.leftAlone);
  if (backup.folder.empty()) return text;
  // The directory as the dialog's answer gave it; the current one as ".".
  std::string directory = backup.directory;
  if (directory.size() > 1 && directory.back() == separator) directory.pop_back();
  if (directory.empty()) directory.push_back('.');
  const std::string start = std::string(kProgramName) + ": " + diagnosticText(directory) + ": ";
  // Built from backup.directory rather than the trimmed copy, which has lost the separator needed
  // to join the two.
  const std::string folder = diagnosticText(backup.directory + backup.folder);
  const std::string command = restoreCommand(directory, separator);
  if (backup.record.state == BackupState::kFinished) {
    return text + start + "converted; its backup is " + folder + " (undo with: " + command + ")\n";
  }
  return text + start + "not wholly converted: what was written stays, and its backup " + folder +
         " holds what was there before (put it back with: " + command + ")\n";
}

std::string wouldRestoreLines(const std::string& newDir, const BackupRecord& record,
                              const std::string& folderPath) {
  std::string text = "Would restore " + diagnosticText(newDir) +
                     " as it was before the conversion of " + record.made + ", from " +
                     diagnosticText(folderPath) + ":\n";
  // Goes by the kind of each entry alone, without looking at the files. The lambda's return type
  // is deduced, so each return must give a std::string; hence the explicit conversions of the
  // plain literals.
  text += backupFileLines(record.entries, [](std::size_t, const BackupEntry& entry) {
    const std::string bytes = counted(entry.size, "byte", "bytes");
    switch (entry.kind) {
      case BackupEntry::Kind::kKept:
        return "would be put back (" + bytes + ")";
      case BackupEntry::Kind::kMoved:
        return "would be moved back (" + bytes + ")";
      case BackupEntry::Kind::kCreated:
        return std::string("would be removed (the conversion created it)");
      case BackupEntry::Kind::kLinked:
        return std::string("would be emptied (the conversion created it through a link)");
    }
    return std::string();
  });
  return text;
}

namespace {

std::string_view conditionWord(BackupCondition condition) {
  switch (condition) {
    case BackupCondition::kFinished:
      return "finished";
    case BackupCondition::kUnfinished:
      return "unfinished";
    case BackupCondition::kIncomplete:
      return "incomplete";
    case BackupCondition::kDamaged:
      return "damaged";
    case BackupCondition::kForeign:
      return "foreign";
  }
  return "foreign";
}

// "YYYY-MM-DD HH:MM:SS" of a folder's name, "slconvert-backup-YYYYMMDD-HHMMSS".
std::string timeOfName(std::string_view name) {
  // The name must have passed isBackupFolderName, as the cuts are at fixed places. In the stamp
  // the date fills positions 0 to 7 and the dash is at 8, so the hour starts at 9.
  const std::string_view stamp = name.substr(kBackupFolderStart.size());
  return std::string(stamp.substr(0, 4)) + "-" + std::string(stamp.substr(4, 2)) + "-" +
         std::string(stamp.substr(6, 2)) + " " + std::string(stamp.substr(9, 2)) + ":" +
         std::string(stamp.substr(11, 2)) + ":" + std::string(stamp.substr(13, 2));
}

}  // namespace

std::string backupTable(const Survey& survey) {
  // Sorting pointers leaves the survey in its own order and copies no records.
  std::vector<const SurveyedBackup*> rows;
  for (const SurveyedBackup& backup : survey.backups) rows.push_back(&backup);
  std::stable_sort(rows.begin(), rows.end(), [](const SurveyedBackup* a, const SurveyedBackup* b) {
    // Rows with a record come first, since a sequence number cannot be compared with a name.
    if (a->record.has_value() != b->record.has_value()) return a->record.has_value();
    if (a->record) return a->record->sequence > b->record->sequence;
    // Names differ only in a stamp of fixed width, year first, so descending text order is newest
    // first.
    return a->name > b->name;
  });
  std::string text = "backup\tmade\tstate\tkept\tcreated\tbytes\n";
  for (const SurveyedBackup* backup : rows) {
    // A name with a tab or a line end would break the table; a backup's
    // name, as isBackupFolderName takes it, holds neither.
    text += backup->name + "\t";
    text +=
        (backup->record ? diagnosticText(backup->record->made) : timeOfName(backup->name)) + "\t";
    text += std::string(conditionWord(backup->condition)) + "\t";
    if (backup->record) {
      std::size_t kept = 0;
      std::size_t created = 0;
      for (const BackupEntry& entry : backup->record->entries) {
        // The conditional yields the counter itself, so exactly one of the two goes up for each
        // entry.
        ++(entry.holdsBytes() ? kept : created);
      }
      text += std::to_string(kept) + "\t" + std::to_string(created) + "\t" +
              std::to_string(backup->record->keptBytes()) + "\n";
    } else {
      // Three dashes for the last three columns keep the row at six fields, as in the header.
      text += "-\t-\t-\n";
    }
  }
  return text;
}

}  // namespace slconvert
