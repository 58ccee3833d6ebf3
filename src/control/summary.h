// The summary a conversion from the command line ends with on standard
// error: what it converted, what it wrote, and how many values it repaired.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "control/command_line.h"
#include "files/file_set.h"

namespace slconvert {

// The summary's lines, each with its line end: the two directories (and
// whether it was a dry run), the files written with their records, the
// files copied with their bytes, the records written and the values
// repaired.
std::string summaryOf(const CommandLine& line, const std::vector<WrittenFile>& written,
                      std::int64_t repairs);

}  // namespace slconvert
