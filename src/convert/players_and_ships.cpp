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

#include "convert/phases.h"
#include "convert/progress.h"
#include "convert/value_rules.h"
#include "encoding/counted_string.h"
#include "encoding/real6.h"
#include "formats/game_numbering.h"
#include "formats/source_avoids_record.h"
#include "formats/source_bank_record.h"
#include "formats/source_player_record.h"
#include "formats/source_ship_record.h"
#include "formats/source_travels_record.h"
#include "formats/target_ship_record.h"
#include "formats/target_user_record.h"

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
constexpr std::int16_t kSecondBandStart = 1001;
constexpr std::int16_t kThirdBandStart = 2001;
constexpr std::int16_t kLastLocationCode = 3000;

// A byte-wide result of a rule that has already brought the value into 0..255.
constexpr std::uint8_t asByte(std::int16_t value) {
  return static_cast<std::uint8_t>(value);
}

// Reads record n of a 1.03 companion file through the scratch slot, which is
// opened for this one read and closed again.
void readCompanion(RunState& state, std::string_view name, int recordLength, std::int32_t n,
                   Bytes buffer) {
  state.files.open(slot::kScratch, state.sourceDir, name, recordLength);
  state.files.read(slot::kScratch, n, buffer);
  state.files.close(slot::kScratch);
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
  if (inRange(code, 0, kSectorCount)) {
    sector = code;
  } else if (inRange(code, kSecondBandStart, kThirdBandStart - 1)) {
    sector = wrap16(code - 1000);
    flag = 1;
  } else if (inRange(code, kThirdBandStart, kLastLocationCode)) {
    sector = wrap16(code - 2000);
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

// The ship's own values, each brought into range by its rule and then, for a
// ship not in use, replaced by its empty value.
void convertShipValues(ConstBytes player, ConstBytes source, Bytes ship, bool inUse) {
  const auto number = [inUse](std::int16_t value, std::int16_t empty = 0) {
    return inUse ? value : empty;
  };
  const auto flag = [inUse](std::int16_t value) { return flagByte(inUse && value > 0); };

  set(ship, TargetShip::numberB,
      std::int32_t{number(clampTo(get(player, Player::numberB), 0, 2000))});
  set(ship, TargetShip::numberC,
      std::int32_t{number(clampTo(get(player, Player::numberC), 0, 30000))});
  set(ship, TargetShip::numberD, asByte(number(clampTo(get(player, Player::numberD), 1, 250))));
  set(ship, TargetShip::numberE, asByte(number(clampTo(get(player, Player::numberE), 0, 250))));
  set(ship, TargetShip::numberF, asByte(number(clampTo(get(player, Player::numberF), 0, 250))));
  set(ship, TargetShip::numberG, asByte(number(clampTo(get(player, Player::numberG), 0, 250))));
  set(ship, TargetShip::numberJ, asByte(number(clampTo(get(player, Player::numberJ), 0, 250))));
  set(ship, TargetShip::shipNumberA,
      std::int32_t{number(clampTo(get(source, Ship::shipNumberA), 0, 32500))});
  // An empty ship still has a shipNumberB of 1.
  set(ship, TargetShip::shipNumberB,
      asByte(number(keptOr(get(source, Ship::shipNumberB), 0, 15, 0), 1)));
  set(ship, TargetShip::shipNumberC,
      asByte(number(clampTo(get(source, Ship::shipNumberC), 0, 26))));
  set(ship, TargetShip::shipFlagA, flag(get(source, Ship::shipFlagA)));
  set(ship, TargetShip::shipNumberD, asByte(number(clampTo(get(source, Ship::shipNumberD), 0, 5))));
  set(ship, TargetShip::shipNumberE, asByte(number(clampTo(get(source, Ship::shipNumberE), 0, 2))));
  set(ship, TargetShip::shipNumberF,
      asByte(number(clampTo(get(source, Ship::shipNumberF), 0, 10))));
  set(ship, TargetShip::shipNumberG,
      asByte(number(clampTo(get(source, Ship::shipNumberG), 0, 125))));
  set(ship, TargetShip::zeroedB, std::uint8_t{0});
  set(ship, TargetShip::shipNumberH, number(clampTo(get(source, Ship::shipNumberH), 0, 32500)));
  set(ship, TargetShip::shipNumberI, number(clampTo(get(source, Ship::shipNumberI), 0, 150)));
  set(ship, TargetShip::shipNumberJ,
      asByte(number(clampTo(get(source, Ship::shipNumberJ), 0, 10))));
  set(ship, TargetShip::shipNumberK, asByte(number(clampTo(get(source, Ship::shipNumberK), 0, 5))));
  set(ship, TargetShip::shipNumberL, number(clampTo(get(source, Ship::shipNumberL), 0, 1500)));
  set(ship, TargetShip::shipNumberM, number(clampTo(get(source, Ship::shipNumberM), 0, 25)));
  set(ship, TargetShip::shipNumberN, number(clampTo(get(source, Ship::shipNumberN), 0, 10)));
  set(ship, TargetShip::shipFlagB, flag(get(source, Ship::shipFlagB)));
  set(ship, TargetShip::shipFlagC, flag(get(source, Ship::shipFlagC)));
  set(ship, TargetShip::shipFlagD, flag(get(source, Ship::shipFlagD)));
  set(ship, TargetShip::zeroedC, std::int16_t{0});
  set(ship, TargetShip::zeroedD, std::uint8_t{0});
}

// Builds the player and ship records of slot n in the two target buffers.
void convertSlot(RunState& state, std::int32_t n) {
  RecordBuffers& b = state.buffers;
  const Bytes player = b.source;  // the working copy: the location check may empty the slot
  const ConstBytes ship = b.sourceShip;
  const Bytes user = b.targetUser;
  const Bytes targetShip = b.targetShip;

  // The texts and the day stamp go by the in-use value as stored.
  const bool storedInUse = get(player, Player::inUse) > 0;
  const auto textKept = [&](const BlockField& text) {
    const std::uint8_t length = countedStringLength(view(player, text));
    return storedInUse && length >= 1 && length <= Player::kTextCapacity;
  };
  carryText(player, Player::textA, user, User::textA, textKept(Player::textA));
  carryText(player, Player::textB, user, User::textB, textKept(Player::textB));
  set(user, User::dayStamp, storedInUse ? wrap16(state.today - 1) : std::int16_t{0});

  set(user, User::partyRef, keptOr(get(player, Player::partyRef), kLowestOwner, kHighestOwner, 0));
  set(user, User::numberA, wrap16(clampTo(get(player, Player::numberA), 0, 6000) * 5));

  if (!convertLocation(player, user, targetShip)) set(player, Player::inUse, std::int16_t{0});

  set(user, User::numberH, asByte(clampTo(get(player, Player::numberH), 0, 255)));
  set(user, User::numberI, asByte(keptOr(get(player, Player::numberI), 0, 50, 0)));

  // From here on the slot is in use only if its location was usable too.
  const bool inUse = get(player, Player::inUse) > 0;
  set(user, User::inUse, flagByte(inUse));
  set(targetShip, TargetShip::inUse, flagByte(inUse));
  set(targetShip, TargetShip::ownerNumber, inUse ? playerNumberOf(n) : std::int16_t{0});
  set(user, User::flagB, flagByte(inUse));
  set(user, User::flagC, flagByte(inUse));
  set(user, User::flagA, flagByte(inUse));

  // An unusable second sector becomes sector 1 for a player and 0 for none:
  // the in-use byte just written.
  set(user, User::secondSector,
      keptOr(get(player, Player::secondSector), 0, kSectorCount, get(user, User::inUse)));
  set(user, User::numberK, std::int32_t{keptOr(get(player, Player::numberK), -32000, 32000, 0)});
  set(user, User::numberL, std::int32_t{keptOr(get(player, Player::numberL), 0, 32000, 0)});
  set(user, User::playerNumber, inUse ? playerNumberOf(n) : std::int16_t{0});
  set(user, User::amount, encodeReal6(normaliseAmount(view(player, Player::amount))));

  readCompanion(state, filename::kTravels, recordlength::kTravels, n, b.sourceTravels);
  fillBlock(view(ConstBytes(b.sourceTravels), SourceTravelsRecord::content),
            view(user, User::travelsBlock));
  readCompanion(state, filename::kAvoids, recordlength::kAvoids, n, b.sourceAvoids);
  fillBlock(view(ConstBytes(b.sourceAvoids), SourceAvoidsRecord::content),
            view(user, User::avoidsBlock));

  set(user, User::bankBalance,
      static_cast<double>(normaliseAmount(view(ConstBytes(b.sourceBank), Bank::balance))));

  const bool shipInUse = get(targetShip, TargetShip::inUse) == 1;
  const std::uint8_t shipTextA = countedStringLength(view(ship, Ship::textA));
  const std::uint8_t shipTextB = countedStringLength(view(ship, Ship::textB));
  carryText(ship, Ship::textA, targetShip, TargetShip::textA,
            shipInUse && shipTextA <= Ship::kTextACapacity);
  carryText(ship, Ship::textB, targetShip, TargetShip::textB, shipInUse && shipTextB == 28);
  std::ranges::fill(view(targetShip, TargetShip::zeroedA), std::uint8_t{0});

  convertShipValues(player, ship, targetShip, shipInUse);
}

}  // namespace

void convertPlayersAndShips(RunState& state) {
  printPhaseHeading(state.console, colour::kCyan, "Moving Player and Ship Records");
  DotCounter dots(3);
  RecordBuffers& b = state.buffers;
  for (std::int32_t n = kFirstPlayerSlot; n <= kLastPlayerSlot; ++n) {
    dots.tick(state.console);
    state.files.read(slot::kSlData, n, b.source);
    state.files.read(slot::kShipFile, n, b.sourceShip);
    state.files.read(slot::kGalaBank, Bank::recordNumber(n), b.sourceBank);
    convertSlot(state, n);
    state.files.write(slot::kSlUser, n, b.targetUser);
    state.files.write(slot::kSlShip, n, b.targetShip);
  }
  printPhaseEnd(state.console);
}

}  // namespace slconvert
