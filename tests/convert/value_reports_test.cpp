// What the phases tell a value observer: for each rule applied, the 2.05 file,
// record and item, the field, the value read and written, the rule, whether
// the value was repaired, and the 1.03 file and record it was read from; and
// that an observer changes nothing the conversion writes or shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "convert/phases.h"
#include "convert/recording_observer.h"
#include "encoding/real6.h"
#include "formats/field.h"
#include "formats/source_planet_record.h"
#include "formats/source_player_record.h"
#include "formats/source_port_record.h"
#include "formats/source_sector_record.h"
#include "formats/source_settings_record_a.h"
#include "formats/source_settings_record_b.h"
#include "support/patterned_game.h"
#include "support/phase_fixture.h"
#include "support/record_bytes.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::countedText;
using testing::putBytes;
using testing::RecordingObserver;
using testing::SeenValue;
using testing::textBlock;

constexpr const char* kSlData = "OLD/SLDATA.DAT";

void put(Block& record, const Real6Field& field, const Real6& stored) {
  set(Bytes(record), field, stored);
}

template <typename Field>
void put(Block& record, const Field& field, std::int16_t value) {
  set(Bytes(record), field, value);
}

class ValueReportsTest : public testing::PhaseFixture {
 protected:
  ValueReportsTest() { state.valueObserver = &observer; }

  // The reports of one field, which each rule gives once per record.
  SeenValue only(const std::string& file, std::int32_t record, const std::string& field) const {
    const std::vector<SeenValue> found = observer.of(file, record, field);
    EXPECT_EQ(found.size(), 1U) << file << " " << record << " " << field;
    return found.empty() ? SeenValue{} : found.front();
  }

  RecordingObserver observer;
};

TEST_F(ValueReportsTest, SettingsReportEachRuleOnceWithItsDot) {
  using A = SourceSettingsRecordA;
  using B = SourceSettingsRecordB;
  Block a(126, 0);
  Block b(126, 0);
  put(a, A::tier1, 300);
  put(a, A::value9, 61);
  // Exponent byte 200: the amount 2^71, decoded as if the byte were 157.
  put(a, A::amount, Real6{200, 0, 0, 0, 0, 0});
  // The 1.03 field holds 41 characters, the 2.05 field 25.
  const Block longText = textBlock(30, 'a');
  putBytes(b, B::messageText.offset, longText);
  putRecord(kSlData, 126, 1, a);
  putRecord(kSlData, 126, 2, b);
  openFiles();
  convertSettings(state);

  ASSERT_EQ(observer.seen.size(), 32U) << "one report per converted setting";
  EXPECT_EQ(dotsPrinted(), 32);
  // Rules 1 to 15 read the first settings record, the others the second.
  for (std::size_t i = 0; i < observer.seen.size(); ++i) {
    const SeenValue& v = observer.seen[i];
    EXPECT_EQ(std::make_tuple(v.file, v.record, v.item, v.from),
              std::make_tuple(std::string("SLCFIG.DAT"), 1, std::string("settings"),
                              std::string(i < 15 ? "SLDATA.DAT 1" : "SLDATA.DAT 2")))
        << v;
  }
  // In the order of the settings table; the presets are no rules.
  EXPECT_EQ(observer.seen.front().field, "playerRef");
  EXPECT_EQ(observer.seen[15].field, "messageText");
  EXPECT_EQ(observer.seen.back().field, "value4");
  EXPECT_TRUE(observer.of("SLCFIG.DAT", 1, "presetValue1").empty());

  EXPECT_EQ(only("SLCFIG.DAT", 1, "value9"), (SeenValue{"SLCFIG.DAT", 1, "settings", "value9", 61,
                                                        60, "above 0..60", true, "SLDATA.DAT 1"}));
  EXPECT_EQ(only("SLCFIG.DAT", 1, "tier1"), (SeenValue{"SLCFIG.DAT", 1, "settings", "tier1", 300,
                                                       300, "11..1000", false, "SLDATA.DAT 1"}));
  EXPECT_EQ(only("SLCFIG.DAT", 1, "amount"),
            (SeenValue{"SLCFIG.DAT", 1, "settings", "amount", std::ldexp(1.0, 71), 268435456,
                       "above 0..536870912", true, "SLDATA.DAT 1"}));
  const Block defaultText = countedText("BEWARE OF ZED ORMUN!", 26);
  EXPECT_EQ(only("SLCFIG.DAT", 1, "messageText"),
            (SeenValue{"SLCFIG.DAT", 1, "settings", "messageText", longText, defaultText,
                       "length above 1..25 -> default", true, "SLDATA.DAT 2"}));
}

TEST_F(ValueReportsTest, PlayersReportRepairsButNotWhatAFreeSlotDrops) {
  using P = SourcePlayerRecord;
  // Slot 18, player 17, in use: a negative bank balance.
  Block inUse(126, 0);
  put(inUse, P::inUse, 1);
  put(inUse, P::locationCode, 1500);
  putRecord(kSlData, 126, 18, inUse);
  const Real6 balance = encodeReal6(-120.0);
  putRecord("OLD/GALABANK.DAT", 6, 17, {balance.begin(), balance.end()});
  // Slot 19 is free: its long text is dropped with the slot, not repaired.
  Block free(126, 0);
  putBytes(free, P::textA.offset, textBlock(50, 'f'));
  put(free, P::locationCode, -1);
  putRecord(kSlData, 126, 19, free);
  // Slot 20 is in use but has no usable location: the player is dropped.
  Block lost(126, 0);
  put(lost, P::inUse, 1);
  put(lost, P::locationCode, 3001);
  putRecord(kSlData, 126, 20, lost);
  openFiles();
  convertPlayersAndShips(state);

  EXPECT_EQ(only("SLUSER.DAT", 18, "bankBalance"),
            (SeenValue{"SLUSER.DAT", 18, "player 17", "bankBalance", -120.0, 0,
                       "below 0..536870912", true, "GALABANK.DAT 17"}));
  EXPECT_EQ(only("SLUSER.DAT", 18, "locationSector"),
            (SeenValue{"SLUSER.DAT", 18, "player 17", "locationSector", 1500, 500, "0..3000", false,
                       "SLDATA.DAT 18"}));
  EXPECT_EQ(only("SLUSER.DAT", 19, "textA"),
            (SeenValue{"SLUSER.DAT", 19, "player 18", "textA", textBlock(50, 'f'), Block(42, 0),
                       "unused -> blank", false, "SLDATA.DAT 19"}));
  // An unusable code in a free slot is the free slot's value, no damage; the
  // location fields keep what slot 18 left.
  EXPECT_EQ(only("SLUSER.DAT", 19, "locationSector"),
            (SeenValue{"SLUSER.DAT", 19, "player 18", "locationSector", -1, 500,
                       "below 0..3000 -> empty slot", false, "SLDATA.DAT 19"}));
  EXPECT_EQ(only("SLUSER.DAT", 20, "locationSector"),
            (SeenValue{"SLUSER.DAT", 20, "player 19", "locationSector", 3001, 500,
                       "above 0..3000 -> empty slot", true, "SLDATA.DAT 20"}));
  // The ship of a dropped player takes its empty values.
  EXPECT_EQ(only("SLSHIP.DAT", 20, "numberD"),
            (SeenValue{"SLSHIP.DAT", 20, "ship 19", "numberD", 0, 0, "unused -> 0", false,
                       "SLDATA.DAT 20"}));
  EXPECT_EQ(only("SLSHIP.DAT", 20, "shipNumberB"),
            (SeenValue{"SLSHIP.DAT", 20, "ship 19", "shipNumberB", 0, 1, "unused -> 1", false,
                       "SHIPFILE.DAT 20"}));
}

TEST_F(ValueReportsTest, SectorsPortsAndPlanetsReportAtTheirRecords) {
  using S = SourceSectorRecord;
  using P = SourcePortRecord;
  using L = SourcePlanetRecord;
  // Sector 7 without a usable link, and with an owner for a count that is none.
  Block sector(126, 0);
  for (const Int16Field& link : S::links) put(sector, link, 2000);
  put(sector, S::countA, -5);
  put(sector, S::ownerA, 77);
  putRecord(kSlData, 126, S::recordNumber(7), sector);
  // Port 4 with a limit below its range.
  Block port(126, 0);
  put(port, P::limit1, 74);
  putRecord(kSlData, 126, P::recordNumber(4), port);
  // Planet 2 is free; planet 3 has a sector beyond the last.
  Block freePlanet(126, 0);
  put(freePlanet, L::quantity1, 12000);
  putRecord(kSlData, 126, L::recordNumber(2), freePlanet);
  Block lostPlanet(126, 0);
  put(lostPlanet, L::sector, 1001);
  put(lostPlanet, L::dayB, 5);
  putRecord(kSlData, 126, L::recordNumber(3), lostPlanet);
  openFiles();
  convertSectors(state);
  convertPorts(state);
  convertPlanets(state);

  // The links counted from 1, as the game counts a sector's links.
  EXPECT_EQ(only("SLSECT.DAT", 8, "links[1]"),
            (SeenValue{"SLSECT.DAT", 8, "sector 7", "links[1]", 2000, 1, "above 1..1000 -> 1", true,
                       "SLDATA.DAT 159"}));
  EXPECT_EQ(only("SLSECT.DAT", 8, "links[2]"),
            (SeenValue{"SLSECT.DAT", 8, "sector 7", "links[2]", 2000, 0, "above 1..1000 -> 0", true,
                       "SLDATA.DAT 159"}));
  EXPECT_EQ(only("SLSECT.DAT", 8, "countA"),
            (SeenValue{"SLSECT.DAT", 8, "sector 7", "countA", -5, 0, "below 0..30000", true,
                       "SLDATA.DAT 159"}));
  EXPECT_EQ(only("SLSECT.DAT", 8, "ownerA"),
            (SeenValue{"SLSECT.DAT", 8, "sector 7", "ownerA", 77, 0, "unused -> 0", false,
                       "SLDATA.DAT 159"}));
  EXPECT_EQ(only("SLPORT.DAT", 5, "limit1"),
            (SeenValue{"SLPORT.DAT", 5, "port 4", "limit1", 74, 75, "below 75..3250", true,
                       "SLDATA.DAT 1156"}));
  EXPECT_EQ(only("SLPLAN.DAT", 3, "quantity1"),
            (SeenValue{"SLPLAN.DAT", 3, "planet 2", "quantity1", 12000, 0, "unused -> 0", false,
                       "SLDATA.DAT 1554"}));
  EXPECT_EQ(only("SLPLAN.DAT", 4, "sector"),
            (SeenValue{"SLPLAN.DAT", 4, "planet 3", "sector", 1001, 0, "above 0..1000 -> 0", true,
                       "SLDATA.DAT 1555"}));
  // The steps after the sector see the slot freed.
  EXPECT_EQ(only("SLPLAN.DAT", 4, "dayB"), (SeenValue{"SLPLAN.DAT", 4, "planet 3", "dayB", 5, 0,
                                                      "unused -> 0", false, "SLDATA.DAT 1555"}));
}

// Converts a damaged game, every 1.03 file and the 2.05 configuration record
// of patterned bytes, phase after phase.
void convertWholeGame(testing::FreshRun& run) {
  testing::putPatternedGame(run.fs, 1);
  run.openFiles();
  for (Phase phase : conversionPhases()) phase(run.state);
}

TEST(ValueObserverTest, ChangesNothingTheConversionWritesOrShows) {
  testing::FreshRun plain;
  convertWholeGame(plain);
  testing::FreshRun observed;
  RecordingObserver observer;
  observed.state.valueObserver = &observer;
  convertWholeGame(observed);

  for (const char* file : {"NEW/SLCFIG.DAT", "NEW/SLUSER.DAT", "NEW/SLSHIP.DAT", "NEW/SLSECT.DAT",
                           "NEW/SLPORT.DAT", "NEW/SLPLAN.DAT", "NEW/FERRENGI.DAT"}) {
    EXPECT_EQ(observed.fs.file(file), plain.fs.file(file)) << file;
  }
  EXPECT_EQ(observed.console.transcript(), plain.console.transcript());

  // Every field is reported once per record; a repair is always a value the
  // test found outside its range, never one a free slot dropped.
  std::set<std::tuple<std::string, std::int32_t, std::string>> fields;
  int repairs = 0;
  for (const SeenValue& v : observer.seen) {
    EXPECT_TRUE(fields.insert({v.file, v.record, v.field}).second) << "reported twice: " << v;
    if (!v.repaired) continue;
    ++repairs;
    const bool outside = v.rule.starts_with("below ") || v.rule.starts_with("above ") ||
                         v.rule.starts_with("length below ") || v.rule.starts_with("length above ");
    EXPECT_TRUE(outside) << v;
  }
  EXPECT_GT(repairs, 1000) << "a damaged game has many values to repair";
  // The records carried over unchecked are never reported.
  EXPECT_TRUE(std::none_of(observer.seen.begin(), observer.seen.end(),
                           [](const SeenValue& v) { return v.file == "FERRENGI.DAT"; }));
  EXPECT_TRUE(observer.of("SLUSER.DAT", 3, "travelsBlock").empty());
}

}  // namespace
}  // namespace slconvert
