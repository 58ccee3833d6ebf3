// The port phase: the 1.03 ports of "SLDATA.DAT" records 1153 to 1552 into
// "SLPORT.DAT" records 2 to 401, with their class and sector link.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "convert/phases.h"
#include "formats/source_port_record.h"
#include "formats/source_sector_record.h"
#include "game/file_table.h"
#include "support/phase_fixture.h"
#include "support/record_bytes.h"

namespace slconvert {
namespace {

using testing::Block;
using S = SourcePortRecord;
using testing::bytesAt;
using testing::putBytes;
using testing::textBlock;

const std::string kSlData = "OLD/SLDATA.DAT";
const std::string kSlPort = "NEW/SLPORT.DAT";

// Ports of a test start at port 4, the first one that takes its class from
// its biases.
constexpr int kFirstPort = 4;

class PortsTest : public testing::PhaseFixture {
 protected:
  static Block zeroPort() { return Block(126, 0); }
  void putPort(int p, const Block& r) { putRecord(kSlData, 126, 1152 + p, r); }
  Block port(int p) const { return recordOf(kSlPort, 120, p + 1); }
  void run() {
    openFiles();
    convertPorts(state);
  }

  // Puts one source port per case from port 4 on, converts, and hands each
  // case its converted record.
  template <typename Case, std::size_t N, typename Fill, typename Check>
  void runCases(const Case (&cases)[N], Fill fill, Check check) {
    for (std::size_t i = 0; i < N; ++i) {
      Block r = zeroPort();
      fill(r, cases[i]);
      putPort(kFirstPort + static_cast<int>(i), r);
    }
    run();
    for (std::size_t i = 0; i < N; ++i) {
      const Block out = port(kFirstPort + static_cast<int>(i));
      ASSERT_EQ(out.size(), 120u);
      check(out, cases[i]);
    }
  }
};

// The name a port gets when its 1.03 name is not taken over.
Block defaultName() {
  return testing::countedText("The Merchant Marines", 42);
}

TEST_F(PortsTest, FirstTextNeedsOneToFortyOneCharactersTheNameMayBeEmpty) {
  struct Case {
    std::uint8_t length;
    bool text1Copied;
    bool text2Copied;
  };
  const Case cases[] = {{0, false, true},   {1, true, true},    {41, true, true},
                        {42, false, false}, {43, false, false}, {255, false, false}};
  runCases(
      cases,
      [](Block& r, const Case& c) {
        putBytes(r, S::text1.offset, textBlock(c.length, 'A'));
        putBytes(r, S::text2.offset, textBlock(c.length, 'a'));
      },
      [](const Block& out, const Case& c) {
        EXPECT_EQ(bytesAt(out, 0, 42), c.text1Copied ? textBlock(c.length, 'A') : Block(42, 0))
            << "length " << +c.length;
        EXPECT_EQ(bytesAt(out, 42, 42), c.text2Copied ? textBlock(c.length, 'a') : defaultName())
            << "length " << +c.length;
      });
}

TEST_F(PortsTest, DayStampsAfterTodayOrNegativeDateFromTwentyDaysAgo) {
  struct Case {
    std::int16_t stamp, expected;
  };
  const Case cases[] = {{kToday, kToday}, {kToday + 1, kToday - 20}, {-1, kToday - 20},    {0, 0},
                        {1, 1},           {32767, kToday - 20},      {-32768, kToday - 20}};
  runCases(
      cases, [](Block& r, const Case& c) { set(r, S::dayStamp, c.stamp); },
      [](const Block& out, const Case& c) {
        EXPECT_EQ(loadInt16(out, 85), c.expected) << "stamp " << c.stamp;
      });
}

// Past 17 September 2077 of the system calendar today is negative: no stamp
// lies from 0 to today, and today - 20 wraps around in 16 bits.
TEST_F(PortsTest, TwentyDaysBeforeAWrappedTodayWrapsToo) {
  state.today = -32760;
  struct Case {
    std::int16_t stamp, expected;
  };
  const Case cases[] = {{0, 32756}, {-32760, 32756}, {100, 32756}, {-32768, 32756}};
  runCases(
      cases, [](Block& r, const Case& c) { set(r, S::dayStamp, c.stamp); },
      [](const Block& out, const Case& c) {
        EXPECT_EQ(loadInt16(out, 85), c.expected) << "stamp " << c.stamp;
      });
}

TEST_F(PortsTest, MinuteStampsOutsideTheDayBecomeZero) {
  struct Case {
    std::int16_t minute, expected;
  };
  const Case cases[] = {{1440, 1440}, {0, 0}, {1, 1}, {1441, 0}, {-1, 0}, {32767, 0}, {-32768, 0}};
  runCases(
      cases, [](Block& r, const Case& c) { set(r, S::minuteStamp, c.minute); },
      [](const Block& out, const Case& c) {
        EXPECT_EQ(loadInt16(out, 87), c.expected) << "minute " << c.minute;
      });
}

TEST_F(PortsTest, LimitsAreClampedAndLevelsBoundedByTenTimesTheStoredLimit) {
  struct Case {
    std::array<std::int16_t, 3> limits, levels, expectedLimits, expectedLevels;
  };
  const Case cases[] = {
      {{74, 3251, 75}, {0, 0, 0}, {75, 3250, 75}, {0, 0, 0}},
      {{20, 20, 20}, {500, 800, -1}, {75, 75, 75}, {500, 750, 0}},
      {{75, 100, 3250}, {32767, 32767, 32767}, {75, 100, 3250}, {750, 1000, 32500}},
      {{32767, -32768, 3250}, {32500, 32767, -32768}, {3250, 75, 3250}, {32500, 750, 0}},
      {{100, 200, 300}, {1000, 2000, 3000}, {100, 200, 300}, {1000, 2000, 3000}},
      {{100, 200, 300}, {1001, 2001, 3001}, {100, 200, 300}, {1000, 2000, 3000}},
  };
  runCases(
      cases,
      [](Block& r, const Case& c) {
        for (std::size_t i = 0; i < 3; ++i) {
          set(r, S::limits[i], c.limits[i]);
          set(r, S::levels[i], c.levels[i]);
        }
      },
      [](const Block& out, const Case& c) {
        for (std::size_t i = 0; i < 3; ++i) {
          EXPECT_EQ(loadInt16(out, 95 + 2 * i), c.expectedLimits[i])
              << "slot " << i + 1 << " limit " << c.limits[i];
          EXPECT_EQ(loadInt16(out, 89 + 2 * i), c.expectedLevels[i])
              << "slot " << i + 1 << " level " << c.levels[i];
        }
      });
}

TEST_F(PortsTest, BiasesAreLimitedAndStoredAsOneHundredTwentyEightMinusTheBias) {
  struct Case {
    std::array<std::int16_t, 3> biases;
    std::array<std::uint8_t, 3> expected;
  };
  const Case cases[] = {
      {{-128, 128, 0}, {255, 1, 128}},
      {{127, -127, 1}, {1, 255, 127}},
      {{-1, 32767, -32768}, {129, 1, 255}},
  };
  runCases(
      cases,
      [](Block& r, const Case& c) {
        for (std::size_t i = 0; i < 3; ++i) set(r, S::biases[i], c.biases[i]);
      },
      [](const Block& out, const Case& c) {
        for (std::size_t i = 0; i < 3; ++i) {
          EXPECT_EQ(out[101 + i], c.expected[i]) << "slot " << i + 1 << " bias " << c.biases[i];
        }
      });
}

// A slot whose limited bias is below zero reads "B", one of zero or above
// "S"; the three letters give the class of ports 4 to 400.
TEST_F(PortsTest, ClassCodeFollowsTheLetterPatternOfTheBiases) {
  struct Case {
    const char* pattern;
    std::uint8_t classCode;
  };
  const Case patterns[] = {{"BBS", 1}, {"BSB", 2}, {"SBB", 3}, {"SSB", 4},
                           {"SBS", 5}, {"BSS", 6}, {"SSS", 7}, {"BBB", 8}};
  // Each pattern at the boundary (-1 against 0) and at the extremes.
  const std::int16_t buys[] = {-1, -32768}, sells[] = {0, 32767};
  int p = kFirstPort;
  for (std::size_t variant = 0; variant < 2; ++variant) {
    for (const Case& c : patterns) {
      Block r = zeroPort();
      for (std::size_t i = 0; i < 3; ++i) {
        set(r, S::biases[i], c.pattern[i] == 'B' ? buys[variant] : sells[variant]);
      }
      putPort(p++, r);
    }
  }
  // Ports 1 to 3 keep their classes whatever they trade.
  for (int fixed = 1; fixed <= 3; ++fixed) {
    Block r = zeroPort();
    for (std::size_t i = 0; i < 3; ++i) set(r, S::biases[i], std::int16_t{-50});
    putPort(fixed, r);
  }
  Block r = zeroPort();
  set(r, S::bias2, std::int16_t{-5});
  putPort(400, r);  // "SBS"

  run();

  p = kFirstPort;
  for (std::size_t variant = 0; variant < 2; ++variant) {
    for (const Case& c : patterns) {
      EXPECT_EQ(port(p++)[84], c.classCode) << c.pattern << " variant " << variant;
    }
  }
  EXPECT_EQ(port(1)[84], 0);
  EXPECT_EQ(port(2)[84], 0);
  EXPECT_EQ(port(3)[84], 9);
  EXPECT_EQ(port(p)[84], 7);  // all biases 0: "SSS"
  EXPECT_EQ(port(400)[84], 5);
}

TEST_F(PortsTest, GroupReferencesMinusTenToMinusOneGiveTheGroup) {
  struct Case {
    std::int16_t groupRef;
    std::uint8_t expected;
  };
  const Case cases[] = {{-10, 10}, {-1, 1}, {-5, 5},     {-11, 0},
                        {0, 0},    {3, 0},  {-32768, 0}, {32767, 0}};
  runCases(
      cases, [](Block& r, const Case& c) { set(r, S::groupRef, c.groupRef); },
      [](const Block& out, const Case& c) {
        EXPECT_EQ(out[104], c.expected) << "groupRef " << c.groupRef;
      });
}

TEST_F(PortsTest, OwnersOutsideZeroToOneHundredFiftyOneBecomeZero) {
  struct Case {
    std::int16_t owner, expected;
  };
  const Case cases[] = {{151, 151}, {0, 0}, {1, 1}, {152, 0}, {-1, 0}, {32767, 0}, {-32768, 0}};
  runCases(
      cases, [](Block& r, const Case& c) { set(r, S::ownerNumber, c.owner); },
      [](const Block& out, const Case& c) {
        EXPECT_EQ(loadInt16(out, 112), c.expected) << "owner " << c.owner;
      });
}

TEST_F(PortsTest, AmountIsCarriedOverAsAWholeAmount) {
  struct Case {
    Real6 stored, expected;
  };
  const Case cases[] = {
      {{0x8A, 0, 0, 0, 0, 0x7A}, {0x8A, 0, 0, 0, 0, 0x7A}},           // 1000
      {{0xC8, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, {0x9E, 0, 0, 0, 0, 0}},  // exponent 200: 2^29
      {{0x82, 0, 0, 0, 0, 0x60}, {0x83, 0, 0, 0, 0, 0}},              // 3.5 to 4
      {{0x8A, 0, 0, 0, 0, 0xFA}, {0, 0, 0, 0, 0, 0}},                 // -1000
  };
  runCases(
      cases, [](Block& r, const Case& c) { set(r, S::amount, c.stored); },
      [](const Block& out, const Case& c) {
        EXPECT_EQ(bytesAt(out, 114, 6), Block(c.expected.begin(), c.expected.end()));
      });
}

// The sector phase and then the port phase over one run state, as the driver
// runs them.
TEST_F(PortsTest, PortsNamedBySomeSectorAreMarkedLinked) {
  const std::int16_t named[] = {1, 7, 7, 400, -2, 401, 0};
  int s = 1;
  for (std::int16_t p : named) {
    Block r(126, 0);
    set(r, SourceSectorRecord::portNumber, p);
    putRecord(kSlData, 126, 152 + s++, r);
  }
  openFiles();
  convertSectors(state);
  convertPorts(state);
  for (int p = 1; p <= 400; ++p) {
    const bool linked = p == 1 || p == 7 || p == 400;
    ASSERT_EQ(port(p).size(), 120u);
    EXPECT_EQ(port(p)[105], linked ? 1 : 0) << "port " << p;
  }
}

// Port 5 sets every field, worked out by hand; port 6 is all zero bytes and
// must keep nothing of port 5 nor of the buffer's earlier content.
TEST_F(PortsTest, ConvertsWholeRecordsByteForByte) {
  Block r(126, 0);
  r[0] = 41;  // text1, every character used
  for (std::size_t i = 1; i < 42; ++i) r[i] = static_cast<std::uint8_t>('A' + i);
  r[42] = 200;  // text2 too long: the default name
  for (std::size_t i = 43; i < 84; ++i) r[i] = 'z';
  r[84] = 0xAA, r[85] = 0xAA;                           // not read
  r[86] = 0x9C, r[87] = 0x37;                           // dayStamp 14236, a day after today
  r[88] = 0x88, r[89] = 0x13;                           // level1 5000
  r[90] = 0x20, r[91] = 0x03;                           // level2 800
  r[92] = 0xF9, r[93] = 0xFF;                           // level3 -7
  r[94] = 0x90, r[95] = 0x01;                           // limit1 400
  r[96] = 0x14, r[97] = 0x00;                           // limit2 20
  r[98] = 0xA0, r[99] = 0x0F;                           // limit3 4000
  r[100] = 0xE2, r[101] = 0xFF;                         // bias1 -30
  r[102] = 0xC8, r[103] = 0x00;                         // bias2 200
  r[104] = 0x00, r[105] = 0x00;                         // bias3 0
  for (std::size_t i = 106; i < 110; ++i) r[i] = 0xBB;  // not read
  r[110] = 0xF9, r[111] = 0xFF;                         // groupRef -7
  r[112] = 0xCC, r[113] = 0xCC;                         // not read
  r[114] = 0xA0, r[115] = 0x05;                         // minuteStamp 1440
  r[116] = 0x2A, r[117] = 0x00;                         // ownerNumber 42
  r[118] = 0xDD, r[119] = 0xDD;                         // not read
  const std::uint8_t amount[] = {0x9D, 0x00, 0xF8, 0xFF, 0xFF, 0x7F};  // 2^29 - 1
  putBytes(r, 120, amount);
  putPort(5, r);
  putPort(6, Block(126, 0));
  for (int n = 1; n <= 7; ++n) putRecord(kSlPort, 120, n, Block(120, 0xEE));
  state.buffers.targetPort.fill(0xDD);
  state.portLinkFlags[5] = 1;

  run();

  Block expected(120, 0);
  putBytes(expected, 0, bytesAt(r, 0, 42));
  putBytes(expected, 42, defaultName());
  expected[84] = 6;                                             // "BSS"
  expected[85] = 0x87, expected[86] = 0x37;                     // dayStamp 14215, today - 20
  expected[87] = 0xA0, expected[88] = 0x05;                     // minuteStamp 1440
  expected[89] = 0xA0, expected[90] = 0x0F;                     // level1 4000
  expected[91] = 0xEE, expected[92] = 0x02;                     // level2 750
  expected[93] = 0x00, expected[94] = 0x00;                     // level3 0
  expected[95] = 0x90, expected[96] = 0x01;                     // limit1 400
  expected[97] = 0x4B, expected[98] = 0x00;                     // limit2 75
  expected[99] = 0xB2, expected[100] = 0x0C;                    // limit3 3250
  expected[101] = 158, expected[102] = 1, expected[103] = 128;  // biases -30, 127, 0
  expected[104] = 7;                                            // groupNumber
  expected[105] = 1;                                            // sectorLinked
  expected[112] = 0x2A, expected[113] = 0x00;                   // ownerNumber
  putBytes(expected, 114, amount);
  EXPECT_EQ(port(5), expected);

  // An all-zero port: no texts, stamps 0, limits 75, levels 0, biases 0.
  Block empty(120, 0);
  empty[84] = 7;  // "SSS"
  for (std::size_t i = 95; i < 101; i += 2) empty[i] = 75;
  empty[101] = empty[102] = empty[103] = 128;
  EXPECT_EQ(port(6), empty);
  EXPECT_EQ(port(400), empty);  // past the end of "SLDATA.DAT"
  empty[84] = 0;
  EXPECT_EQ(port(1), empty);
  EXPECT_EQ(port(2), empty);
  empty[84] = 9;
  EXPECT_EQ(port(3), empty);
}

}  // namespace
}  // namespace slconvert
