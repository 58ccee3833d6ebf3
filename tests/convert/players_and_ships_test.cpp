// The players-and-ships phase over a file system in memory: the 150 player
// slots of the 1.03 game with their ship, bank, travels and avoids records
// into records 3 to 152 of "SLUSER.DAT" and "SLSHIP.DAT".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "convert/phases.h"
#include "encoding/real6.h"
#include "formats/game_numbering.h"
#include "formats/source_player_record.h"
#include "formats/source_ship_record.h"
#include "formats/target_ship_record.h"
#include "formats/target_user_record.h"
#include "game/file_table.h"
#include "support/memory_file_system.h"
#include "support/phase_fixture.h"
#include "support/record_bytes.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::bytesAt;
using testing::bytesOf;
using testing::MemoryFileSystem;
using testing::patterned;
using testing::putBytes;
using P = SourcePlayerRecord;
using S = SourceShipRecord;
using U = TargetUserRecord;
using T = TargetShipRecord;

class PlayersAndShipsTest : public testing::PhaseFixture {
 protected:
  // A 1.03 player slot with the given in-use value and location code, every
  // other byte zero.
  static Block playerSlot(std::int16_t inUse = 1, std::int16_t locationCode = 1) {
    Block r(126, 0);
    set(r, P::inUse, inUse);
    set(r, P::locationCode, locationCode);
    return r;
  }

  void putPlayer(std::int32_t n, const Block& r) { putRecord("OLD/SLDATA.DAT", 126, n, r); }
  void putShip(std::int32_t n, const Block& r) { putRecord("OLD/SHIPFILE.DAT", 115, n, r); }
  void putBank(std::int32_t record, const Block& r) { putRecord("OLD/GALABANK.DAT", 6, record, r); }
  void putTravels(std::int32_t n, const Block& r) { putRecord("OLD/TRAVELS.DAT", 132, n, r); }
  void putAvoids(std::int32_t n, const Block& r) { putRecord("OLD/AVOIDS.DAT", 132, n, r); }

  // Opens the file set as the driver does, then runs the phase.
  void runPhase() {
    openFiles();
    convertPlayersAndShips(state);
  }
  // Runs the phase again on the same run state, as after a restart of the
  // dialog: every file closed and opened again, the buffers as they were.
  void runPhaseAgain() {
    state.files.closeAll();
    runPhase();
  }

  Block userRecord(std::int32_t n) const { return recordOf("NEW/SLUSER.DAT", 1426, n); }
  Block shipRecord(std::int32_t n) const { return recordOf("NEW/SLSHIP.DAT", 156, n); }
};

// Every byte of two converted players and their ships, worked out from the
// record tables: slot 4 holds a player in use with values on and beyond the
// edges of their ranges; slot 5 a stored player whose location code lies
// outside every band, so that it is converted as empty and keeps slot 4's
// location fields.
TEST_F(PlayersAndShipsTest, ConvertsEveryByteOfAPlayerAndAShip) {
  Block player4(126, 0);
  putBytes(player4, 0, {5, 'A', 'L', 'P', 'H', 'A'});
  putBytes(player4, 6, Block(36, 0xAA));  // filler behind the text
  putBytes(player4, 42, {41});
  putBytes(player4, 43, Block(41, 'b'));
  putBytes(player4, 84, {0xFF, 0xFF});   // not read
  putBytes(player4, 86, {0xC4, 0xFF});   // partyRef -60
  putBytes(player4, 88, {0xD2, 0x04});   // numberA 1234
  putBytes(player4, 90, {0xDC, 0x05});   // numberB 1500
  putBytes(player4, 92, {0x29, 0x09});   // locationCode 2345: sector 345, third band
  putBytes(player4, 94, {0x31, 0x75});   // numberC 30001
  putBytes(player4, 96, {0x00, 0x00});   // numberD 0
  putBytes(player4, 98, {0xFA, 0x00});   // numberE 250
  putBytes(player4, 100, {0xFB, 0x00});  // numberF 251
  putBytes(player4, 102, {0xFF, 0xFF});  // numberG -1
  putBytes(player4, 104, {0x2C, 0x01});  // numberH 300
  putBytes(player4, 106, {0x32, 0x00});  // numberI 50
  putBytes(player4, 108, {0x11, 0x00});  // numberJ 17
  putBytes(player4, 110, {0x30, 0x75});  // inUse 30000
  putBytes(player4, 112, {0xC7, 0xCF});  // locationDetail -12345
  putBytes(player4, 114, {0xE9, 0x03});  // secondSector 1001
  putBytes(player4, 116, {0x00, 0x83});  // numberK -32000
  putBytes(player4, 118, {0x00, 0x7D});  // numberL 32000
  putBytes(player4, 120, {0x82, 0x00, 0x00, 0x00, 0x00, 0x20});  // amount 2.5

  Block player5(126, 0);
  putBytes(player5, 0, {3, 'B', 'O', 'B'});
  putBytes(player5, 4, Block(38, 0x55));
  putBytes(player5, 42, {0});  // an empty text: blanked, filler and all
  putBytes(player5, 43, Block(41, 'x'));
  putBytes(player5, 86, {0x98, 0x00});   // partyRef 152
  putBytes(player5, 88, {0x71, 0x17});   // numberA 6001
  putBytes(player5, 90, {0x64, 0x00});   // numberB 100
  putBytes(player5, 92, {0xB9, 0x0B});   // locationCode 3001: outside every band
  putBytes(player5, 94, {0x64, 0x00});   // numberC 100
  putBytes(player5, 96, {0x64, 0x00});   // numberD 100
  putBytes(player5, 98, {0x64, 0x00});   // numberE 100
  putBytes(player5, 100, {0x64, 0x00});  // numberF 100
  putBytes(player5, 102, {0x64, 0x00});  // numberG 100
  putBytes(player5, 104, {0xFB, 0xFF});  // numberH -5
  putBytes(player5, 106, {0x33, 0x00});  // numberI 51
  putBytes(player5, 108, {0x64, 0x00});  // numberJ 100
  putBytes(player5, 110, {0x07, 0x00});  // inUse 7
  putBytes(player5, 112, {0xE7, 0x03});  // locationDetail 999
  putBytes(player5, 114, {0xE9, 0x03});  // secondSector 1001
  putBytes(player5, 116, {0xFF, 0x82});  // numberK -32001
  putBytes(player5, 118, {0xFF, 0xFF});  // numberL -1
  putBytes(player5, 120, {0x9E, 0x00, 0x00, 0x18, 0x0D, 0x0F});  // amount 600,000,000

  Block ship(115, 0);
  putBytes(ship, 0, {0});  // an empty text is kept whole
  putBytes(ship, 1, Block(45, 'S'));
  putBytes(ship, 46, {28});
  putBytes(ship, 47, Block(30, 'T'));
  putBytes(ship, 77, {0xF5, 0x7E});   // shipNumberA 32501
  putBytes(ship, 79, {0x12, 0x34});   // not read
  putBytes(ship, 81, {0x0F, 0x00});   // shipNumberB 15
  putBytes(ship, 83, {0x1B, 0x00});   // shipNumberC 27
  putBytes(ship, 85, {0x05, 0x00});   // shipFlagA 5
  putBytes(ship, 87, {0x03, 0x00});   // shipNumberD 3
  putBytes(ship, 89, {0x02, 0x00});   // shipNumberE 2
  putBytes(ship, 91, {0xF9, 0xFF});   // shipNumberF -7
  putBytes(ship, 93, {0x7D, 0x00});   // shipNumberG 125
  putBytes(ship, 95, {0x20, 0x4E});   // shipNumberH 20000
  putBytes(ship, 97, {0x97, 0x00});   // shipNumberI 151
  putBytes(ship, 99, {0x0A, 0x00});   // shipNumberJ 10
  putBytes(ship, 101, {0x06, 0x00});  // shipNumberK 6
  putBytes(ship, 103, {0xDB, 0x05});  // shipNumberL 1499
  putBytes(ship, 105, {0x19, 0x00});  // shipNumberM 25
  putBytes(ship, 107, {0x0B, 0x00});  // shipNumberN 11
  putBytes(ship, 109, {0x00, 0x00});  // shipFlagB 0
  putBytes(ship, 111, {0xFF, 0xFF});  // shipFlagC -1
  putBytes(ship, 113, {0x01, 0x00});  // shipFlagD 1

  const Block travels4 = patterned(132, 1);
  const Block avoids4 = patterned(132, 2);
  const Block avoids5 = patterned(132, 3);

  putPlayer(4, player4);
  putPlayer(5, player5);
  putShip(4, ship);
  putShip(5, ship);
  putBank(3, {0x8A, 0x00, 0x00, 0x00, 0x00, 0x7A});  // 1000, for slot 4
  putBank(4, {0x8A, 0x00, 0x00, 0x00, 0x00, 0xFA});  // -1000, for slot 5
  putTravels(4, travels4);                           // no travels record for slot 5
  putAvoids(4, avoids4);
  putAvoids(5, avoids5);

  runPhase();

  Block user4(1426, 0);
  putBytes(user4, 0, bytesAt(player4, 0, 84));  // both texts whole
  putBytes(user4, 84, {0x9A, 0x37});            // dayStamp 14234
  putBytes(user4, 86, {0xC4, 0xFF});
  putBytes(user4, 88, {0x1A, 0x18});  // 6170
  putBytes(user4, 93, travels4);
  putBytes(user4, 718, avoids4);
  putBytes(user4, 1363, {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x8F, 0x40});  // 1000.0
  putBytes(user4, 1397, {1, 1, 1});
  putBytes(user4, 1401, {0x59, 0x01});        // sector 345
  putBytes(user4, 1403, {0xFF, 0x32, 0x01});  // numberH 255, numberI 50, inUse
  putBytes(user4, 1406, {0xC7, 0xCF});
  putBytes(user4, 1408, {0x01, 0x00});  // secondSector 1 for a player in use
  putBytes(user4, 1410, {0x00, 0x83, 0xFF, 0xFF});
  putBytes(user4, 1414, {0x00, 0x7D, 0x00, 0x00});
  putBytes(user4, 1418, {0x03, 0x00});
  putBytes(user4, 1420, {0x82, 0x00, 0x00, 0x00, 0x00, 0x00});  // 2
  EXPECT_EQ(userRecord(4), user4);

  Block ship4(156, 0);
  putBytes(ship4, 0, bytesAt(ship, 0, 77));  // both texts whole
  putBytes(ship4, 88, {0x01});
  putBytes(ship4, 89, {0xDC, 0x05, 0x00, 0x00});
  putBytes(ship4, 93, {0x30, 0x75, 0x00, 0x00});
  putBytes(ship4, 97, {0x01, 0xFA, 0xFA, 0x00, 0x11});
  putBytes(ship4, 102, {0x59, 0x01, 0xC7, 0xCF, 0x03, 0x00});
  putBytes(ship4, 108, {0xF4, 0x7E, 0x00, 0x00});
  putBytes(ship4, 112, {0x0F, 0x1A, 0x01, 0x03, 0x00, 0x02, 0x00, 0x7D, 0x00});
  putBytes(ship4, 127, {0x20, 0x4E, 0x96, 0x00, 0x0A, 0x05, 0xDB, 0x05, 0x19, 0x00, 0x0A, 0x00});
  putBytes(ship4, 139, {0x00, 0x00, 0x01});
  EXPECT_EQ(shipRecord(4), ship4);

  Block user5(1426, 0);
  putBytes(user5, 0, bytesAt(player5, 0, 42));
  putBytes(user5, 84, {0x9A, 0x37});  // the stored in-use value counts here
  putBytes(user5, 88, {0x30, 0x75});  // 30000
  putBytes(user5, 718, avoids5);
  putBytes(user5, 1401, {0x59, 0x01});  // slot 4's location
  putBytes(user5, 1406, {0xC7, 0xCF});
  putBytes(user5, 1420, {0x9D, 0x00, 0x00, 0x18, 0x0D, 0x0F});  // 300,000,000
  EXPECT_EQ(userRecord(5), user5);

  Block ship5(156, 0);
  putBytes(ship5, 102, {0x59, 0x01, 0xC7, 0xCF});  // slot 4's location
  putBytes(ship5, 112, {0x01});
  EXPECT_EQ(shipRecord(5), ship5);

  // Records 1 and 2 were never written: the files grew to record 152 only.
  EXPECT_EQ(fs.file("NEW/SLUSER.DAT").size(), 152u * 1426u);
  EXPECT_EQ(fs.file("NEW/SLSHIP.DAT").size(), 152u * 156u);
  EXPECT_EQ(recordOf("NEW/SLUSER.DAT", 1426, 1), Block(1426, 0));
}

// The phase sets every byte of both records for each slot except the
// reserved ranges and, for a location code outside every band, the location
// fields. Over buffers that hold other bytes (as they would if a record of
// the same kind had left them there) exactly those bytes show through.
TEST_F(PlayersAndShipsTest, SetsEveryByteButTheReservedAndTheUnsetLocation) {
  std::fill(state.buffers.targetUser.begin(), state.buffers.targetUser.end(), 0xEE);
  std::fill(state.buffers.targetShip.begin(), state.buffers.targetShip.end(), 0xDD);
  putPlayer(3, playerSlot(0, -1));
  runPhase();

  Block user(1426, 0);
  putBytes(user, 90, Block(3, 0xEE));
  putBytes(user, 1343, Block(20, 0xEE));
  putBytes(user, 1371, Block(26, 0xEE));
  putBytes(user, 1400, {0xEE, 0xEE, 0xEE});  // reserved, then locationSector
  putBytes(user, 1406, {0xEE, 0xEE});        // locationDetail
  EXPECT_EQ(userRecord(3), user);

  Block ship(156, 0);
  putBytes(ship, 102, Block(4, 0xDD));  // locationSector, locationDetail
  putBytes(ship, 112, {0x01});          // shipNumberB of a ship not in use
  putBytes(ship, 116, {0xDD});          // locationFlag
  putBytes(ship, 121, Block(6, 0xDD));
  putBytes(ship, 144, Block(8, 0xDD));
  putBytes(ship, 153, Block(3, 0xDD));
  EXPECT_EQ(shipRecord(3), ship);
}

using TargetField = std::variant<UInt8Field, Int16Field, Int32Field>;

std::int32_t valueOf(const Block& record, TargetField field) {
  return std::visit([&](auto f) -> std::int32_t { return get(record, f); }, field);
}

// One number rule: an old field of the player slot or of the ship record, the
// field of the player or ship record it goes to, and old values with what is
// written for them.
using Cases = std::vector<std::pair<std::int16_t, std::int32_t>>;
struct NumberRule {
  const char* name;
  bool fromShip;
  Int16Field from;
  bool toShip;
  TargetField to;
  Cases cases;
};

NumberRule playerToUser(const char* name, Int16Field from, TargetField to, Cases cases) {
  return {name, false, from, false, to, std::move(cases)};
}
NumberRule playerToShip(const char* name, Int16Field from, TargetField to, Cases cases) {
  return {name, false, from, true, to, std::move(cases)};
}
NumberRule shipToShip(const char* name, Int16Field from, TargetField to, Cases cases) {
  return {name, true, from, true, to, std::move(cases)};
}

class NumberRulesTest : public PlayersAndShipsTest {
 protected:
  // Gives each case a slot of its own (from slot 3 on) holding the given
  // in-use value at sector 1, runs the phase once and checks every case.
  void expectRules(std::int16_t inUse, const std::vector<NumberRule>& rules) {
    std::int32_t n = 3;
    for (const NumberRule& rule : rules) {
      for (const auto& [old, written] : rule.cases) {
        ASSERT_LE(n, 152) << "too many cases for one pass";
        Block player = playerSlot(inUse);
        Block ship(115, 0);
        set(rule.fromShip ? ship : player, rule.from, old);
        putPlayer(n, player);
        putShip(n, ship);
        ++n;
      }
    }
    runPhase();
    n = 3;
    for (const NumberRule& rule : rules) {
      for (const auto& [old, written] : rule.cases) {
        const Block target = rule.toShip ? shipRecord(n) : userRecord(n);
        EXPECT_EQ(valueOf(target, rule.to), written) << rule.name << " of " << old;
        ++n;
      }
    }
  }
};

TEST_F(NumberRulesTest, PlayerValuesOfAPlayerInUse) {
  expectRules(
      1, {
             playerToUser(
                 "partyRef", P::partyRef, U::partyRef,
                 {{-32768, 0}, {-61, 0}, {-60, -60}, {0, 0}, {151, 151}, {152, 0}, {32767, 0}}),
             playerToUser("numberA", P::numberA, U::numberA,
                          {{-32768, 0}, {-3, 0}, {0, 0}, {1, 5}, {6000, 30000}, {6001, 30000}}),
             playerToUser("numberH", P::numberH, U::numberH,
                          {{-1, 0}, {0, 0}, {255, 255}, {256, 255}, {32767, 255}}),
             playerToUser("numberI", P::numberI, U::numberI,
                          {{-1, 0}, {0, 0}, {50, 50}, {51, 0}, {32767, 0}}),
             playerToUser("secondSector", P::secondSector, U::secondSector,
                          {{-32768, 1}, {-1, 1}, {0, 0}, {1000, 1000}, {1001, 1}}),
             playerToUser("numberK", P::numberK, U::numberK,
                          {{-32768, 0}, {-32001, 0}, {-32000, -32000}, {32000, 32000}, {32001, 0}}),
             playerToUser("numberL", P::numberL, U::numberL,
                          {{-1, 0}, {0, 0}, {32000, 32000}, {32001, 0}}),
             playerToShip("numberB", P::numberB, T::numberB,
                          {{-1, 0}, {1500, 1500}, {2000, 2000}, {2001, 2000}}),
             playerToShip("numberC", P::numberC, T::numberC,
                          {{-1, 0}, {30000, 30000}, {30001, 30000}}),
             playerToShip("numberD", P::numberD, T::numberD,
                          {{-1, 1}, {0, 1}, {1, 1}, {250, 250}, {251, 250}}),
             playerToShip("numberE", P::numberE, T::numberE,
                          {{-1, 0}, {0, 0}, {250, 250}, {251, 250}}),
             playerToShip("numberF", P::numberF, T::numberF,
                          {{-1, 0}, {0, 0}, {250, 250}, {251, 250}}),
             playerToShip("numberG", P::numberG, T::numberG,
                          {{-1, 0}, {0, 0}, {250, 250}, {251, 250}}),
             playerToShip("numberJ", P::numberJ, T::numberJ,
                          {{-1, 0}, {0, 0}, {250, 250}, {32767, 250}}),
         });
}

TEST_F(NumberRulesTest, ShipValuesOfAShipInUse) {
  expectRules(
      1,
      {
          shipToShip("shipNumberA", S::shipNumberA, T::shipNumberA,
                     {{-1, 0}, {32500, 32500}, {32501, 32500}}),
          shipToShip("shipNumberB", S::shipNumberB, T::shipNumberB,
                     {{-1, 0}, {0, 0}, {15, 15}, {16, 0}}),
          shipToShip("shipNumberC", S::shipNumberC, T::shipNumberC, {{-1, 0}, {26, 26}, {27, 26}}),
          shipToShip("shipFlagA", S::shipFlagA, T::shipFlagA,
                     {{-32768, 0}, {0, 0}, {1, 1}, {32767, 1}}),
          shipToShip("shipNumberD", S::shipNumberD, T::shipNumberD, {{-1, 0}, {5, 5}, {6, 5}}),
          shipToShip("shipNumberE", S::shipNumberE, T::shipNumberE, {{-1, 0}, {2, 2}, {3, 2}}),
          shipToShip("shipNumberF", S::shipNumberF, T::shipNumberF, {{-1, 0}, {10, 10}, {11, 10}}),
          shipToShip("shipNumberG", S::shipNumberG, T::shipNumberG,
                     {{-1, 0}, {125, 125}, {126, 125}}),
          shipToShip("shipNumberH", S::shipNumberH, T::shipNumberH,
                     {{-1, 0}, {32500, 32500}, {32501, 32500}}),
          shipToShip("shipNumberI", S::shipNumberI, T::shipNumberI,
                     {{-1, 0}, {150, 150}, {151, 150}}),
          shipToShip("shipNumberJ", S::shipNumberJ, T::shipNumberJ, {{-1, 0}, {10, 10}, {11, 10}}),
          shipToShip("shipNumberK", S::shipNumberK, T::shipNumberK, {{-1, 0}, {5, 5}, {6, 5}}),
          shipToShip("shipNumberL", S::shipNumberL, T::shipNumberL,
                     {{-1, 0}, {1500, 1500}, {1501, 1500}}),
          shipToShip("shipNumberM", S::shipNumberM, T::shipNumberM, {{-1, 0}, {25, 25}, {26, 25}}),
          shipToShip("shipNumberN", S::shipNumberN, T::shipNumberN, {{-1, 0}, {10, 10}, {11, 10}}),
          shipToShip("shipFlagB", S::shipFlagB, T::shipFlagB,
                     {{-1, 0}, {0, 0}, {1, 1}, {32767, 1}}),
          shipToShip("shipFlagC", S::shipFlagC, T::shipFlagC,
                     {{-1, 0}, {0, 0}, {1, 1}, {32767, 1}}),
          shipToShip("shipFlagD", S::shipFlagD, T::shipFlagD,
                     {{-1, 0}, {0, 0}, {1, 1}, {32767, 1}}),
      });
}

// An empty slot still carries its player values over, but its ship holds
// nothing: every ship value is 0 except shipNumberB, which is 1.
TEST_F(NumberRulesTest, ValuesOfAnEmptySlot) {
  expectRules(0, {
                     playerToUser("partyRef", P::partyRef, U::partyRef, {{-60, -60}, {152, 0}}),
                     playerToUser("numberA", P::numberA, U::numberA, {{6001, 30000}, {7, 35}}),
                     playerToUser("numberH", P::numberH, U::numberH, {{256, 255}}),
                     playerToUser("numberI", P::numberI, U::numberI, {{50, 50}, {51, 0}}),
                     playerToUser("secondSector", P::secondSector, U::secondSector,
                                  {{-1, 0}, {1000, 1000}, {1001, 0}}),
                     playerToUser("numberK", P::numberK, U::numberK, {{-32000, -32000}}),
                     playerToUser("numberL", P::numberL, U::numberL, {{32000, 32000}, {-1, 0}}),
                     playerToShip("numberB", P::numberB, T::numberB, {{1500, 0}}),
                     playerToShip("numberC", P::numberC, T::numberC, {{30000, 0}}),
                     playerToShip("numberD", P::numberD, T::numberD, {{0, 0}, {5, 0}}),
                     playerToShip("numberE", P::numberE, T::numberE, {{250, 0}}),
                     playerToShip("numberF", P::numberF, T::numberF, {{250, 0}}),
                     playerToShip("numberG", P::numberG, T::numberG, {{250, 0}}),
                     playerToShip("numberJ", P::numberJ, T::numberJ, {{250, 0}}),
                     shipToShip("shipNumberA", S::shipNumberA, T::shipNumberA, {{32500, 0}}),
                     shipToShip("shipNumberB", S::shipNumberB, T::shipNumberB,
                                {{-1, 1}, {0, 1}, {5, 1}, {16, 1}}),
                     shipToShip("shipNumberC", S::shipNumberC, T::shipNumberC, {{26, 0}}),
                     shipToShip("shipFlagA", S::shipFlagA, T::shipFlagA, {{1, 0}}),
                     shipToShip("shipNumberD", S::shipNumberD, T::shipNumberD, {{5, 0}}),
                     shipToShip("shipNumberE", S::shipNumberE, T::shipNumberE, {{2, 0}}),
                     shipToShip("shipNumberF", S::shipNumberF, T::shipNumberF, {{10, 0}}),
                     shipToShip("shipNumberG", S::shipNumberG, T::shipNumberG, {{125, 0}}),
                     shipToShip("shipNumberH", S::shipNumberH, T::shipNumberH, {{32500, 0}}),
                     shipToShip("shipNumberI", S::shipNumberI, T::shipNumberI, {{150, 0}}),
                     shipToShip("shipNumberJ", S::shipNumberJ, T::shipNumberJ, {{10, 0}}),
                     shipToShip("shipNumberK", S::shipNumberK, T::shipNumberK, {{5, 0}}),
                     shipToShip("shipNumberL", S::shipNumberL, T::shipNumberL, {{1500, 0}}),
                     shipToShip("shipNumberM", S::shipNumberM, T::shipNumberM, {{25, 0}}),
                     shipToShip("shipNumberN", S::shipNumberN, T::shipNumberN, {{10, 0}}),
                     shipToShip("shipFlagB", S::shipFlagB, T::shipFlagB, {{1, 0}}),
                     shipToShip("shipFlagC", S::shipFlagC, T::shipFlagC, {{1, 0}}),
                     shipToShip("shipFlagD", S::shipFlagD, T::shipFlagD, {{1, 0}}),
                 });
}

TEST_F(PlayersAndShipsTest, AStoredInUseAboveZeroMarksAPlayer) {
  struct Case {
    std::int32_t slot;
    std::int16_t inUse;
    bool player;
  };
  const Case cases[] = {{3, 1, true},   {4, 30000, true},   {5, 32767, true}, {6, 0, false},
                        {7, -5, false}, {8, -32768, false}, {152, 1, true}};
  for (const Case& c : cases) putPlayer(c.slot, playerSlot(c.inUse));
  runPhase();
  for (const Case& c : cases) {
    const Block user = userRecord(c.slot);
    const Block ship = shipRecord(c.slot);
    const std::int32_t flag = c.player ? 1 : 0;
    const std::int32_t number = c.player ? c.slot - 1 : 0;
    EXPECT_EQ(get(user, U::inUse), flag) << c.inUse;
    EXPECT_EQ(get(user, U::flagA), flag) << c.inUse;
    EXPECT_EQ(get(user, U::flagB), flag) << c.inUse;
    EXPECT_EQ(get(user, U::flagC), flag) << c.inUse;
    EXPECT_EQ(get(user, U::playerNumber), number) << c.inUse;
    EXPECT_EQ(get(user, U::dayStamp), c.player ? kToday - 1 : 0) << c.inUse;
    EXPECT_EQ(get(ship, T::inUse), flag) << c.inUse;
    EXPECT_EQ(get(ship, T::ownerNumber), number) << c.inUse;
  }
}

TEST_F(PlayersAndShipsTest, DayStampWrapsInSixteenBits) {
  putPlayer(3, playerSlot(1));
  state.today = -32768;
  runPhase();
  EXPECT_EQ(get(userRecord(3), U::dayStamp), 32767);
  state.today = 0;
  runPhaseAgain();
  EXPECT_EQ(get(userRecord(3), U::dayStamp), -1);
}

// The three bands of the location code, and codes outside them, which leave
// the slot empty and the location fields as the slot before set them.
TEST_F(PlayersAndShipsTest, LocationCodeBands) {
  struct Case {
    std::int16_t code;
    std::int16_t detail;  // the old locationDetail
    std::int16_t sector;  // as written, also when carried over
    std::uint8_t flag;
    std::int16_t writtenDetail;
    bool inUse;
  };
  const Case cases[] = {
      {0, 11, 0, 0, 0, true},           {1000, 11, 1000, 0, 0, true},
      {1001, 11, 1, 1, 0, true},        {-1, 11, 1, 1, 0, false},  // carries 1001's
      {2000, 11, 1000, 1, 0, true},     {2001, 77, 1, 0, 77, true},
      {3001, 11, 1, 0, 77, false},      {3000, -5, 1000, 0, -5, true},
      {-32768, 11, 1000, 0, -5, false}, {32767, 11, 1000, 0, -5, false},
      {1500, 99, 500, 1, 0, true},      {500, 99, 500, 0, 0, true},
  };
  std::int32_t n = 3;
  for (const Case& c : cases) {
    Block player = playerSlot(1, c.code);
    set(player, P::locationDetail, c.detail);
    putPlayer(n++, player);
  }
  runPhase();
  n = 3;
  for (const Case& c : cases) {
    const Block user = userRecord(n);
    const Block ship = shipRecord(n);
    EXPECT_EQ(get(user, U::locationSector), c.sector) << c.code;
    EXPECT_EQ(get(user, U::locationDetail), c.writtenDetail) << c.code;
    EXPECT_EQ(get(ship, T::locationSector), c.sector) << c.code;
    EXPECT_EQ(get(ship, T::locationDetail), c.writtenDetail) << c.code;
    EXPECT_EQ(get(ship, T::locationFlag), c.flag) << c.code;
    EXPECT_EQ(get(user, U::inUse), c.inUse ? 1 : 0) << c.code;
    EXPECT_EQ(get(ship, T::ownerNumber), c.inUse ? n - 1 : 0) << c.code;
    ++n;
  }
}

// The target buffers are never cleared, also not between two passes of the
// phase on the same run state: a first slot with an unusable location shows
// zero location fields at program start and slot 152's after a restart.
TEST_F(PlayersAndShipsTest, LocationCarriesOverFromTheLastSlotOfAnEarlierPass) {
  putPlayer(3, playerSlot(1, -1));
  Block last = playerSlot(1, 2777);
  set(last, P::locationDetail, std::int16_t{4242});
  putPlayer(152, last);

  runPhase();
  EXPECT_EQ(get(userRecord(3), U::locationSector), 0);
  EXPECT_EQ(get(userRecord(3), U::locationDetail), 0);
  EXPECT_EQ(get(userRecord(152), U::locationSector), 777);
  EXPECT_EQ(get(userRecord(152), U::playerNumber), 151);
  EXPECT_EQ(get(shipRecord(152), T::ownerNumber), 151);

  // The second pass finds slot 152 in the second band; slot 3 comes first and
  // still sees what the first pass left.
  set(last, P::locationCode, std::int16_t{1500});
  putPlayer(152, last);
  runPhaseAgain();
  const Block user = userRecord(3);
  const Block ship = shipRecord(3);
  EXPECT_EQ(get(user, U::locationSector), 777);
  EXPECT_EQ(get(user, U::locationDetail), 4242);
  EXPECT_EQ(get(ship, T::locationSector), 777);
  EXPECT_EQ(get(ship, T::locationDetail), 4242);
  EXPECT_EQ(get(ship, T::locationFlag), 0);
  EXPECT_EQ(get(user, U::inUse), 0);
  EXPECT_EQ(get(userRecord(152), U::locationSector), 500);
  EXPECT_EQ(get(shipRecord(152), T::locationFlag), 1);
}

TEST_F(PlayersAndShipsTest, TextsAreKeptWholeOrBlanked) {
  struct Case {
    const char* name;
    std::int16_t inUse;
    std::int16_t locationCode;
    std::uint8_t playerA, playerB, shipA, shipB;  // length bytes
    bool keepPlayerA, keepPlayerB, keepShipA, keepShipB;
  };
  const Case cases[] = {
      {"shortest texts", 1, 1, 1, 1, 0, 28, true, true, true, true},
      {"longest texts", 1, 1, 41, 41, 45, 28, true, true, true, true},
      {"empty player text", 1, 1, 0, 5, 5, 27, false, true, true, false},
      {"one past the capacity", 1, 1, 42, 41, 46, 29, false, true, false, false},
      {"largest length byte", 1, 1, 5, 255, 255, 255, true, false, false, false},
      {"empty slot", 0, 1, 5, 5, 5, 28, false, false, false, false},
      {"negative in-use", -5, 1, 5, 5, 5, 28, false, false, false, false},
      {"stored player, unusable location", 7, 3001, 5, 5, 5, 28, true, true, false, false},
  };
  std::int32_t n = 3;
  for (const Case& c : cases) {
    Block player = playerSlot(c.inUse, c.locationCode);
    putBytes(player, 0, patterned(42, n));
    putBytes(player, 42, patterned(42, n + 100));
    putBytes(player, 0, {c.playerA});
    putBytes(player, 42, {c.playerB});
    Block ship = patterned(115, n + 50);
    putBytes(ship, 0, {c.shipA});
    putBytes(ship, 46, {c.shipB});
    putPlayer(n, player);
    putShip(n, ship);
    ++n;
  }
  runPhase();
  n = 3;
  for (const Case& c : cases) {
    const Block player = recordOf("OLD/SLDATA.DAT", 126, n);
    const Block ship = recordOf("OLD/SHIPFILE.DAT", 115, n);
    const Block user = userRecord(n);
    const Block target = shipRecord(n);
    const auto expected = [](const Block& source, std::size_t offset, std::size_t width,
                             bool keep) {
      return keep ? bytesAt(source, offset, width) : Block(width, 0);
    };
    EXPECT_EQ(bytesOf(user, U::textA), expected(player, 0, 42, c.keepPlayerA)) << c.name;
    EXPECT_EQ(bytesOf(user, U::textB), expected(player, 42, 42, c.keepPlayerB)) << c.name;
    EXPECT_EQ(bytesOf(target, T::textA), expected(ship, 0, 46, c.keepShipA)) << c.name;
    EXPECT_EQ(bytesOf(target, T::textB), expected(ship, 46, 31, c.keepShipB)) << c.name;
    ++n;
  }
}

// The amount and the bank balance carry over by the same rule; the bank
// record of slot n is record n - 1.
TEST_F(PlayersAndShipsTest, AmountsAreNormalised) {
  struct Case {
    Block stored;
    double value;
    Block encoded;
  };
  const Case cases[] = {
      {{0x82, 0, 0, 0, 0, 0x20}, 2.0, {0x82, 0, 0, 0, 0, 0}},  // 2.5
      {{0x82, 0, 0, 0, 0, 0x60}, 4.0, {0x83, 0, 0, 0, 0, 0}},  // 3.5
      {{0x81, 0, 0, 0, 0, 0}, 1.0, {0x81, 0, 0, 0, 0, 0}},
      {{0x9E, 0, 0, 0x18, 0x0D, 0x0F}, 3e8, {0x9D, 0, 0, 0x18, 0x0D, 0x0F}},  // 6e8 halved
      {{0xC8, 0, 0, 0, 0, 0}, 268435456.0, {0x9D, 0, 0, 0, 0, 0}},            // exponent byte 200
      {{0x9D, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}, 536870912.0, {0x9E, 0, 0, 0, 0, 0}},
      {{0x8A, 0, 0, 0, 0, 0xFA}, 0.0, {0, 0, 0, 0, 0, 0}},  // -1000
      {{0x81, 0, 0, 0, 0, 0x80}, 0.0, {0, 0, 0, 0, 0, 0}},  // -1
      {{0, 0, 0, 0, 0, 0x01}, 0.0, {0, 0, 0, 0, 0, 0}},     // below 2^-128
      {{0, 0, 0, 0, 0, 0}, 0.0, {0, 0, 0, 0, 0, 0}},
  };
  std::int32_t n = 3;
  for (const Case& c : cases) {
    Block player = playerSlot(static_cast<std::int16_t>(n % 2));  // in use or not: no matter
    putBytes(player, 120, c.stored);
    putPlayer(n, player);
    putBank(n - 1, c.stored);
    ++n;
  }
  runPhase();
  n = 3;
  for (const Case& c : cases) {
    const Block user = userRecord(n);
    EXPECT_EQ(bytesOf(user, U::amount), c.encoded) << c.value;
    EXPECT_EQ(get(user, U::bankBalance), c.value) << c.value;
    if (c.value == 0.0) {
      EXPECT_EQ(bytesAt(user, 1363, 8), Block(8, 0)) << "not a negative zero";
    }
    ++n;
  }
}

TEST_F(PlayersAndShipsTest, MissingAndShortCompanionFilesReadAsZeroBytes) {
  // No "SHIPFILE.DAT" and no "AVOIDS.DAT"; "GALABANK.DAT" holds 100 records,
  // "TRAVELS.DAT" ten records and 50 bytes of an eleventh.
  for (std::int32_t n = kFirstPlayerSlot; n <= kLastPlayerSlot; ++n) {
    Block player = playerSlot(1);
    set(player, P::numberB, std::int16_t{9});
    putPlayer(n, player);
  }
  for (std::int32_t r = 1; r <= 100; ++r) {
    const Real6 balance = encodeReal6(r * 10);
    putBank(r, Block(balance.begin(), balance.end()));
  }
  for (std::int32_t n = 1; n <= 10; ++n) putTravels(n, patterned(132, n));
  putTravels(11, patterned(50, 11));

  runPhase();
  for (std::int32_t n = kFirstPlayerSlot; n <= kLastPlayerSlot; ++n) {
    const Block user = userRecord(n);
    const Block ship = shipRecord(n);
    EXPECT_EQ(get(user, U::bankBalance), n <= 101 ? (n - 1) * 10.0 : 0.0) << n;
    Block travels(625, 0);
    if (n <= 10) putBytes(travels, 0, patterned(132, n));
    if (n == 11) putBytes(travels, 0, patterned(50, 11));
    EXPECT_EQ(bytesOf(user, U::travelsBlock), travels) << n;
    EXPECT_EQ(bytesOf(user, U::avoidsBlock), Block(625, 0)) << n;
    // A ship in use whose own values are all zero.
    EXPECT_EQ(get(ship, T::inUse), 1) << n;
    EXPECT_EQ(get(ship, T::numberB), 9) << n;
    EXPECT_EQ(get(ship, T::shipNumberB), 0) << n;
    EXPECT_EQ(bytesAt(ship, 0, 88), Block(88, 0)) << n;
    EXPECT_EQ(bytesAt(ship, 108, 48), Block(48, 0)) << n;
  }
  // Read as empty files, and not created.
  EXPECT_FALSE(fs.exists("OLD/SHIPFILE.DAT"));
  EXPECT_FALSE(fs.exists("OLD/AVOIDS.DAT"));
}

// Every file is read once, as the first player slot begins, before its
// first dot: the travels and avoids records of every slot through slot 13,
// which shares the open of their own slots. The players and ships are
// written when their files are closed, each with one write; the dots come as
// every third slot begins.
TEST_F(PlayersAndShipsTest, OrderOfFileOperationsAndProgress) {
  for (const char* name :
       {"SHIPFILE.DAT", "GALABANK.DAT", "FERRENGI.DAT", "TRAVELS.DAT", "AVOIDS.DAT"}) {
    fs.putFile("OLD/" + std::string(name), {});
  }
  openFiles();
  std::vector<std::string> log;
  fs.setFaultRule([&](MemoryFileSystem::Operation op, const std::string& path) {
    if (op == MemoryFileSystem::Operation::kFlush) return 0;
    const char* verb = op == MemoryFileSystem::Operation::kOpen   ? "open "
                       : op == MemoryFileSystem::Operation::kRead ? "read "
                                                                  : "write ";
    std::string entry = verb + path;
    if (path == "OLD/SLDATA.DAT") entry += " after " + std::to_string(dotsPrinted()) + " dots";
    log.push_back(entry);
    return 0;
  });
  convertPlayersAndShips(state);
  EXPECT_EQ(log, (std::vector<std::string>{
                     "read OLD/SLDATA.DAT after 0 dots",
                     "read OLD/SHIPFILE.DAT",
                     "read OLD/GALABANK.DAT",
                     "read OLD/TRAVELS.DAT",
                     "read OLD/AVOIDS.DAT",
                 }));
  EXPECT_EQ(dotsPrinted(), 50);
  // Once by the file set, and for reading only.
  EXPECT_EQ(fs.readOpenCount("OLD/TRAVELS.DAT"), 1);
  EXPECT_EQ(fs.readOpenCount("OLD/AVOIDS.DAT"), 1);
  EXPECT_EQ(fs.openCount("OLD/TRAVELS.DAT") + fs.openCount("OLD/AVOIDS.DAT"), 0);
  EXPECT_FALSE(state.files.isOpen(slot::kScratch));
  EXPECT_EQ(fs.openFiles(), 12);
  log.clear();
  state.files.closeAll();
  EXPECT_EQ(log, (std::vector<std::string>{"write NEW/SLUSER.DAT", "write NEW/SLSHIP.DAT"}));
  EXPECT_EQ(fs.file("NEW/SLUSER.DAT").size(), 152u * 1426);
}

}  // namespace
}  // namespace slconvert
