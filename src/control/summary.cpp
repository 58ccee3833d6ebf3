#include "control/summary.h"

#include <cstdint>
#include <string_view>

#include "game/file_table.h"

namespace slconvert {

namespace {

std::string counted(std::int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

std::string shownDirectory(const std::string& directory) {
  return directory.empty() ? "." : directory;
}

}  // namespace

std::string summaryOf(const CommandLine& line, const std::vector<WrittenFile>& written,
                      std::int64_t repairs) {
  const std::string directories =
      shownDirectory(line.oldDir) + " into " + shownDirectory(line.newDir);
  std::string text = line.dryRun ? "Dry run: converted " + directories +
                                       " in memory; neither directory was changed.\n"
                                 : "Converted " + directories + ".\n";
  std::string files;
  std::int64_t records = 0;
  for (const WrittenFile& file : written) {
    if (file.records == 0) continue;
    files += (files.empty() ? "" : ", ") + file.name + " (" +
             counted(file.records, "record", "records") + ")";
    records += file.records;
  }
  std::string copies;
  for (const std::string_view name : kCopiedFiles) {
    std::uint64_t bytes = 0;
    for (const WrittenFile& file : written) {
      if (file.records == 0 && file.name == name) bytes += file.bytes;
    }
    copies += (copies.empty() ? "" : ", ") + std::string(name) + " (" +
              counted(static_cast<std::int64_t>(bytes), "byte", "bytes") + ")";
  }
  text += "Files written: " + (files.empty() ? std::string("none") : files) + "\n";
  text += "Files copied: " + copies + "\n";
  text += "Records written: " + std::to_string(records) + "\n";
  text += "Values repaired: " + std::to_string(repairs) + "\n";
  return text;
}

}  // namespace slconvert
