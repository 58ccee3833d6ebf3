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
#include "support/open_slots.h"
#include "support/phase_fixture.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::bytesAt;
using testing::FreshRun;
using testing::MemoryFileSystem;
using testing::patterned;
using testing::putBytes;

const std::string kOldFerrengi = "OLD/FERRENGI.DAT";
const std::string kNewFerrengi = "NEW/FERRENGI.DAT";

// Records 1 to last of a 1.03 "FERRENGI.DAT" whose bytes differ from record
// to record, with both signs in its numbers: record r is patterned(70, r).
Block oldFerrengiFile(int last) {
  Block file;
  for (int r = 1; r <= last; ++r) {
    const Block record = patterned(70, static_cast<std::uint32_t>(r));
    file.insert(file.end(), record.begin(), record.end());
  }
  return file;
}

Block concat(std::initializer_list<Block> parts) {
  Block all;
  for (const Block& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

class MiscellaneousTest : public testing::PhaseFixture {
 protected:
  void expectEveryFileClosed() const {
    EXPECT_EQ(testing::openSlots(state.files), std::vector<int>{});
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
        putBytes(record, 54 + 2 * n, cases[i - n].stored);
      }
    }
    putRecord(kOldFerrengi, 70, static_cast<std::int32_t>(i + 2), record);
  }
  convertMiscellaneous(state);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    for (std::size_t n = 0; n < 3; ++n) {
      const Block record = recordOf(kNewFerrengi, 76, static_cast<std::int32_t>(i + n + 2));
      ASSERT_EQ(record.size(), 76u);
      EXPECT_EQ(bytesAt(record, 54 + 4 * n, 4), cases[i].widened)
          << "case " << i << " number" << n + 2;
    }
  }
}

// Record r of the 2.05 file starts with the text blocks and number1 (52 + 2
// bytes) of 1.03 record r, for every r from 2 to 41.
TEST_F(MiscellaneousTest, EachRecordComesFromTheOldRecordOfItsNumber) {
  fs.putFile(kOldFerrengi, oldFerrengiFile(41));
  convertMiscellaneous(state);
  for (int r = 2; r <= 41; ++r) {
    EXPECT_EQ(bytesAt(recordOf(kNewFerrengi, 76, r), 0, 54), bytesAt(patterned(70, r), 0, 54))
        << "record " << r;
  }
}

TEST_F(MiscellaneousTest, ReadsAMissingOrEmptyFileAsZeros) {
  for (const bool missing : {true, false}) {
    const char* what = missing ? "missing" : "empty";
    FreshRun run("NEW/");
    MemoryFileSystem& files = run.fs;
    if (!missing) files.putFile(kOldFerrengi, {});
    files.putFile(kNewFerrengi, Block(76, 0x11));  // record 1 only
    convertMiscellaneous(run.state);

    // A missing 1.03 file is not created.
    ASSERT_EQ(files.exists(kOldFerrengi), !missing) << what;
    if (!missing) {
      EXPECT_EQ(files.file(kOldFerrengi), Block()) << what;
    }
    const Block& target = files.file(kNewFerrengi);
    ASSERT_EQ(target.size(), 41u * 76) << what;
    EXPECT_EQ(bytesAt(target, 0, 76), Block(76, 0x11)) << what;
    EXPECT_EQ(bytesAt(target, 76, 40 * 76), Block(40 * 76, 0)) << what;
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
  putBytes(tenOverFifty, 0, ten);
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
      // A missing source is not created, and copies nothing.
      ASSERT_EQ(files.exists("OLD/" + name), c.source.has_value()) << c.name << " " << name;
      if (c.source) {
        EXPECT_EQ(files.file("OLD/" + name), *c.source) << c.name << " " << name;
      }
      ASSERT_TRUE(files.exists("NEW/" + name)) << c.name << " " << name;
      EXPECT_EQ(files.file("NEW/" + name), c.expected) << c.name << " " << name;
      EXPECT_EQ(files.openFiles(), 0);
    }
  }
}

TEST_F(MiscellaneousTest, ClosesEveryFileItOpens) {
  for (const char* name : {"FERRENGI.DAT", "ALIENS.DAT", "SLCORP.DAT"}) {
    fs.putFile("OLD/" + std::string(name), Block(3, 1));
  }
  convertMiscellaneous(state);
  expectEveryFileClosed();
  // Each opened once, the 1.03 files for reading only.
  for (const char* name : {"FERRENGI.DAT", "ALIENS.DAT", "SLCORP.DAT"}) {
    EXPECT_EQ(fs.readOpenCount("OLD/" + std::string(name)), 1) << name;
    EXPECT_EQ(fs.openCount("OLD/" + std::string(name)), 0) << name;
    EXPECT_EQ(fs.openCount("NEW/" + std::string(name)), 1) << name;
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

// Enter at both prompts names one directory for both games: the 2.05
// "FERRENGI.DAT" would be the 1.03 one, and is refused before a record is
// read or written.
TEST_F(MiscellaneousTest, RefusesTheSameFileForBothGames) {
  FreshRun inPlace("OLD/");
  const Block old = oldFerrengiFile(2);
  inPlace.fs.putFile(kOldFerrengi, old);
  EXPECT_EQ(testing::codeOf([&] { convertMiscellaneous(inPlace.state); }), errorcode::kFileFailure);
  EXPECT_EQ(inPlace.fs.file(kOldFerrengi), old);
  EXPECT_EQ(inPlace.dotsPrinted(), 0);
}

}  // namespace
}  // namespace slconvert
