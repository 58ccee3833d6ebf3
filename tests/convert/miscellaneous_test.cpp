// The miscellaneous phase over a file system in memory: "FERRENGI.DAT"
// records 2 to 41 from "OLD/" (70 bytes) into "NEW/" (76 bytes), then the
// copies of "ALIENS.DAT" and "SLCORP.DAT".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "convert/phases.h"
#include "support/phase_fixture.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using Block = std::vector<std::uint8_t>;
using testing::FreshRun;
using testing::MemoryFileSystem;

const std::string kOldFerrengi = "OLD/FERRENGI.DAT";
const std::string kNewFerrengi = "NEW/FERRENGI.DAT";

// Record r of a 1.03 "FERRENGI.DAT" whose bytes all differ from record to
// record, with both signs in its numbers.
Block patternRecord(int r, std::size_t length) {
  Block b(length);
  for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<std::uint8_t>(r * 31 + i * 7 + 3);
  return b;
}

Block concat(std::initializer_list<Block> parts) {
  Block all;
  for (const Block& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class MiscellaneousTest : public testing::PhaseFixture {
 protected:
  void putFerrengi(const std::string& path, int length, int first, int last) {
    for (int r = first; r <= last; ++r) putRecord(path, length, r, patternRecord(r, length));
  }
  void expectEveryFileClosed() const {
    for (int s = 1; s <= FileSet::kSlotCount; ++s) EXPECT_FALSE(state.files.isOpen(s)) << s;
    EXPECT_EQ(fs.openFiles(), 0);
  }
};

TEST_F(MiscellaneousTest, ConvertsAWholeRecordByteForByte) {
  Block textBlock1{0xFF};  // no length byte: taken as it stands
  for (char c = 'A'; c <= 'Y'; ++c) textBlock1.push_back(static_cast<std::uint8_t>(c));
  Block textBlock2;
  for (std::uint8_t i = 0; i < 26; ++i) textBlock2.push_back(static_cast<std::uint8_t>(0x80 + i));
  const Block numbers{
      0xFE, 0xFF,  // number1 -2
      0xFF, 0xFF,  // number2 -1
      0xFF, 0x7F,  // number3 32767
      0x00, 0x80,  // number4 -32768
      0x34, 0x12,  // number5
      0x01, 0x80,  // number6
      0x00, 0x00,  // number7
      0x7F, 0xFF,  // number8
      0x80, 0x00,  // number9
  };
  putRecord(kOldFerrengi, 70, 2, concat({textBlock1, textBlock2, numbers}));
  putRecord(kNewFerrengi, 76, 2, Block(76, 0xEE));
  convertMiscellaneous(state);

  const Block expectedNumbers{
      0xFE, 0xFF,              // 52 number1
      0xFF, 0xFF, 0xFF, 0xFF,  // 54 number2
      0xFF, 0x7F, 0x00, 0x00,  // 58 number3
      0x00, 0x80, 0xFF, 0xFF,  // 62 number4
      0x34, 0x12,              // 66 number5
      0x01, 0x80,              // 68 number6
      0x00, 0x00,              // 70 number7
      0x7F, 0xFF,              // 72 number8
      0x80, 0x00,              // 74 number9
  };
  EXPECT_EQ(recordOf(kNewFerrengi, 76, 2), concat({textBlock1, textBlock2, expectedNumbers}));
}

TEST_F(MiscellaneousTest, SignExtendsTheWidenedNumbers) {
  struct WideCase {
    Block stored;
    Block widened;
  };
  const std::vector<WideCase> cases = {
      {{0x00, 0x00}, {0x00, 0x00, 0x00, 0x00}}, {{0x01, 0x00}, {0x01, 0x00, 0x00, 0x00}},
      {{0xFF, 0x7F}, {0xFF, 0x7F, 0x00, 0x00}}, {{0x00, 0x80}, {0x00, 0x80, 0xFF, 0xFF}},
      {{0xFF, 0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}}, {{0x85, 0xC3}, {0x85, 0xC3, 0xFF, 0xFF}},
  };
  // Case i sits in number2 of record i + 2, number3 of record i + 3 and
  // number4 of record i + 4.
  for (std::size_t i = 0; i < cases.size() + 2; ++i) {
    Block record(70, 0);
    for (std::size_t n = 0; n < 3; ++n) {
      if (i >= n && i - n < cases.size()) {
        std::copy(cases[i - n].stored.begin(), cases[i - n].stored.end(),
                  record.begin() + static_cast<std::ptrdiff_t>(54 + 2 * n));
      }
    }
    putRecord(kOldFerrengi, 70, static_cast<std::int32_t>(i + 2), record);
  }
  convertMiscellaneous(state);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (std::size_t n = 0; n < 3; ++n) {
      const Block record = recordOf(kNewFerrengi, 76, static_cast<std::int32_t>(i + n + 2));
      ASSERT_EQ(record.size(), 76u);
      const auto at = record.begin() + static_cast<std::ptrdiff_t>(54 + 4 * n);
      EXPECT_EQ(Block(at, at + 4), cases[i].widened) << "case " << i << " number" << n + 2;
    }
  }
}

TEST_F(MiscellaneousTest, WritesOnlyRecords2To41) {
  // A long 1.03 file (records 42 on are ignored) over a longer 2.05 file.
  putFerrengi(kOldFerrengi, 70, 1, 45);
  const Block old = fs.file(kOldFerrengi);
  for (int r = 1; r <= 50; ++r)
    putRecord(kNewFerrengi, 76, r, Block(76, static_cast<std::uint8_t>(r)));
  convertMiscellaneous(state);
  ASSERT_EQ(fs.file(kNewFerrengi).size(), 50u * 76);
  EXPECT_EQ(recordOf(kNewFerrengi, 76, 1), Block(76, 1));
  for (int r = 2; r <= 41; ++r) {
    const Block source = patternRecord(r, 70);
    const Block record = recordOf(kNewFerrengi, 76, r);
    // The text blocks and number1 are the 52 + 2 bytes at the start.
    EXPECT_TRUE(std::equal(source.begin(), source.begin() + 54, record.begin())) << r;
  }
  for (int r = 42; r <= 50; ++r) {
    EXPECT_EQ(recordOf(kNewFerrengi, 76, r), Block(76, static_cast<std::uint8_t>(r))) << r;
  }
  EXPECT_EQ(fs.file(kOldFerrengi), old);  // the 1.03 file is only read
}

TEST_F(MiscellaneousTest, ReadsWhatAShortOrMissingFileLacksAsZeros) {
  struct ShortCase {
    const char* name;
    std::optional<std::size_t> sourceLength;  // none: no 1.03 file at all
  };
  for (const ShortCase c : {ShortCase{"missing", std::nullopt}, ShortCase{"empty", 0},
                            ShortCase{"10 records and 30 bytes", 10 * 70 + 30}}) {
    FreshRun run("NEW/");
    MemoryFileSystem& files = run.fs;
    Block whole;
    for (int r = 1; r <= 41; ++r) {
      const Block record = patternRecord(r, 70);
      whole.insert(whole.end(), record.begin(), record.end());
    }
    if (c.sourceLength) {
      const auto end = whole.begin() + static_cast<std::ptrdiff_t>(*c.sourceLength);
      files.putFile(kOldFerrengi, Block(whole.begin(), end));
    }
    files.putFile(kNewFerrengi, Block(76, 0x11));  // record 1 only
    convertMiscellaneous(run.state);

    ASSERT_TRUE(files.exists(kOldFerrengi)) << c.name;
    EXPECT_EQ(files.file(kOldFerrengi).size(), c.sourceLength.value_or(0)) << c.name;
    const Block& target = files.file(kNewFerrengi);
    ASSERT_EQ(target.size(), 41u * 76) << c.name;
    EXPECT_EQ(Block(target.begin(), target.begin() + 76), Block(76, 0x11)) << c.name;
    const std::size_t have = c.sourceLength.value_or(0);
    for (int r = 2; r <= 41; ++r) {
      const auto at = target.begin() + (r - 1) * 76;
      const Block record(at, at + 76);
      const std::size_t start = static_cast<std::size_t>(r - 1) * 70;
      if (start + 70 <= have) {
        EXPECT_TRUE(std::equal(whole.begin() + static_cast<std::ptrdiff_t>(start),
                               whole.begin() + static_cast<std::ptrdiff_t>(start + 54),
                               record.begin()))
            << c.name << " record " << r;
      } else if (start < have) {
        // 30 bytes of record 11: textBlock1 and 4 bytes of textBlock2.
        Block expected(76, 0);
        std::copy(whole.begin() + static_cast<std::ptrdiff_t>(start),
                  whole.begin() + static_cast<std::ptrdiff_t>(have), expected.begin());
        EXPECT_EQ(record, expected) << c.name << " record " << r;
      } else {
        EXPECT_EQ(record, Block(76, 0)) << c.name << " record " << r;
      }
    }
  }
}

TEST_F(MiscellaneousTest, CopiesAliensAndCorporationsByteForByte) {
  struct CopyCase {
    const char* name;
    std::optional<Block> source;
    std::optional<Block> target;
    Block expected;
  };
  const Block ten{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const Block fifty(50, 0xEE);
  Block tenOverFifty = fifty;
  std::copy(ten.begin(), ten.end(), tenOverFifty.begin());
  const std::vector<CopyCase> cases = {
      {"longer target keeps its tail", ten, fifty, tenOverFifty},
      {"missing target", ten, std::nullopt, ten},
      {"missing source", std::nullopt, Block{9, 9, 9, 9, 9}, Block{9, 9, 9, 9, 9}},
      {"both missing", std::nullopt, std::nullopt, Block{}},
      {"empty source", Block{}, ten, ten},
  };
  for (const CopyCase& c : cases) {
    for (const std::string name : {"ALIENS.DAT", "SLCORP.DAT"}) {
      FreshRun run("NEW/");
      MemoryFileSystem& files = run.fs;
      if (c.source) files.putFile("OLD/" + name, *c.source);
      if (c.target) files.putFile("NEW/" + name, *c.target);
      convertMiscellaneous(run.state);
      ASSERT_TRUE(files.exists("OLD/" + name)) << c.name << " " << name;
      EXPECT_EQ(files.file("OLD/" + name), c.source.value_or(Block{})) << c.name << " " << name;
      ASSERT_TRUE(files.exists("NEW/" + name)) << c.name << " " << name;
      EXPECT_EQ(files.file("NEW/" + name), c.expected) << c.name << " " << name;
      EXPECT_EQ(files.openFiles(), 0);
    }
  }
}

TEST_F(MiscellaneousTest, PrintsFortyDotsThenWaitAndClosesEveryFile) {
  convertMiscellaneous(state);
  EXPECT_EQ(console.transcript(),
            "Moving Miscellaneous Records\n" + std::string(40, '.') + "\n\nWait...\n");
  EXPECT_EQ(dotsPrinted(), 43);  // "Wait..." holds three
  EXPECT_EQ(console.cell(1, 1).foreground, 8);
  EXPECT_EQ(console.cell(1, 1).background, 0);
  for (int column = 1; column <= 40; ++column) EXPECT_EQ(console.cell(2, column).foreground, 15);
  EXPECT_EQ(console.rowText(4), "Wait...");
  for (int column = 1; column <= 7; ++column) EXPECT_EQ(console.cell(4, column).foreground, 15);
  EXPECT_EQ(console.cursorRow(), 5);
  EXPECT_EQ(console.cursorColumn(), 1);
  expectEveryFileClosed();
  for (const char* path : {"OLD/FERRENGI.DAT", "NEW/FERRENGI.DAT", "OLD/ALIENS.DAT",
                           "NEW/ALIENS.DAT", "OLD/SLCORP.DAT", "NEW/SLCORP.DAT"}) {
    EXPECT_EQ(fs.openCount(path), 1) << path;
  }
}

TEST_F(MiscellaneousTest, ClosesTheFerrengiFilesBeforeTheEmptyLines) {
  fs.putFile("OLD/ALIENS.DAT", {1, 2, 3});
  fs.setFaultRule([](MemoryFileSystem::Operation op, const std::string& path) {
    return op == MemoryFileSystem::Operation::kFlush && path == kNewFerrengi ? errorcode::kDiskFull
                                                                             : 0;
  });
  EXPECT_THROW(convertMiscellaneous(state), RunError);
  EXPECT_EQ(console.transcript(), "Moving Miscellaneous Records\n" + std::string(40, '.'));
  EXPECT_FALSE(fs.exists("NEW/ALIENS.DAT"));
  expectEveryFileClosed();
}

TEST_F(MiscellaneousTest, PrintsEachDotBeforeItsRecordIsRead) {
  for (const int failingRead : {1, 2, 17, 40}) {
    FreshRun run("NEW/");
    Block old;
    for (int r = 1; r <= 41; ++r) {
      const Block record = patternRecord(r, 70);
      old.insert(old.end(), record.begin(), record.end());
    }
    run.fs.putFile(kOldFerrengi, old);
    run.fs.setFaultRule(testing::failNthRead(kOldFerrengi, failingRead));
    EXPECT_THROW(convertMiscellaneous(run.state), RunError);
    EXPECT_EQ(run.dotsPrinted(), failingRead) << failingRead;
    // Records 2 up to the one before the failing read stay written.
    const std::size_t written = failingRead == 1 ? 0 : static_cast<std::size_t>(failingRead) * 76;
    EXPECT_EQ(run.fs.file(kNewFerrengi).size(), written) << failingRead;
  }
}

// Enter at both prompts names one directory for both games: the 2.05
// "FERRENGI.DAT" would be the 1.03 one, and is refused before a record is
// read or written.
TEST_F(MiscellaneousTest, RefusesTheSameFileForBothGames) {
  FreshRun inPlace("OLD/");
  const Block old = patternRecord(2, 70);
  inPlace.fs.putFile(kOldFerrengi, old);
  EXPECT_EQ(testing::codeOf([&] { convertMiscellaneous(inPlace.state); }), errorcode::kFileFailure);
  EXPECT_EQ(inPlace.fs.file(kOldFerrengi), old);
  EXPECT_EQ(inPlace.dotsPrinted(), 0);
}

}  // namespace
}  // namespace slconvert
