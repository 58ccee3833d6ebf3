// The conventions every phase keeps, checked over one table of the six
// phases: its heading and row of dots; the 1.03 records it reads and the 2.05
// records it writes, every other record of both games left as it was found;
// a 1.03 file that ends inside a record; and the dot printed as a record
// begins, before it is read.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "convert/phases.h"
#include "convert/progress_observer.h"
#include "support/phase_fixture.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::FreshRun;
using testing::recordIn;

// Records first to last of a file with the given record length.
struct RecordRange {
  std::string path;
  int recordLength;
  std::int32_t first;
  std::int32_t last;
};

// A failing read of the phase's first 1.03 file (counted from 1: the file
// set reads it in blocks, so the phase's first record read is its first read
// on disk), the dots printed before it, and how many records of each 2.05
// file the phase has written by then, from the first of its range on.
struct FailingRead {
  int read;
  int dots;
  int recordsWritten;
};

// The end of a short 1.03 file: it holds `kept` bytes of record `record`.
struct ShortRecord {
  std::int32_t record;
  std::size_t kept;
};

struct PhaseConvention {
  const char* name;
  void (*convert)(RunState&);
  // True for the phase that runs after the driver's file set is closed and
  // opens what it needs itself.
  bool opensItsOwnFiles;

  bool clearsTheScreen;
  std::string heading;
  int headingColour;
  int dots;
  std::string after;  // printed after the two empty lines that end the dots
  // The steps the progress observer is told of, and whether each is done
  // after its dot (the settings) rather than when the next begins.
  int steps;
  bool doneWithItsDot;
  // The screen from the heading's row on, as rowText gives it; every other
  // row stays blank. The heading is in its colour, everything else white,
  // all on black.
  int headingRow;
  std::vector<std::string> rows;
  int cursorRow;  // where the cursor ends, in column 1

  std::vector<RecordRange> reads;   // 1.03 records; the dots go with reads of the first file
  std::vector<RecordRange> writes;  // 2.05 records
  // True when a 2.05 record is read before it is written and keeps some of
  // its bytes; every other record is built from the 1.03 game alone.
  bool keepsBytesOfWhatItWrites;
  std::vector<FailingRead> failingReads;
  ShortRecord shortRecord;  // in the first file the phase reads
};

void PrintTo(const PhaseConvention& phase, std::ostream* os) {
  *os << phase.name;
}

std::string dots(int n) {
  return std::string(static_cast<std::size_t>(n), '.');
}

const std::vector<PhaseConvention>& phases() {
  static const std::vector<PhaseConvention> kPhases = {
      {
          .name = "Settings",
          .convert = convertSettings,
          .opensItsOwnFiles = false,
          .clearsTheScreen = true,
          .heading = "Setting Configurations",
          .headingColour = colour::kGreen,
          .dots = 32,
          .after = "",
          .steps = 32,
          .doneWithItsDot = true,
          .headingRow = 3,
          .rows = {"Setting Configurations", dots(32)},
          .cursorRow = 6,
          .reads = {{"OLD/SLDATA.DAT", 126, 1, 2}},
          .writes = {{"NEW/SLCFIG.DAT", 354, 1, 1}},
          .keepsBytesOfWhatItWrites = true,
          // Both settings records are read with the first; the configuration
          // record is written at the end.
          .failingReads = {{1, 0, 0}},
          .shortRecord = {2, 89},  // inside baseValue
      },
      {
          .name = "PlayersAndShips",
          .convert = convertPlayersAndShips,
          .opensItsOwnFiles = false,
          .clearsTheScreen = false,
          .heading = "Moving Player and Ship Records",
          .headingColour = colour::kCyan,
          .dots = 50,
          .after = "",
          .steps = 150,
          .doneWithItsDot = false,
          .headingRow = 1,
          .rows = {"Moving Player and Ship Records", dots(50)},
          .cursorRow = 4,
          .reads = {{"OLD/SLDATA.DAT", 126, 3, 152},
                    {"OLD/SHIPFILE.DAT", 115, 3, 152},
                    {"OLD/GALABANK.DAT", 6, 2, 151},
                    {"OLD/TRAVELS.DAT", 132, 3, 152},
                    {"OLD/AVOIDS.DAT", 132, 3, 152}},
          .writes = {{"NEW/SLUSER.DAT", 1426, 3, 152}, {"NEW/SLSHIP.DAT", 156, 3, 152}},
          .keepsBytesOfWhatItWrites = false,
          .failingReads = {{1, 0, 0}},
          .shortRecord = {5, 93},  // inside locationCode
      },
      {
          .name = "Sectors",
          .convert = convertSectors,
          .opensItsOwnFiles = false,
          .clearsTheScreen = false,
          .heading = "Moving Sector Records",
          .headingColour = colour::kRed,
          .dots = 100,
          .after = "",
          .steps = 1000,
          .doneWithItsDot = false,
          .headingRow = 1,
          .rows = {"Moving Sector Records", dots(80), dots(20)},
          .cursorRow = 5,
          .reads = {{"OLD/SLDATA.DAT", 126, 153, 1152}},
          .writes = {{"NEW/SLSECT.DAT", 128, 2, 1001}},
          .keepsBytesOfWhatItWrites = false,
          .failingReads = {{1, 0, 0}},
          .shortRecord = {157, 100},  // sector 5, in the unread bytes before countA
      },
      {
          .name = "Ports",
          .convert = convertPorts,
          .opensItsOwnFiles = false,
          .clearsTheScreen = false,
          .heading = "Moving Port Records",
          .headingColour = colour::kMagenta,
          .dots = 80,
          .after = "",
          .steps = 400,
          .doneWithItsDot = false,
          .headingRow = 1,
          .rows = {"Moving Port Records", dots(80)},
          .cursorRow = 5,
          .reads = {{"OLD/SLDATA.DAT", 126, 1153, 1552}},
          .writes = {{"NEW/SLPORT.DAT", 120, 2, 401}},
          .keepsBytesOfWhatItWrites = false,
          .failingReads = {{1, 0, 0}},
          .shortRecord = {1160, 108},  // port 8, in the unread bytes after bias3
      },
      {
          .name = "Planets",
          .convert = convertPlanets,
          .opensItsOwnFiles = false,
          .clearsTheScreen = false,
          .heading = "Moving Planet Records",
          .headingColour = colour::kBrown,
          .dots = 50,
          .after = "",
          .steps = 150,
          .doneWithItsDot = false,
          .headingRow = 1,
          .rows = {"Moving Planet Records", dots(50)},
          .cursorRow = 4,
          .reads = {{"OLD/SLDATA.DAT", 126, 1553, 1702}},
          .writes = {{"NEW/SLPLAN.DAT", 172, 2, 151}},
          .keepsBytesOfWhatItWrites = false,
          .failingReads = {{1, 0, 0}},
          .shortRecord = {1600, 115},  // inside dayB
      },
      {
          .name = "Miscellaneous",
          .convert = convertMiscellaneous,
          .opensItsOwnFiles = true,
          .clearsTheScreen = false,
          .heading = "Moving Miscellaneous Records",
          .headingColour = colour::kDarkGrey,
          .dots = 40,
          .after = "Wait...\n",
          .steps = 40,
          .doneWithItsDot = false,
          .headingRow = 1,
          .rows = {"Moving Miscellaneous Records", dots(40), "", "Wait..."},
          .cursorRow = 5,
          .reads = {{"OLD/FERRENGI.DAT", 70, 2, 41}},
          .writes = {{"NEW/FERRENGI.DAT", 76, 2, 41}},
          .keepsBytesOfWhatItWrites = false,
          .failingReads = {{1, 1, 0}},
          .shortRecord = {11, 30},  // inside textBlock2
      },
  };
  return kPhases;
}

// A record file of either game as the checks fill it: every record any phase
// reads or writes, two more, and half a record, so that a file ending inside a
// record is there too.
struct GameFile {
  std::string path;
  int recordLength;
  std::int32_t records;
};

const std::vector<GameFile>& gameFiles() {
  static const std::vector<GameFile> kFiles = [] {
    std::map<std::string, GameFile> byPath;
    for (const PhaseConvention& phase : phases()) {
      for (const auto* ranges : {&phase.reads, &phase.writes}) {
        for (const RecordRange& range : *ranges) {
          GameFile& file = byPath[range.path];
          file = {range.path, range.recordLength, std::max(file.records, range.last + 2)};
        }
      }
    }
    std::vector<GameFile> files;
    for (const auto& [path, file] : byPath) files.push_back(file);
    return files;
  }();
  return kFiles;
}

bool isNewGame(const std::string& path) {
  return path.rfind("NEW/", 0) == 0;
}

bool inRanges(const std::vector<RecordRange>& ranges, const std::string& path, std::int32_t r) {
  for (const RecordRange& range : ranges) {
    if (range.path == path && r >= range.first && r <= range.last) return true;
  }
  return false;
}

std::int32_t recordCount(const Block& bytes, int recordLength) {
  const auto length = static_cast<std::size_t>(recordLength);
  return static_cast<std::int32_t>((bytes.size() + length - 1) / length);
}

// The bytes of a game file; record r holds bytes patterned from the file, the
// record and the variant that variantOf gives it.
using Variant = std::function<std::uint32_t(std::int32_t record)>;

Block gameFileBytes(std::size_t fileIndex, const Variant& variantOf) {
  const GameFile& file = gameFiles()[fileIndex];
  Block bytes;
  for (std::int32_t r = 1; r <= file.records + 1; ++r) {
    const auto seed = static_cast<std::uint32_t>((variantOf(r) * 16 + fileIndex) * 4096) +
                      static_cast<std::uint32_t>(r);
    Block record = testing::patterned(static_cast<std::size_t>(file.recordLength), seed);
    if (r > file.records) record.resize(record.size() / 2);
    bytes.insert(bytes.end(), record.begin(), record.end());
  }
  return bytes;
}

// Fills every record file of both games; each record gets the variant that
// variantOf gives its file and number.
void fillGame(FreshRun& run,
              const std::function<std::uint32_t(const GameFile&, std::int32_t)>& variantOf) {
  for (std::size_t i = 0; i < gameFiles().size(); ++i) {
    const GameFile& file = gameFiles()[i];
    run.fs.putFile(file.path, gameFileBytes(i, [&](std::int32_t r) { return variantOf(file, r); }));
  }
}

// Runs the phase; what it wrote is stored then, as the closes of its files
// would store it.
void runPhase(FreshRun& run, const PhaseConvention& phase) {
  if (!phase.opensItsOwnFiles) run.openFiles();
  phase.convert(run.state);
  run.state.files.storeAll();
}

// What a phase leaves for the rest of the run: the 2.05 files, the port links
// and the record buffers, which are never cleared.
struct Outcome {
  std::map<std::string, Block> newFiles;
  std::array<std::uint8_t, kPortCount + 1> portLinkFlags{};
  std::vector<Block> buffers;
};

Outcome outcomeOf(const FreshRun& run) {
  Outcome outcome;
  for (const GameFile& file : gameFiles()) {
    if (isNewGame(file.path)) outcome.newFiles[file.path] = run.fs.file(file.path);
  }
  outcome.portLinkFlags = run.state.portLinkFlags;
  const RecordBuffers& b = run.state.buffers;
  for (const ConstBytes buffer :
       {ConstBytes(b.source), ConstBytes(b.sourceShip), ConstBytes(b.sourceBank),
        ConstBytes(b.sourceFerrengi), ConstBytes(b.sourceTravels), ConstBytes(b.sourceAvoids),
        ConstBytes(b.targetFerrengi), ConstBytes(b.targetUser), ConstBytes(b.targetShip),
        ConstBytes(b.targetSector), ConstBytes(b.targetPort), ConstBytes(b.targetPlanet),
        ConstBytes(b.targetConfig)}) {
    outcome.buffers.emplace_back(buffer.begin(), buffer.end());
  }
  return outcome;
}

enum class Compare { kEverything, kWhatIsWritten };

// Where two outcomes differ, "" where they do not. kWhatIsWritten leaves the
// record buffers out.
std::string differences(const Outcome& a, const Outcome& b, Compare what = Compare::kEverything) {
  std::string found;
  for (const GameFile& file : gameFiles()) {
    if (!isNewGame(file.path)) continue;
    const Block& x = a.newFiles.at(file.path);
    const Block& y = b.newFiles.at(file.path);
    if (x.size() != y.size()) found += file.path + " in length; ";
    const std::int32_t records =
        std::max(recordCount(x, file.recordLength), recordCount(y, file.recordLength));
    for (std::int32_t r = 1; r <= records; ++r) {
      if (recordIn(x, file.recordLength, r) != recordIn(y, file.recordLength, r)) {
        found += file.path + " record " + std::to_string(r) + "; ";
      }
    }
  }
  if (a.portLinkFlags != b.portLinkFlags) found += "the port links; ";
  if (what == Compare::kEverything) {
    for (std::size_t i = 0; i < a.buffers.size(); ++i) {
      if (a.buffers[i] != b.buffers[i]) found += "record buffer " + std::to_string(i) + "; ";
    }
  }
  return found;
}

class PhaseConventionTest : public ::testing::TestWithParam<PhaseConvention> {};

TEST_P(PhaseConventionTest, ShowsItsHeadingAndRowOfDots) {
  const PhaseConvention& phase = GetParam();
  FreshRun run;
  runPhase(run, phase);
  const VirtualConsole& screen = run.console;

  EXPECT_EQ(screen.transcript(), (phase.clearsTheScreen ? "\f" : "") + phase.heading + "\n" +
                                     dots(phase.dots) + "\n\n" + phase.after);
  for (int row = 1; row <= Console::kRows; ++row) {
    const auto at = static_cast<std::size_t>(row - phase.headingRow);
    const std::string expected =
        row >= phase.headingRow && at < phase.rows.size() ? phase.rows[at] : "";
    EXPECT_EQ(screen.rowText(row), expected) << "row " << row;
    const int foreground = row == phase.headingRow ? phase.headingColour : colour::kWhite;
    for (int column = 1; column <= static_cast<int>(expected.size()); ++column) {
      EXPECT_EQ(screen.cell(row, column).foreground, foreground)
          << "row " << row << ", column " << column;
      EXPECT_EQ(screen.cell(row, column).background, colour::kBlack)
          << "row " << row << ", column " << column;
    }
  }
  EXPECT_EQ(screen.cursorRow(), phase.cursorRow);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_EQ(screen.foreground(), colour::kWhite);
  EXPECT_EQ(screen.background(), colour::kBlack);
}

// The run's progress observer, the phase's only output, learns of the phase
// as it begins (how it shows), of every step as it begins (or is done, as
// its dot is printed) and of its end.
TEST_P(PhaseConventionTest, TellsTheProgressObserverOfEveryStep) {
  const PhaseConvention& phase = GetParam();
  struct Recorder final : ProgressObserver {
    void phaseBegun(const PhaseShown& shown) override {
      seen.push_back("begun " + std::string(shown.heading) + " " + std::to_string(shown.steps));
      begun = shown;
    }
    void stepBegins() override { seen.emplace_back("begins"); }
    void stepDone() override { seen.emplace_back("done"); }
    void phaseEnded() override { seen.emplace_back("ended"); }
    std::vector<std::string> seen;
    PhaseShown begun{};
  } recorder;
  FreshRun run;
  run.state.progressObserver = &recorder;
  runPhase(run, phase);

  std::vector<std::string> expected = {"begun " + phase.heading + " " +
                                       std::to_string(phase.steps)};
  for (int step = 1; step <= phase.steps; ++step) {
    expected.emplace_back(phase.doneWithItsDot ? "done" : "begins");
  }
  expected.emplace_back("ended");
  EXPECT_EQ(recorder.seen, expected);
  EXPECT_EQ(recorder.begun.headingColour, phase.headingColour);
  EXPECT_EQ(recorder.begun.steps / recorder.begun.stepsPerDot, phase.dots);
  EXPECT_EQ(recorder.begun.opensTheDisplay, phase.clearsTheScreen);
}

// Over a game whose every record holds bytes of its own, the phase rewrites
// each record of its ranges and leaves every other record of both games, and
// every byte of the 1.03 game, as it found them; no file grows or shrinks.
TEST_P(PhaseConventionTest, WritesItsOwnRecordsAndNothingElse) {
  const PhaseConvention& phase = GetParam();
  FreshRun run;
  fillGame(run, [](const GameFile&, std::int32_t) { return 1U; });
  std::map<std::string, Block> before;
  for (const GameFile& file : gameFiles()) before[file.path] = run.fs.file(file.path);

  runPhase(run, phase);

  for (const GameFile& file : gameFiles()) {
    const Block& was = before.at(file.path);
    const Block& is = run.fs.file(file.path);
    ASSERT_EQ(is.size(), was.size()) << file.path;
    std::vector<std::int32_t> changed;
    std::vector<std::int32_t> unwritten;
    for (std::int32_t r = 1; r <= recordCount(was, file.recordLength); ++r) {
      const bool same = recordIn(is, file.recordLength, r) == recordIn(was, file.recordLength, r);
      if (inRanges(phase.writes, file.path, r)) {
        if (same) unwritten.push_back(r);
      } else if (!same) {
        changed.push_back(r);
      }
    }
    EXPECT_EQ(changed, std::vector<std::int32_t>{}) << file.path << ": records changed";
    EXPECT_EQ(unwritten, std::vector<std::int32_t>{}) << file.path << ": records not written";
  }
}

// What the 2.05 files held before plays no part in the records written, but
// for the configuration record, whose unconverted bytes are kept.
TEST_P(PhaseConventionTest, BuildsWhatItWritesFromTheOldGameAlone) {
  const PhaseConvention& phase = GetParam();
  FreshRun first;
  fillGame(first, [](const GameFile&, std::int32_t) { return 1U; });
  runPhase(first, phase);
  FreshRun second;
  fillGame(second,
           [](const GameFile& file, std::int32_t) { return isNewGame(file.path) ? 2U : 1U; });
  runPhase(second, phase);

  for (const RecordRange& range : phase.writes) {
    for (std::int32_t r = range.first; r <= range.last; ++r) {
      const bool same = first.recordOf(range.path, range.recordLength, r) ==
                        second.recordOf(range.path, range.recordLength, r);
      if (phase.keepsBytesOfWhatItWrites) {
        EXPECT_FALSE(same) << range.path << " record " << r << " shows nothing the file held";
      } else {
        ASSERT_TRUE(same) << range.path << " record " << r << " depends on what the file held";
      }
    }
  }
}

// The 1.03 records outside the phase's ranges play no part: refilled with
// other bytes, they leave every 2.05 file, the port links and the record
// buffers the same.
TEST_P(PhaseConventionTest, ReadsOnlyItsOwnOldRecords) {
  const PhaseConvention& phase = GetParam();
  FreshRun first;
  fillGame(first, [](const GameFile&, std::int32_t) { return 1U; });
  runPhase(first, phase);
  FreshRun second;
  fillGame(second, [&](const GameFile& file, std::int32_t r) {
    return isNewGame(file.path) || inRanges(phase.reads, file.path, r) ? 1U : 2U;
  });
  runPhase(second, phase);
  EXPECT_EQ(differences(outcomeOf(first), outcomeOf(second)), "");
}

// The first 1.03 file ends inside a record of the phase: the bytes it holds
// of that record count, and what it lacks reads as zero bytes, as if the file
// went on with zeros to the end of the record (in the record buffer too, so
// that nothing of the record read before it is left behind the end).
TEST_P(PhaseConventionTest, ReadsAShortLastRecordAsZeroBytesBehindItsEnd) {
  const PhaseConvention& phase = GetParam();
  const RecordRange& source = phase.reads.front();
  const ShortRecord cut = phase.shortRecord;
  ASSERT_TRUE(inRanges(phase.reads, source.path, cut.record));
  ASSERT_LT(cut.kept, static_cast<std::size_t>(source.recordLength));
  const auto length = static_cast<std::size_t>(source.recordLength);
  const std::size_t recordStart = static_cast<std::size_t>(cut.record - 1) * length;

  // The outcome of the phase over the whole game with the first 1.03 file
  // replaced by its first `size` bytes, then zero bytes up to `paddedTo`.
  const auto outcomeWith = [&](std::size_t size, std::size_t paddedTo) {
    FreshRun run;
    fillGame(run, [](const GameFile&, std::int32_t) { return 1U; });
    Block file = testing::bytesAt(run.fs.file(source.path), 0, size);
    file.resize(paddedTo, 0);
    run.fs.putFile(source.path, file);
    runPhase(run, phase);
    return outcomeOf(run);
  };
  const Outcome endingInside = outcomeWith(recordStart + cut.kept, recordStart + cut.kept);
  const Outcome zeroFilled = outcomeWith(recordStart + cut.kept, recordStart + length);
  const Outcome zeroRecord = outcomeWith(recordStart, recordStart + length);
  EXPECT_EQ(differences(endingInside, zeroFilled), "");
  EXPECT_NE(differences(endingInside, zeroRecord, Compare::kWhatIsWritten), "")
      << "the bytes before the end play no part";
}

// A dot is printed as a record begins, before its read: a failing read leaves
// the phase at once with its code, after the dots printed so far, and the
// records written before it stay written.
TEST_P(PhaseConventionTest, PrintsEachDotBeforeTheReadItStandsFor) {
  const PhaseConvention& phase = GetParam();
  for (const FailingRead& c : phase.failingReads) {
    FreshRun run;
    // A file that is there to be read: a missing 1.03 file is read nowhere.
    const std::string& read = phase.reads.front().path;
    if (!run.fs.exists(read)) run.fs.putFile(read, {});
    run.fs.setFaultRule(testing::failNthRead(read, c.read, errorcode::kSharingConflict));
    EXPECT_EQ(testing::codeOf([&] { runPhase(run, phase); }), errorcode::kSharingConflict)
        << "read " << c.read;
    EXPECT_EQ(run.dotsPrinted(), c.dots) << "read " << c.read;
    for (const RecordRange& range : phase.writes) {
      ASSERT_TRUE(run.fs.exists(range.path)) << range.path;
      const std::size_t written =
          c.recordsWritten == 0 ? 0
                                : static_cast<std::size_t>(range.first + c.recordsWritten - 1) *
                                      static_cast<std::size_t>(range.recordLength);
      EXPECT_EQ(run.fs.file(range.path).size(), written) << range.path << ", read " << c.read;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryPhase, PhaseConventionTest, ::testing::ValuesIn(phases()),
                         [](const ::testing::TestParamInfo<PhaseConvention>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace slconvert
