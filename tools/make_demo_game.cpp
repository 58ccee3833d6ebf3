// make_demo_game: writes a plausible 1.03 game into a directory, for trying
// the converter and for its end-to-end tests.
//
//   make_demo_game DIR [--seed N] [--damage PERCENT]
//
// Every file of the 1.03 set is written: settings, 150 player slots (most in
// use, some empty), their ships, bank balances, travels and avoids blocks, 1000
// sectors linked to each other with ports, 400 ports with biases of both
// signs, 150 planet slots (some in use), "FERRENGI.DAT" records and some bytes
// of "ALIENS.DAT" and "SLCORP.DAT". The game is the same for the same seed.
// Without --damage it is a healthy game: every value lies in the range the
// conversion keeps, so nothing is repaired. --damage spoils about that share
// of the fields with out-of-range numbers, bad length bytes and odd exponents
// of six-byte reals, as a damaged game has.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/ascii_case.h"
#include "encoding/counted_string.h"
#include "encoding/day_number.h"
#include "encoding/real6.h"
#include "formats/field.h"
#include "formats/source_bank_record.h"
#include "formats/source_data_record.h"
#include "formats/source_ferrengi_record.h"
#include "formats/source_planet_record.h"
#include "formats/source_player_record.h"
#include "formats/source_port_record.h"
#include "formats/source_sector_record.h"
#include "formats/source_settings_record_a.h"
#include "formats/source_settings_record_b.h"
#include "formats/source_ship_record.h"
#include "formats/source_travels_record.h"
#include "game/file_table.h"

namespace slconvert {
namespace {

// A small generator of our own (splitmix64), so the same seed makes the same
// game with any standard library.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    // The state moves on by a fixed step and only a mixed copy is given out, so a value depends on
    // the seed and on how many draws came before it. A draw added, dropped or moved shifts the
    // values drawn after it.
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A whole number from lo to hi, both included.
  int between(int lo, int hi) {
    // hi must not be below lo: at lo - 1 the divisor would be 0. between(2, 4) takes a remainder
    // by 3, so 0 to 2, and adds 2. With lo equal to hi the result is fixed, yet a number is still
    // drawn.
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
  }
  // The number drawn is 1 to 100, so 0 percent is never met and 100 always is.
  bool chance(int percent) { return between(1, 100) <= percent; }

 private:
  std::uint64_t state_;
};

using Record = std::vector<std::uint8_t>;

// name picks from these by an index of 0 to 14; a syllable added or removed here needs that bound
// changed too.
constexpr std::string_view kSyllables[] = {"ka",  "ro",  "ven", "tal", "mi",  "dor", "sa", "lu",
                                           "zen", "qua", "bex", "or",  "ith", "nar", "el"};

// Builds the records of one game and writes them. Its values are drawn from the one random_ in the
// order the methods run, while playerInUse_ and nextPort_ carry what earlier records settled over
// to later ones. nextPort_ is not set back, so a builder serves for one write: in a second one no
// sector would get a port.
class GameBuilder {
 public:
  // The clock is read once, so the day fields of a game are all reckoned from the same day, even
  // when the run passes midnight.
  GameBuilder(std::uint64_t seed, int damagePercent)
      : random_(seed), damage_(damagePercent), today_(computeDayNumber(SystemClock())) {}

  void write(const std::string& dir) {
    // This must come first: it fills playerInUse_, by which the ships, bank, travels and avoids
    // give a slot's record content or leave it zero. File names are added straight to dir, which
    // must therefore end in a slash; the directory itself is not created.
    writeSlData(dir);
    writeShips(dir);
    writeBank(dir);
    writeBlocks(dir + std::string(filename::kTravels), 'T');
    writeBlocks(dir + std::string(filename::kAvoids), 'A');
    writeFerrengi(dir);
    writeBytes(dir + std::string(filename::kAliens), 3000);
    writeBytes(dir + std::string(filename::kSlCorp), 1200);
  }

 private:
  static constexpr int kPlayerSlots = 150;
  static constexpr int kPorts = 400;
  static constexpr int kSectors = 1000;
  static constexpr int kPlanets = 150;

  // At least one syllable is taken, even for 0. Indices 2 and 5 give "ven" and "dor", hence
  // "Vendor".
  std::string name(int syllables) {
    std::string text(kSyllables[random_.between(0, 14)]);
    for (int i = 1; i < syllables; ++i) text += kSyllables[random_.between(0, 14)];
    text[0] = upperCasedLetter(text[0]);
    return text;
  }

  // A number of a field; now and then a damaged one when damage is asked for.
  std::int16_t number(int lo, int hi) {
    // Without damage the test stops before chance and draws nothing, so a seed gives other values
    // with damage than without, not the same game with some fields spoiled. A damaged number comes
    // from the whole 16-bit range and may by luck still lie between lo and hi.
    if (damage_ > 0 && random_.chance(damage_))
      return static_cast<std::int16_t>(random_.between(-32768, 32767));
    return static_cast<std::int16_t>(random_.between(lo, hi));
  }

  // The string is built whole first, then at most its length byte, the first of the field, is
  // replaced. The characters stay as they were, so the damage shows only in how many of them a
  // reader takes.
  void text(Record& r, BlockField field, std::string_view value) {
    buildCountedString(view(Bytes(r), field), value);
    if (damage_ > 0 && random_.chance(damage_))
      r[field.offset] = static_cast<std::uint8_t>(random_.between(0, 255));
  }

  void amount(Record& r, Real6Field field, int lo, int hi) {
    set(Bytes(r), field, encodeReal6(random_.between(lo, hi)));
    // The first byte of a six-byte real is its exponent, biased by 129. From 150 on the amount is
    // at least 2 to the power of 21, or 2,097,152, whatever was stored before.
    if (damage_ > 0 && random_.chance(damage_))
      r[field.offset] = static_cast<std::uint8_t>(random_.between(150, 255));
    // Drawn apart from the exponent, so an amount may get either damage, both or none. The sign is
    // the top bit of the last of the six bytes.
    if (damage_ > 0 && random_.chance(damage_)) r[field.offset + 5] |= 0x80;  // a negative amount
  }

  void writeSlData(const std::string& dir) {
    std::vector<Record> records;
    // Zeroed at the start, so bytes that no field below sets are the same in each game.
    Record a(SourceDataRecord::kLength, 0), b(SourceDataRecord::kLength, 0);
    using A = SourceSettingsRecordA;
    using B = SourceSettingsRecordB;
    set(Bytes(a), A::playerRef, number(2, 151));
    set(Bytes(a), A::value7, number(0, 32767));
    set(Bytes(a), A::tier1, number(11, 250));
    set(Bytes(a), A::tier2, number(251, 500));
    set(Bytes(a), A::tier3, number(501, 750));
    set(Bytes(a), A::tier4, number(751, 1000));
    set(Bytes(a), A::byte5, number(1, 255));
    set(Bytes(a), A::byte6, number(1, 255));
    set(Bytes(a), A::byte8, number(1, 255));
    set(Bytes(a), A::value8, number(1, 32000));
    set(Bytes(a), A::switch1, number(0, 1));
    set(Bytes(a), A::value9, number(0, 60));
    set(Bytes(a), A::switch3, number(0, 1));
    set(Bytes(a), A::byte7, number(0, 255));
    amount(a, A::amount, 0, 5'000'000);
    text(b, B::messageText, "Welcome to the lanes");
    // The start lies 30 to 400 days back: with today_ at 10000, between 9600 and 9970. The lower
    // bound of 0 keeps a small day number from giving negative days.
    const std::int16_t startDay = number(std::max(0, today_ - 400), std::max(0, today_ - 30));
    set(Bytes(b), B::startDay, startDay);
    set(Bytes(b), B::baseValue, number(60, 6000));
    set(Bytes(b), B::byte4, number(0, 255));
    set(Bytes(b), B::switch2, number(0, 1));
    set(Bytes(b), B::value1, number(30, 30000));
    set(Bytes(b), B::realValue, number(30, 32500));
    set(Bytes(b), B::byte1, number(5, 250));
    set(Bytes(b), B::byte2, number(2, 255));
    set(Bytes(b), B::recentDay,
        number(std::max(0, today_ - 20), std::max(0, static_cast<int>(today_))));
    set(Bytes(b), B::percentValue, number(0, 100));
    set(Bytes(b), B::value6, number(1, 1000));
    set(Bytes(b), B::byte3, number(1, 200));
    set(Bytes(b), B::value5, number(1, 1000));
    set(Bytes(b), B::value2, number(30, 32500));
    set(Bytes(b), B::value3, number(0, 800));
    set(Bytes(b), B::value4, number(1, 1000));
    records.push_back(a);
    records.push_back(b);

    // The order and number of these records fix where each one lies. Counted from 1, the settings
    // are records 1 and 2, so a player's slot is also its record number, 3 to 152. Sector s
    // follows as record 152 + s, port p as 1152 + p and planet k as 1552 + k, which makes 1702
    // records in all.
    for (int slot = 3; slot < 3 + kPlayerSlots; ++slot) records.push_back(player(slot));
    for (int s = 1; s <= kSectors; ++s) records.push_back(sector(s));
    for (int p = 1; p <= kPorts; ++p) records.push_back(port());
    for (int k = 1; k <= kPlanets; ++k) records.push_back(planet(k));
    writeFile(dir + std::string(filename::kSlData), records);
  }

  // Besides building the record, this notes in playerInUse_ whether the slot is taken, which the
  // other files of the game must agree with.
  Record player(int slot) {
    using P = SourcePlayerRecord;
    Record r(SourceDataRecord::kLength, 0);
    // Slots from 120 on are empty without a draw. Of the 117 slots from 3 to 119 about 85 in 100
    // are used, so roughly 99 players.
    const bool used = slot < 120 && !random_.chance(15);
    playerInUse_[static_cast<std::size_t>(slot)] = used;
    // An empty slot is a record of zeros, its in-use field included. In a used one that field is
    // set to 1 directly, not through number, so damage cannot make it disagree with playerInUse_.
    if (!used) return r;
    text(r, P::textA, name(random_.between(2, 4)));
    text(r, P::textB, name(random_.between(2, 5)) + " Trading Co");
    set(Bytes(r), P::partyRef, number(-60, 151));
    set(Bytes(r), P::numberA, number(0, 6000));
    set(Bytes(r), P::numberB, number(0, 2000));
    // Picks one of three ranges of a thousand codes with equal chance: 0 gives 1 to 1000, 1 gives
    // 1001 to 2000 and 2 gives 2001 to 3000.
    const int band = random_.between(0, 2);
    set(Bytes(r), P::locationCode, number(band * 1000 + 1, band * 1000 + 1000));
    set(Bytes(r), P::numberC, number(0, 30000));
    set(Bytes(r), P::numberD, number(1, 250));
    set(Bytes(r), P::numberE, number(0, 250));
    set(Bytes(r), P::numberF, number(0, 250));
    set(Bytes(r), P::numberG, number(0, 250));
    set(Bytes(r), P::numberH, number(0, 255));
    set(Bytes(r), P::numberI, number(0, 50));
    set(Bytes(r), P::numberJ, number(0, 250));
    set(Bytes(r), P::inUse, 1);
    set(Bytes(r), P::locationDetail, number(1, 150));
    set(Bytes(r), P::secondSector, number(0, 1000));
    set(Bytes(r), P::numberK, number(-32000, 32000));
    set(Bytes(r), P::numberL, number(0, 32000));
    amount(r, P::amount, 0, 2'000'000);
    return r;
  }

  // Sectors must be built in ascending order, as each call may take the next port number from
  // nextPort_.
  Record sector(int s) {
    using S = SourceSectorRecord;
    Record r(SourceDataRecord::kLength, 0);
    if (random_.chance(10)) text(r, S::text1, "Nebula " + name(2));
    if (random_.chance(5)) text(r, S::text2, "Beacon of " + name(2));
    // A ring of sectors, with some links across.
    const int linkCount = random_.between(1, 6);
    // The first link leads to the next sector and from 1000 back to 1 (1000 % 1000 + 1), so in an
    // undamaged game every sector can be reached. The others are free picks and may repeat or lead
    // to the sector itself; links beyond linkCount stay 0.
    for (int i = 0; i < linkCount; ++i) {
      const int target = i == 0 ? s % kSectors + 1 : random_.between(1, kSectors);
      set(Bytes(r), S::links[static_cast<std::size_t>(i)], number(target, target));
    }
    // Every other sector from 3 on holds one of the 400 ports.
    if (s >= 3 && s % 2 == 1 && nextPort_ <= kPorts) {
      set(Bytes(r), S::portNumber, number(nextPort_, nextPort_));
      // Each port number is given out once: sector 3 gets port 1, sector 5 port 2 and sector 801
      // port 400, after which the odd sectors have none.
      ++nextPort_;
    }
    // These fields are filled as a group or all left at zero, so a count does not stand without
    // its owner in an undamaged game. The next group is drawn independently.
    if (random_.chance(20)) {
      set(Bytes(r), S::countA, number(1, 30000));
      set(Bytes(r), S::ownerA, number(-60, 151));
      set(Bytes(r), S::modeA, number(0, 2));
      amount(r, S::valueA, 0, 100000);
    }
    if (random_.chance(15)) {
      set(Bytes(r), S::countB, number(1, 99));
      set(Bytes(r), S::ownerB, number(-60, 151));
    }
    return r;
  }

  Record port() {
    using P = SourcePortRecord;
    Record r(SourceDataRecord::kLength, 0);
    text(r, P::text1, name(2) + " Station");
    text(r, P::text2, name(2) + " Guild");
    set(Bytes(r), P::dayStamp,
        number(std::max(0, today_ - 60), std::max(0, static_cast<int>(today_))));
    // The three arrays run in parallel: index i names the level, limit and bias of the same one of
    // three sets.
    const Int16Field levels[] = {P::level1, P::level2, P::level3};
    const Int16Field limits[] = {P::limit1, P::limit2, P::limit3};
    const Int16Field biases[] = {P::bias1, P::bias2, P::bias3};
    for (int i = 0; i < 3; ++i) {
      // Drawn once and kept, because the level's range depends on it: a limit of 75 allows a level
      // up to 750, one of 3250 up to 32500. The level is reckoned from this value even when the
      // stored limit is damaged. The cap at 32767 keeps the bound within 16 bits should limits
      // above 3276 be drawn.
      const int limit = random_.between(75, 3250);
      set(Bytes(r), limits[i], number(limit, limit));
      set(Bytes(r), levels[i], number(0, limit * 10 > 32767 ? 32767 : limit * 10));
      set(Bytes(r), biases[i], number(-127, 127));
    }
    set(Bytes(r), P::groupRef, random_.chance(30) ? number(-10, -1) : number(0, 0));
    set(Bytes(r), P::minuteStamp, number(0, 1440));
    set(Bytes(r), P::ownerNumber, random_.chance(25) ? number(2, 151) : number(0, 0));
    amount(r, P::amount, 0, 3'000'000);
    return r;
  }

  Record planet(int k) {
    using P = SourcePlanetRecord;
    Record r(SourceDataRecord::kLength, 0);
    // The first slot is always used, so a game has at least one planet. Of the other 149 about 40
    // in 100 are, which makes around 61 planets. A free slot stays all zeros.
    if (k > 1 && !random_.chance(40)) return r;  // a free slot
    text(r, P::text1, name(3));
    text(r, P::text2, "Colony " + name(2));
    set(Bytes(r), P::dayStamp, number(today_ - 20, today_));
    for (Int16Field q :
         {P::quantity1, P::quantity2, P::quantity3, P::quantity4, P::quantity5, P::quantity6}) {
      set(Bytes(r), q, number(0, 10000));
    }
    for (Int16Field p : {P::percent1, P::percent2, P::percent3}) set(Bytes(r), p, number(0, 100));
    set(Bytes(r), P::minuteStamp, number(0, 1440));
    set(Bytes(r), P::quantity7, number(0, 32500));
    set(Bytes(r), P::kind, number(0, 6));
    set(Bytes(r), P::sector, number(1, kSectors));
    set(Bytes(r), P::dayB, number(0, today_ + 10));
    set(Bytes(r), P::ownerNumber, number(-60, 151));
    set(Bytes(r), P::quantity8, number(0, 32500));
    amount(r, P::amount, 0, 1'000'000);
    return r;
  }

  void writeShips(const std::string& dir) {
    using S = SourceShipRecord;
    // Two empty records stand in for the places before slot 3, so that a slot's number is its
    // record number here as well.
    std::vector<Record> records(2, Record(SourceShipRecord::kLength, 0));
    for (int slot = 3; slot < 3 + kPlayerSlots; ++slot) {
      Record r(SourceShipRecord::kLength, 0);
      // A slot without a player still gets its record, left at zero; skipping it would move the
      // ships of all later slots.
      if (playerInUse_[static_cast<std::size_t>(slot)]) {
        text(r, S::textA, "ISS " + name(2));
        // The 2.05 ship carries the second text over only when it holds
        // exactly 28 characters; a ship without one has an empty text.
        text(r, S::textB, random_.chance(50) ? "Registered at the Home Guild" : "");
        set(Bytes(r), S::shipNumberA, number(0, 32500));
        set(Bytes(r), S::shipNumberB, number(0, 15));
        set(Bytes(r), S::shipNumberC, number(0, 26));
        set(Bytes(r), S::shipFlagA, number(0, 1));
        set(Bytes(r), S::shipNumberD, number(0, 5));
        set(Bytes(r), S::shipNumberE, number(0, 2));
        set(Bytes(r), S::shipNumberF, number(0, 10));
        set(Bytes(r), S::shipNumberG, number(0, 125));
        set(Bytes(r), S::shipNumberH, number(0, 32500));
        set(Bytes(r), S::shipNumberI, number(0, 150));
        set(Bytes(r), S::shipNumberJ, number(0, 10));
        set(Bytes(r), S::shipNumberK, number(0, 5));
        set(Bytes(r), S::shipNumberL, number(0, 1500));
        set(Bytes(r), S::shipNumberM, number(0, 25));
        set(Bytes(r), S::shipNumberN, number(0, 10));
        set(Bytes(r), S::shipFlagB, number(0, 1));
        set(Bytes(r), S::shipFlagC, number(0, 1));
        set(Bytes(r), S::shipFlagD, number(0, 1));
      }
      records.push_back(r);
    }
    writeFile(dir + std::string(filename::kShipFile), records);
  }

  void writeBank(const std::string& dir) {
    // Only one empty record leads here, unlike in the ships, travels and avoids: slot 3 is record
    // 2, and slot n is record n - 1.
    std::vector<Record> records(1, Record(SourceBankRecord::kLength, 0));
    for (int slot = 3; slot < 3 + kPlayerSlots; ++slot) {
      Record r(SourceBankRecord::kLength, 0);
      if (playerInUse_[static_cast<std::size_t>(slot)])
        amount(r, SourceBankRecord::balance, 0, 50'000'000);
      records.push_back(r);
    }
    writeFile(dir + std::string(filename::kGalaBank), records);
  }

  // Travels and avoids: opaque blocks the converter moves unread.
  void writeBlocks(const std::string& path, char tag) {
    std::vector<Record> records(2, Record(SourceTravelsRecord::kLength, 0));
    for (int slot = 3; slot < 3 + kPlayerSlots; ++slot) {
      Record r(SourceTravelsRecord::kLength, 0);
      if (playerInUse_[static_cast<std::size_t>(slot)]) {
        // The tag tells a travels block from an avoids block, so blocks put in the wrong file can
        // be noticed. Byte 1 stays 0 and the numbers start at offset 2. They are stored in pairs
        // of bytes, so the record length must be even for the last one to fit.
        r[0] = static_cast<std::uint8_t>(tag);
        for (std::size_t i = 2; i < r.size(); i += 2)
          storeInt16(r, i, static_cast<std::int16_t>(random_.between(0, 1000)));
      }
      records.push_back(r);
    }
    writeFile(path, records);
  }

  void writeFerrengi(const std::string& dir) {
    using F = SourceFerrengiRecord;
    std::vector<Record> records;
    for (int n = 1; n <= 45; ++n) {
      Record r(SourceFerrengiRecord::kLength, 0);
      const std::string first = "Ferrengi " + name(2);
      const std::string second = "Raider " + std::to_string(n);
      // Copied as bare characters from the block's first byte, without a length byte. A longer
      // text is cut at the block's width, and a shorter one has zeros behind it.
      for (std::size_t i = 0; i < first.size() && i < F::textBlock1.width; ++i)
        r[F::textBlock1.offset + i] = static_cast<std::uint8_t>(first[i]);
      for (std::size_t i = 0; i < second.size() && i < F::textBlock2.width; ++i)
        r[F::textBlock2.offset + i] = static_cast<std::uint8_t>(second[i]);
      // Drawn from the whole 16-bit range directly, not through number, so these values are as
      // wild in a healthy game as in a damaged one.
      for (Int16Field f : {F::number1, F::number2, F::number3, F::number4, F::number5, F::number6,
                           F::number7, F::number8, F::number9}) {
        set(Bytes(r), f, static_cast<std::int16_t>(random_.between(-32768, 32767)));
      }
      records.push_back(r);
    }
    writeFile(dir + std::string(filename::kFerrengi), records);
  }

  void writeBytes(const std::string& path, int count) {
    // All the bytes go into a single record, since writeFile puts nothing between records and the
    // division would not show in the file.
    std::vector<Record> records(1);
    for (int i = 0; i < count; ++i)
      records[0].push_back(static_cast<std::uint8_t>(random_.between(0, 255)));
    writeFile(path, records);
  }

  // The records follow each other without header or separator, so a reader finds one by its number
  // and length alone. A file already there is replaced.
  static void writeFile(const std::string& path, const std::vector<Record>& records) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (const Record& r : records)
      out.write(reinterpret_cast<const char*>(r.data()), static_cast<std::streamsize>(r.size()));
    // One test is enough for opening and writing: a stream that failed to open stays failed, and
    // writes to it do nothing.
    if (!out) throw std::runtime_error("cannot write " + path);
  }

  Random random_;
  int damage_;
  DayNumber today_;
  // The number the next sector with a port gets, from 1; past kPorts no more are given out.
  int nextPort_ = 1;
  // Indexed by slot number as it is, 3 to 152, so the first three elements are not used.
  bool playerInUse_[3 + kPlayerSlots] = {};
};

}  // namespace
}  // namespace slconvert

namespace {

int run(int argc, char** argv) {
  std::string dir;
  std::uint64_t seed = 1;
  int damage = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // An option given last, without its value, fails this test and, as it starts with "--", ends
    // in the usage message. A value that is no number is read as 0.
    if (arg == "--seed" && i + 1 < argc) {
      seed = std::strtoull(argv[++i], nullptr, 10);
    } else if (arg == "--damage" && i + 1 < argc) {
      damage = static_cast<int>(std::strtol(argv[++i], nullptr, 10));
    } else if (dir.empty() && !arg.starts_with("--")) {
      // Only the first plain argument is taken as the directory; a second one falls to the branch
      // below.
      dir = arg;
    } else {
      // An empty dir marks the command line as wrong, even when a directory was given before, and
      // leads to the usage message.
      dir.clear();
      break;
    }
  }
  // Past this test dir has at least one character, which dir.back() below relies on.
  if (dir.empty() || damage < 0 || damage > 100) {
    std::cerr << "usage: make_demo_game DIR [--seed N] [--damage PERCENT]\n";
    return 2;
  }
  // "demo" becomes "demo/", while "demo/" stays as it is.
  if (dir.back() != '/') dir += '/';
  slconvert::GameBuilder(seed, damage).write(dir);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A failed write arrives here as an exception and ends the program with status 1, apart from the
  // 2 of a wrong command line. Files finished before the failure stay in the directory.
  try {
    return run(argc, argv);
  } catch (const std::exception& e) {
    std::cerr << "make_demo_game: " << e.what() << "\n";
    return 1;
  }
}
