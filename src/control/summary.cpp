/*
 * Turns the results of a finished or dry run into the plain text shown to the operator. One
 * function totals the written files and the repairs that a RepairReport has counted; the other
 * tells what the run's backup holds and how to undo the run. Both read their arguments without
 * changing them, build one string of lines that each end with a line feed, and leave the output to
 * the caller. In a dry run the same data is worded as what would happen.
 */
#include "control/summary.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/escaped_bytes.h"
#include "control/undo_words.h"
#include "game/file_table.h"

namespace slconvert {

namespace {

// One line of the repairs by field: the label, then the count, both columns
// aligned over the lines.
struct RepairLine {
  std::string label;
  std::string count;
};

// Ranks the fields by repairs, names the leading ones and sums the others into one last line. An
// empty list gives an empty string, so the summary then ends at its total.
std::string repairsByFieldLines(const std::vector<FieldRepairs>& fields) {
  std::vector<FieldRepairs> ranked = fields;
  // Stable, so that fields with equal counts stay in the order their first repair came and the
  // same run gives the same text.
  std::stable_sort(ranked.begin(), ranked.end(), [](const FieldRepairs& a, const FieldRepairs& b) {
    return a.repairs > b.repairs;
  });
  // One field over the limit is still named, since a line for "other fields" would take the same
  // room. The rest line therefore stands for at least two fields, which its plural relies on.
  const std::size_t named =
      ranked.size() <= kSummaryFieldLines + 1 ? ranked.size() : kSummaryFieldLines;
  std::vector<RepairLine> lines;
  for (std::size_t i = 0; i < named; ++i) {
    lines.push_back({std::string(ranked[i].file) + "  " + std::string(ranked[i].field),
                     std::to_string(ranked[i].repairs)});
  }
  if (named < ranked.size()) {
    std::int64_t rest = 0;
    for (std::size_t i = named; i < ranked.size(); ++i) rest += ranked[i].repairs;
    lines.push_back(
        {std::to_string(ranked.size() - named) + " other fields", std::to_string(rest)});
  }
  std::size_t labelWidth = 0;
  std::size_t countWidth = 0;
  for (const RepairLine& l : lines) {
    labelWidth = std::max(labelWidth, l.label.size());
    countWidth = std::max(countWidth, l.count.size());
  }
  std::string text;
  for (const RepairLine& l : lines) {
    // Labels are padded on the right and counts on the left. With labels of 20 and 14 characters
    // and counts 1200 and 7, the second line gets 8 spaces after its label, then 3 before the 7.
    // Both widths are maxima over these lines, so the unsigned subtractions cannot wrap.
    text += "  " + l.label + std::string(labelWidth - l.label.size() + 2, ' ') +
            std::string(countWidth - l.count.size(), ' ') + l.count + "\n";
  }
  return text;
}

}  // namespace

std::string summaryOf(const CommandLine& line, const std::vector<WrittenFile>& written,
                      const RepairReport& report) {
  // Named as typed, their control bytes escaped as in the diagnostics.
  const std::string directories =
      diagnosticText(line.oldDir) + " into " + diagnosticText(line.newDir);
  std::string text = line.dryRun ? "Dry run: converted " + directories +
                                       " in memory; neither directory was changed.\n"
                                 : "Converted " + directories + ".\n";
  std::string files;
  std::int64_t records = 0;
  for (const WrittenFile& file : written) {
    // A record count of 0 marks a file as not converted; such files are left to the copies below.
    if (file.records == 0) continue;
    files += (files.empty() ? "" : ", ") + file.name + " (" +
             counted(static_cast<std::uint64_t>(file.records), "record", "records") + ")";
    records += file.records;
  }
  std::string copies;
  // Goes by the table of copied files, not by what was written, so the order is fixed and a name
  // without a matching entry is still listed, with 0 bytes.
  for (const std::string_view name : kCopiedFiles) {
    std::uint64_t bytes = 0;
    for (const WrittenFile& file : written) {
      if (file.records == 0 && file.name == name) bytes += file.bytes;
    }
    copies += (copies.empty() ? "" : ", ") + std::string(name) + " (" +
              counted(bytes, "byte", "bytes") + ")";
  }
  text += "Files written: " + (files.empty() ? std::string("none") : files) + "\n";
  text += "Files copied: " + copies + "\n";
  text += "Records written: " + std::to_string(records) + "\n";
  text += "Values repaired: " + std::to_string(report.repairs()) + "\n";
  text += repairsByFieldLines(report.repairsByField());
  return text;
}

namespace {

// What the run did (or, in a dry run, would do) to a file of its backup:
// replaced it, keeping its bytes, or created it.
std::string doneTo(const BackupEntry& entry, bool wouldBe) {
  const std::string done = wouldBe ? "would be " : "";
  switch (entry.kind) {
    case BackupEntry::Kind::kKept:
      return done + "replaced (" + counted(entry.size, "byte", "bytes") + " kept)";
    case BackupEntry::Kind::kMoved:
      return done + "replaced (" + counted(entry.size, "byte", "bytes") +
             " kept, moved into the backup)";
    case BackupEntry::Kind::kCreated:
      return done + "created";
    case BackupEntry::Kind::kLinked:
      return done + "created through a link";
  }
  // Reached only by a value outside the enumerators, as each case returns.
  return {};
}

}  // namespace

std::string backupSummary(const CommandLine& line, const RunBackup& backup, char separator) {
  const std::string folder = diagnosticText(backup.directory + backup.folder);
  // Used only when the backup was adopted from a run that stopped before its end.
  const std::string earlier = ", of the run of " + backup.record.made + ", which did not end";
  std::string text;
  if (line.dryRun) {
    // Counts from firstAdded on, because the entries before it are already kept in the adopted
    // folder.
    const std::string space = roomOf(backup.record.keptBytes(backup.firstAdded));
    text = backup.adopted ? "Backup: none made in a dry run; a run would take over " + folder +
                                earlier + ", and keep " + space + " more in it\n"
                          : "Backup: none made in a dry run; a run would keep " + space +
                                " in a new backup folder in " + diagnosticText(line.newDir) + "\n";
  } else {
    text = "Backup: " + folder + (backup.adopted ? earlier : "") + ", " +
           roomOf(backup.record.keptBytes()) +
           " kept (undo with: " + restoreCommand(line.newDir, separator) + ")\n";
  }
  text += backupFileLines(backup.record.entries, [&](std::size_t i, const BackupEntry& entry) {
    // Entries before firstAdded were really changed by the earlier run, so they are told as done
    // even in a dry run.
    if (i < backup.firstAdded) return doneTo(entry, false) + " by that run";
    return doneTo(entry, line.dryRun);
  });
  for (const std::string& leftOver : backup.removedLeftOver) {
    text += std::string(line.dryRun ? "A run would remove" : "Removed") + " the backup folder " +
            diagnosticText(backup.directory + leftOver) + ", left over by a run that was stopped\n";
  }
  return text;
}

}  // namespace slconvert
