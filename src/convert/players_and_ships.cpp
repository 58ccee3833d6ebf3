// The players-and-ships phase: the 150 player slots of the 1.03 game, each
// with its ship, bank, travels and avoids records, into the 2.05 player record
// of "SLUSER.DAT" and ship record of "SLSHIP.DAT" of the same number.
//
// The two target buffers are never cleared: every field is set anew for each
// slot except the location fields, which a slot with an unusable location
// code leaves as the slot before it set them. The rules run in a fixed order
// because the in-use value changes on the way: the player's texts and day
// stamp see it as stored, everything from the in-use group on sees it after
// the location check.
#include <algorithm>
#include <cstdint>
#include <string>

#include "base/colour.h"
#include "convert/phases.h"
#include "convert/progress.h"
#include "convert/record_builder.h"
#include "convert/value_rules.h"
#include "formats/game_numbering.h"
#include "formats/source_avoids_record.h"
#include "formats/source_bank_record.h"
#include "formats/source_player_record.h"
#include "formats/source_ship_record.h"
#include "formats/source_travels_record.h"
#include "formats/target_ship_record.h"
#include "formats/target_user_record.h"
#include "game/file_table.h"

namespace slconvert {

namespace {

using Player = SourcePlayerRecord;
using Ship = SourceShipRecord;
using Bank = SourceBankRecord;
using User = TargetUserRecord;
using TargetShip = TargetShipRecord;

// The location code's bands: the sector itself, sector + 1000 (the second
// band, which sets the ship's location flag) and sector + 2000 (the third
// band, the only one that carries the location detail over).
constexpr std::int16_t kBandOffset = kSectorCount;
constexpr std::int16_t kLastLocationCode = 3 * kBandOffset;

// The one length of the 1.03 ship's textB that the 2.05 ship takes over.
constexpr std::size_t kShipTextBLength = 28;

// The 1.03 records of a player slot whose values the rules test.
struct SlotRecords {
  SourceRecord player;  // the slot itself, in "SLDATA.DAT"
  SourceRecord ship;    // its ship, in "SHIPFILE.DAT"
  SourceRecord bank;    // its bank account, in "GALABANK.DAT"
};

// Reads record n of a 1.03 companion file through the scratch slot, which is
// opened for this one read and closed again.
void readCompanion(RunState& state, const GameFile& file, std::int32_t n, Bytes buffer) {
  openGameFile(state.files, file, state.sourceDir, state.targetDir);
  state.files.read(file.slot, n, buffer);
  state.files.close(file.slot);
}

// A 625-byte block of the player record: the 132 bytes of the 1.03 record as
// stored, then zero bytes.
void fillBlock(ConstBytes content, Bytes block) {
  const auto rest = std::copy(content.begin(), content.end(), block.begin());
  std::fill(rest, block.end(), std::uint8_t{0});
}

// The location fields of both records from the slot's location code. Returns
// false, setting nothing, for a code outside every band.
bool convertLocation(ConstBytes player, Bytes user, Bytes ship) {
  const std::int16_t code = get(player, Player::locationCode);
  std::int16_t sector = 0;
  std::uint8_t flag = 0;
  std::int16_t detail = 0;
  if (inRange(code, 0, kBandOffset)) {
    sector = code;
  } else if (inRange(code, kBandOffset + 1, 2 * kBandOffset)) {
    sector = wrap16(code - kBandOffset);
    flag = 1;
  } else if (inRange(code, 2 * kBandOffset + 1, kLastLocationCode)) {
    sector = wrap16(code - 2 * kBandOffset);
    detail = get(player, Player::locationDetail);
  } else {
    return false;
  }
  set(user, User::locationSector, sector);
  set(ship, TargetShip::locationSector, sector);
  set(ship, TargetShip::locationFlag, flag);
  set(user, User::locationDetail, detail);
  set(ship, TargetShip::locationDetail, detail);
  return true;
}

// The location test as the report names it: "0..3000", or the code outside
// every band and the slot left empty.
std::string describeLocation(std::int16_t code) {
  const NumberRule bands = clamp(0, kLastLocationCode);
  const RuleOutcome outcome = bands.apply(code).outcome;
  return bands.describe(outcome) + (outcome == RuleOutcome::kKept ? "" : " -> empty slot");
}

// The ship's own values, each brought into range by its rule: first those
// the player slot holds, then those of the ship record. A ship not in use
// gets each field's empty value instead.
void convertShipValues(ConstBytes player, ConstBytes source, const SlotRecords& records,
                       RecordBuilder& ship, Bytes record, bool inUse) {
  using S = TargetShip;
  ship.readingFrom(records.player);
  ship.apply(S::numberB, clamp(0, 2000).onlyIf(inUse), get(player, Player::numberB));
  ship.apply(S::numberC, clamp(0, 30000).onlyIf(inUse), get(player, Player::numberC));
  ship.apply(S::numberD, clamp(1, 250).onlyIf(inUse), get(player, Player::numberD));
  ship.apply(S::numberE, clamp(0, 250).onlyIf(inUse), get(player, Player::numberE));
  ship.apply(S::numberF, clamp(0, 250).onlyIf(inUse), get(player, Player::numberF));
  ship.apply(S::numberG, clamp(0, 250).onlyIf(inUse), get(player, Player::numberG));
  ship.apply(S::numberJ, clamp(0, 250).onlyIf(inUse), get(player, Player::numberJ));
  ship.readingFrom(records.ship);
  ship.apply(S::shipNumberA, clamp(0, 32500).onlyIf(inUse), get(source, Ship::shipNumberA));
  // An empty ship still has a shipNumberB of 1.
  ship.apply(S::shipNumberB, keptOr(0, 15, 0).onlyIf(inUse, 1), get(source, Ship::shipNumberB));
  ship.apply(S::shipNumberC, clamp(0, 26).onlyIf(inUse), get(source, Ship::shipNumberC));
  ship.apply(S::shipFlagA, flag().onlyIf(inUse), get(source, Ship::shipFlagA));
  ship.apply(S::shipNumberD, clamp(0, 5).onlyIf(inUse), get(source, Ship::shipNumberD));
  ship.apply(S::shipNumberE, clamp(0, 2).onlyIf(inUse), get(source, Ship::shipNumberE));
  ship.apply(S::shipNumberF, clamp(0, 10).onlyIf(inUse), get(source, Ship::shipNumberF));
  ship.apply(S::shipNumberG, clamp(0, 125).onlyIf(inUse), get(source, Ship::shipNumberG));
  set(record, S::zeroedB, std::uint8_t{0});
  ship.apply(S::shipNumberH, clamp(0, 32500).onlyIf(inUse), get(source, Ship::shipNumberH));
  ship.apply(S::shipNumberI, clamp(0, 150).onlyIf(inUse), get(source, Ship::shipNumberI));
  ship.apply(S::shipNumberJ, clamp(0, 10).onlyIf(inUse), get(source, Ship::shipNumberJ));
  ship.apply(S::shipNumberK, clamp(0, 5).onlyIf(inUse), get(source, Ship::shipNumberK));
  ship.apply(S::shipNumberL, clamp(0, 1500).onlyIf(inUse), get(source, Ship::shipNumberL));
  ship.apply(S::shipNumberM, clamp(0, 25).onlyIf(inUse), get(source, Ship::shipNumberM));
  ship.apply(S::shipNumberN, clamp(0, 10).onlyIf(inUse), get(source, Ship::shipNumberN));
  ship.apply(S::shipFlagB, flag().onlyIf(inUse), get(source, Ship::shipFlagB));
  ship.apply(S::shipFlagC, flag().onlyIf(inUse), get(source, Ship::shipFlagC));
  ship.apply(S::shipFlagD, flag().onlyIf(inUse), get(source, Ship::shipFlagD));
  set(record, S::zeroedC, std::int16_t{0});
  set(record, S::zeroedD, std::uint8_t{0});
}

// Builds the player and ship records of slot n in the two target buffers
// from its records, as read into the source buffers.
void convertSlot(RunState& state, std::int32_t n, const SlotRecords& records) {
  RecordBuffers& b = state.buffers;
  const Bytes player = b.source;  // the working copy: the location check may empty the slot
  const ConstBytes ship = b.sourceShip;
  const Bytes userRecord = b.targetUser;
  const Bytes shipRecord = b.targetShip;
  const std::int16_t number = playerNumberOf(n);
  RecordBuilder user(userRecord, {filename::kSlUser, n, {ItemKind::kPlayer, number}},
                     records.player, state.valueObserver);
  RecordBuilder targetShip(shipRecord, {filename::kSlShip, n, {ItemKind::kShip, number}},
                           records.ship, state.valueObserver);

  // The texts and the day stamp go by the in-use value as stored; a free
  // slot's texts are blanked, which repairs nothing.
  const bool storedInUse = get(player, Player::inUse) > 0;
  user.apply(User::textA, textOrBlank(1, Player::kTextCapacity).onlyIf(storedInUse),
             view(player, Player::textA));
  user.apply(User::textB, textOrBlank(1, Player::kTextCapacity).onlyIf(storedInUse),
             view(player, Player::textB));
  set(userRecord, User::dayStamp, storedInUse ? wrap16(state.today - 1) : std::int16_t{0});
  user.apply(User::partyRef, keptOr(kLowestOwner, kHighestOwner, 0), get(player, Player::partyRef));
  user.apply(User::numberA, clamp(0, 6000).times(5), get(player, Player::numberA));

  // A code outside every band sets no location field: the five keep what the
  // slot converted before left in the buffers, which are never cleared. The
  // slot then counts as empty, which only the steps after this one see.
  const std::int16_t code = get(player, Player::locationCode);
  const bool located = convertLocation(player, userRecord, shipRecord);
  user.note(User::locationSector.name, code, get(userRecord, User::locationSector),
            !located && storedInUse, [code] { return describeLocation(code); });
  if (!located) set(player, Player::inUse, std::int16_t{0});

  user.apply(User::numberH, clamp(0, 255), get(player, Player::numberH));
  user.apply(User::numberI, keptOr(0, 50, 0), get(player, Player::numberI));

  // From here on the slot is in use only if its location was usable too.
  const bool inUse = get(player, Player::inUse) > 0;
  set(userRecord, User::inUse, flagByte(inUse));
  set(shipRecord, TargetShip::inUse, flagByte(inUse));
  set(shipRecord, TargetShip::ownerNumber, inUse ? number : std::int16_t{0});
  set(userRecord, User::flagB, flagByte(inUse));
  set(userRecord, User::flagC, flagByte(inUse));
  set(userRecord, User::flagA, flagByte(inUse));

  // An unusable second sector becomes sector 1 for a player and 0 for none:
  // the in-use byte just written, read back from the record being built.
  user.apply(User::secondSector, keptOr(0, kSectorCount, get(userRecord, User::inUse)),
             get(player, Player::secondSector));
  user.apply(User::numberK, keptOr(-32000, 32000, 0), get(player, Player::numberK));
  user.apply(User::numberL, keptOr(0, 32000, 0), get(player, Player::numberL));
  set(userRecord, User::playerNumber, inUse ? number : std::int16_t{0});
  user.apply(User::amount, amount(), view(player, Player::amount));

  // The travels and avoids records are carried over unchecked.
  readCompanion(state, gamefile::kScratchTravels, n, b.sourceTravels);
  fillBlock(view(ConstBytes(b.sourceTravels), SourceTravelsRecord::content),
            view(userRecord, User::travelsBlock));
  readCompanion(state, gamefile::kScratchAvoids, n, b.sourceAvoids);
  fillBlock(view(ConstBytes(b.sourceAvoids), SourceAvoidsRecord::content),
            view(userRecord, User::avoidsBlock));

  user.readingFrom(records.bank);
  user.apply(User::bankBalance, amount(), view(ConstBytes(b.sourceBank), Bank::balance));

  // The ship goes by its in-use byte as just written; a ship not in use
  // repairs nothing.
  const bool shipInUse = get(shipRecord, TargetShip::inUse) == 1;
  targetShip.apply(TargetShip::textA, textOrBlank(0, Ship::kTextACapacity).onlyIf(shipInUse),
                   view(ship, Ship::textA));
  targetShip.apply(TargetShip::textB,
                   textOrBlank(kShipTextBLength, kShipTextBLength).onlyIf(shipInUse),
                   view(ship, Ship::textB));
  std::ranges::fill(view(shipRecord, TargetShip::zeroedA), std::uint8_t{0});

  convertShipValues(player, ship, records, targetShip, shipRecord, shipInUse);
}

}  // namespace

void convertPlayersAndShips(RunState& state) {
  PhaseProgress progress(state.progressObserver, {.heading = "Moving Player and Ship Records",
                                                  .headingColour = colour::kCyan,
                                                  .steps = kLastPlayerSlot - kFirstPlayerSlot + 1,
                                                  .stepsPerDot = 3});
  RecordBuffers& b = state.buffers;
  for (std::int32_t n = kFirstPlayerSlot; n <= kLastPlayerSlot; ++n) {
    progress.stepBegins();
    // Read in this order: the members of a braced list are made first to last.
    const SlotRecords records{
        readSourceRecord(state.files, gamefile::kSlData, n, b.source),
        readSourceRecord(state.files, gamefile::kShipFile, n, b.sourceShip),
        readSourceRecord(state.files, gamefile::kGalaBank, Bank::recordNumber(n), b.sourceBank)};
    convertSlot(state, n, records);
    state.files.write(slot::kSlUser, n, b.targetUser);
    state.files.write(slot::kSlShip, n, b.targetShip);
  }
  progress.end();
}

}  // namespace slconvert
