// Fuzz target: arbitrary bytes become the files of a 1.03 game and the files a
// 2.05 directory already holds; all six phases run over them, and every record
// written is checked against the ranges the 2.05 record layouts state, every
// byte outside the written records against what the file held before.
//
// The input is read as a list of patches (file, record number, bytes), so a
// short input can place damaged records anywhere in the large files.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "control/progress_screen.h"
#include "convert/phases.h"
#include "convert/run_state.h"
#include "convert/value_rules.h"
#include "encoding/real6.h"
#include "formats/field.h"
#include "formats/source_ferrengi_record.h"
#include "formats/target_config_record.h"
#include "formats/target_ferrengi_record.h"
#include "formats/target_planet_record.h"
#include "formats/target_port_record.h"
#include "formats/target_sector_record.h"
#include "formats/target_ship_record.h"
#include "formats/target_user_record.h"
#include "game/file_table.h"
#include "game/game_checks.h"
#include "support/memory_file_system.h"
#include "support/virtual_console.h"

// The checks are kept out of coverage: the fuzzer should be steered by the
// converter's branches, and the checks' byte loops would slow every run.
#define UNGUIDED __attribute__((no_sanitize("coverage")))

namespace slconvert {
namespace {

using File = std::vector<std::uint8_t>;

// One file that patches can be written to. The path carries the "OLD/" or "NEW/" prefix of the
// memory file system, and recordLength turns a record number into a byte offset.
struct FileKind {
  std::string path;
  int recordLength;
  int maxRecord;  // the highest record number a patch may place
};

// The table is built once and shared by all runs. An input picks its file by index, so inserting
// or reordering entries changes what previously saved inputs mean. Some limits lie past the last
// converted record, such as 1005 for SLSECT.DAT against 1001, so that there are also bytes behind
// the converted range to be preserved.
const std::vector<FileKind>& fileKinds() {
  static const std::vector<FileKind> kinds = {
      {"OLD/SLDATA.DAT", gamefile::kSlData.recordLength, 1710},
      {"OLD/SHIPFILE.DAT", gamefile::kShipFile.recordLength, 160},
      {"OLD/GALABANK.DAT", gamefile::kGalaBank.recordLength, 160},
      {"OLD/FERRENGI.DAT", gamefile::kSourceFerrengi.recordLength, 45},
      {"OLD/TRAVELS.DAT", gamefile::kSourceTravels.recordLength, 160},
      {"OLD/AVOIDS.DAT", gamefile::kSourceAvoids.recordLength, 160},
      {"OLD/ALIENS.DAT", 64, 40},
      {"OLD/SLCORP.DAT", 64, 40},
      {"NEW/SLCFIG.DAT", gamefile::kSlCfig.recordLength, 3},
      {"NEW/SLUSER.DAT", gamefile::kSlUser.recordLength, 155},
      {"NEW/SLSHIP.DAT", gamefile::kSlShip.recordLength, 155},
      {"NEW/SLSECT.DAT", gamefile::kSlSect.recordLength, 1005},
      {"NEW/SLPORT.DAT", gamefile::kSlPort.recordLength, 405},
      {"NEW/SLPLAN.DAT", gamefile::kSlPlan.recordLength, 155},
      {"NEW/FERRENGI.DAT", gamefile::kTargetFerrengi.recordLength, 45},
      {"NEW/ALIENS.DAT", 64, 40},
      {"NEW/SLCORP.DAT", 64, 40},
  };
  return kinds;
}

// Names a field of a record for the report of a broken invariant; the text
// is made only when one breaks, since the checks run millions of times.
struct Where {
  // Both texts are borrowed pointers. The callers here pass string literals, so making a Where
  // allocates nothing.
  const char* file;
  int record;
  const char* field;
};

// The identity overload lets fail and inRange take either a finished text or a Where.
std::string describe(const std::string& what) {
  return what;
}
// For example, {"SLSECT.DAT", 2, "link"} becomes "SLSECT.DAT record 2 link".
std::string describe(const Where& w) {
  return std::string(w.file) + " record " + std::to_string(w.record) + " " + w.field;
}

// The abort is what makes the fuzzer report the run as a crash and keep its input. Since this does
// not return, code after a failed check may rely on the condition.
template <typename What>
[[noreturn]] void fail(const What& what) {
  std::fprintf(stderr, "invariant broken: %s\n", describe(what).c_str());
  std::abort();
}

// A text built with + is put together by the caller even when the condition holds; checks that run
// for each record therefore mostly pass a Where.
template <typename What>
UNGUIDED void check(bool holds, const What& what) {
  if (!holds) fail(what);
}

Where where(const char* file, int record, const char* field) {
  return {file, record, field};
}

// Both bounds are inclusive. The value is compared and printed as a long, so a one-byte field
// shows up as a number and not as a character; a fraction would be dropped, which is why
// wholeAmount tests for one first.
template <typename T, typename What>
UNGUIDED void inRange(T value, long lo, long hi, const What& what) {
  if (static_cast<long>(value) < lo || static_cast<long>(value) > hi) {
    fail(describe(what) + " = " + std::to_string(static_cast<long>(value)) + " outside " +
         std::to_string(lo) + ".." + std::to_string(hi));
  }
}

UNGUIDED bool allZero(ConstBytes bytes) {
  for (std::uint8_t b : bytes) {
    if (b != 0) return false;
  }
  return true;
}

// A counted string is legal with a length from lo to 41, or all bytes zero.
template <typename What>
UNGUIDED void textLegal(ConstBytes record, BlockField field, int lo, const What& what) {
  const ConstBytes text = view(record, field);
  // With lo = 1 an all-zero field gets through only here, since its length byte 0 lies below the
  // range. A zero length followed by leftover bytes is then rejected, while lo = 0 accepts it.
  if (allZero(text)) return;
  // The first byte is the length and does not count itself, so a 42-byte field holds at most 41
  // characters.
  inRange(text[0], lo, static_cast<long>(field.width) - 1, what);
}

// The fraction test has to come before the cast: 12.5 would turn into 12 and pass the range check.
// A NaN fails it too, because it is not equal to itself.
template <typename What>
void wholeAmount(double value, const What& what) {
  check(std::floor(value) == value, what);
  inRange(static_cast<long>(value), 0, kMaxAmount, what);
}

template <typename What>
void real6Amount(ConstBytes record, Real6Field field, const What& what) {
  const Real6View stored = view(record, field);
  wholeAmount(decodeReal6(stored), what);
  // The stored form is the one encodeReal6 gives for that whole number.
  const Real6 canonical = encodeReal6(decodeReal6(stored));
  // Comparing the bytes as well as the value catches a stored pattern that decodes to a legal
  // amount but differs from what the encoder writes for it.
  check(std::equal(canonical.begin(), canonical.end(), stored.begin()), what);
}

template <typename What>
void flag(std::uint8_t value, const What& what) {
  inRange(value, 0, 1, what);
}

// Record numbers start at 1. With a length of 128, record 2 begins at offset 128 and needs a file
// of at least 256 bytes. The result is a view into the file's bytes, so the file must outlive it.
UNGUIDED ConstBytes recordIn(const File& file, int length, int n) {
  const std::size_t offset = static_cast<std::size_t>(n - 1) * static_cast<std::size_t>(length);
  // A file that ends too early is a broken invariant and not an empty record: the conversion has
  // to write each record the checks ask for. The test also keeps subspan within the file.
  if (file.size() < offset + static_cast<std::size_t>(length))
    fail("record " + std::to_string(n) + " not written");
  return ConstBytes(file).subspan(offset, static_cast<std::size_t>(length));
}

// Bytes outside records first..last are as the file held them (zero where the
// file has grown), and the file is not shorter than before.
UNGUIDED void untouchedOutside(const std::string& path, const File& before, const File& after,
                               int length, int first, int last) {
  // The loop below runs over the new contents only, so a lost tail would go unnoticed without this
  // check.
  check(after.size() >= before.size(), path + " was shortened");
  // The converted bytes are the half-open range lo to hi. Records 2 to 1001 of length 128 give lo
  // = 128 and hi = 128128, the first byte behind record 1001.
  const std::size_t lo = static_cast<std::size_t>(first - 1) * static_cast<std::size_t>(length);
  const std::size_t hi = static_cast<std::size_t>(last) * static_cast<std::size_t>(length);
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (i >= lo && i < hi) continue;
    const std::uint8_t expected = i < before.size() ? before[i] : 0;
    if (after[i] != expected)
      fail(path + " byte " + std::to_string(i) + " changed outside the converted records");
  }
}

// Only record 1 of this file is converted, and only in part. The kept ranges inside it are
// compared with the old contents first, then the bytes behind it, and after that each converted
// field is held to its range.
UNGUIDED void checkConfig(const File& before, const File& after, DayNumber today) {
  using T = TargetConfigRecord;
  const std::string f = "SLCFIG.DAT";
  check(after.size() >= T::kLength, f + " has no record 1");
  const ConstBytes r = recordIn(after, T::kLength, 1);
  // A file that was missing or shorter than the record counts as zero from its end on, the same
  // rule untouchedOutside applies to growth.
  for (const BlockField kept : T::keptRanges) {
    for (std::size_t i = kept.offset; i < endOf(kept); ++i) {
      const std::uint8_t expected = i < before.size() ? before[i] : 0;
      if (r[i] != expected) fail(f + " kept byte " + std::to_string(i) + " changed");
    }
  }
  untouchedOutside(f, before, after, T::kLength, 1, 1);
  const DayNumber start = get(r, T::startDay);
  const DayNumber recent = get(r, T::recentDay);
  check(start <= recent && recent <= today, f + " startDay <= recentDay <= today");
  // A reference is either 0 for none or in 2 to 151, the numbers checkPlayers expects for players
  // in use; 1 is not accepted.
  const int ref = get(r, T::playerRef);
  check(ref == 0 || (ref >= 2 && ref <= 151), f + " playerRef");
  // The upper bound is the largest signed 16-bit value, so this check really only rules out
  // negative numbers.
  inRange(get(r, T::value7), 0, 32767, f + " value7");
  for (Int16Field tier : {T::tier1, T::tier2, T::tier3, T::tier4})
    inRange(get(r, tier), 11, 1000, f + " tier");
  for (UInt8Field b : {T::byte5, T::byte6, T::byte8}) inRange(get(r, b), 1, 255, f + " byte5/6/8");
  inRange(get(r, T::value8), 1, 32000, f + " value8");
  for (UInt8Field s : {T::switch1, T::switch2, T::switch3}) flag(get(r, s), f + " switch");
  inRange(get(r, T::value9), 0, 60, f + " value9");
  real6Amount(r, T::amount, f + " amount");
  // textLegal would let an all-zero field pass, but this text must not be empty. The field is 26
  // bytes wide, which leaves 25 characters behind the length byte.
  inRange(view(r, T::messageText)[0], 1, 25, f + " messageText length");
  const int scaled = get(r, T::scaledValue);
  inRange(scaled, 300, 30000, f + " scaledValue");
  check(scaled % 5 == 0, f + " scaledValue multiple of 5");
  inRange(get(r, T::value1), 30, 30000, f + " value1");
  const double real = decodeReal6(view(r, T::realValue));
  check(std::floor(real) == real && real >= 30 && real <= 32500, f + " realValue");
  inRange(get(r, T::byte1), 5, 250, f + " byte1");
  inRange(get(r, T::byte2), 2, 255, f + " byte2");
  inRange(get(r, T::percentValue), 0, 100, f + " percentValue");
  inRange(get(r, T::value2), 30, 32500, f + " value2");
  inRange(get(r, T::value3), 0, 800, f + " value3");
  for (Int16Field v : {T::value4, T::value5, T::value6})
    inRange(get(r, v), 1, 1000, f + " value4/5/6");
  inRange(get(r, T::byte3), 1, 200, f + " byte3");
  // These fields hold the same constants whatever the source files contain, so they are compared
  // exactly and not by range.
  check(get(r, T::presetValue1) == 1000 && get(r, T::presetByte) == 45 &&
            get(r, T::presetValue2) == 200 && get(r, T::presetValue3) == 800 &&
            get(r, T::presetValue4) == 400 && get(r, T::presetValue5) == 200 &&
            get(r, T::presetValue6) == 0 && get(r, T::presetValue7) == 1 &&
            get(r, T::presetValue8) == 0 && get(r, T::presetValue9) == 3 &&
            get(r, T::presetValue10) == 0,
        f + " presets");
}

// User and ship files are walked in step, because record n of one belongs to record n of the
// other. inUse, read from the user record, decides which rules apply: a slot in use must have its
// stamp, number and flags set, and a free slot must have a nearly empty ship.
UNGUIDED void checkPlayers(const File& users, const File& ships, DayNumber today) {
  using U = TargetUserRecord;
  using S = TargetShipRecord;
  for (int n = 3; n <= 152; ++n) {
    const ConstBytes u = recordIn(users, U::kLength, n);
    const ConstBytes s = recordIn(ships, S::kLength, n);
    auto at = [&](const char* field) { return where("SLUSER.DAT/SLSHIP.DAT", n, field); };
    const std::uint8_t inUse = get(u, U::inUse);
    flag(inUse, at("inUse"));
    textLegal(u, U::textA, 1, at("textA"));
    textLegal(u, U::textB, 1, at("textB"));
    const int day = get(u, U::dayStamp);
    // With today = 20 the stamp is 0 or 19. The next check drops the 0 for a player in use.
    check(day == 0 || day == wrap16(today - 1), at("dayStamp"));
    if (inUse) check(day == wrap16(today - 1), at("dayStamp of a player in use"));
    inRange(get(u, U::partyRef), -60, 151, at("partyRef"));
    inRange(get(u, U::numberA), 0, 30000, at("numberA"));
    check(get(u, U::numberA) % 5 == 0, at("numberA multiple of 5"));
    for (BlockField reserved : {U::reserved1, U::reserved2, U::reserved3, U::reserved4}) {
      check(allZero(view(u, reserved)), at("reserved"));
    }
    // Both blocks are checked from byte 132 on only; the bytes before that carry converted data on
    // which no rule is placed here.
    check(allZero(view(u, U::travelsBlock).subspan(132)), at("travelsBlock tail"));
    check(allZero(view(u, U::avoidsBlock).subspan(132)), at("avoidsBlock tail"));
    wholeAmount(get(u, U::bankBalance), at("bankBalance"));
    // The three flags are compared with inUse itself, so they must be 1 for a player in use and 0
    // for a free slot.
    for (UInt8Field f : {U::flagA, U::flagB, U::flagC})
      check(get(u, f) == inUse, at("flags follow inUse"));
    inRange(get(u, U::locationSector), 0, 1000, at("locationSector"));
    inRange(get(u, U::numberI), 0, 50, at("numberI"));
    inRange(get(u, U::secondSector), 0, 1000, at("secondSector"));
    inRange(get(u, U::numberK), -32000, 32000, at("numberK"));
    inRange(get(u, U::numberL), 0, 32000, at("numberL"));
    // Record 3 holds player 2 and record 152 holds player 151; a free slot has number 0.
    check(get(u, U::playerNumber) == (inUse ? n - 1 : 0), at("playerNumber"));
    real6Amount(u, U::amount, at("amount"));

    // The ship shares the player's in-use state and location.
    check(get(s, S::inUse) == inUse, at("ship inUse"));
    check(get(s, S::locationSector) == get(u, U::locationSector), at("ship locationSector"));
    check(get(s, S::locationDetail) == get(u, U::locationDetail), at("ship locationDetail"));
    flag(get(s, S::locationFlag), at("locationFlag"));
    // Compared with the user record and not with n - 1, so the owner of a ship in a free slot must
    // be 0 as well.
    check(get(s, S::ownerNumber) == get(u, U::playerNumber), at("ownerNumber"));
    for (BlockField zero : {S::zeroedA, S::reserved1, S::reserved2, S::reserved3})
      check(allZero(view(s, zero)), at("ship zero bytes"));
    check(get(s, S::zeroedB) == 0 && get(s, S::zeroedC) == 0 && get(s, S::zeroedD) == 0,
          at("ship zeroed fields"));
    if (!inUse) {
      // Every byte zero but shipNumberB (1) and the three location fields.
      for (std::size_t i = 0; i < S::kLength; ++i) {
        // The skipped bytes are checked elsewhere: shipNumberB right after the loop, the location
        // fields above. Sector and detail are skipped as one range, from the start of
        // locationSector to the end of locationDetail.
        if (i == S::shipNumberB.offset || i == S::locationFlag.offset ||
            (i >= S::locationSector.offset && i < endOf(S::locationDetail))) {
          continue;
        }
        check(s[i] == 0, at("ship not in use holds a non-zero byte"));
      }
      check(get(s, S::shipNumberB) == 1, at("shipNumberB of a ship not in use"));
      // The ranges below hold for ships in use only. A cleared ship would already break the one
      // for numberD, which must be at least 1.
      continue;
    }
    textLegal(s, S::textA, 0, at("ship textA"));
    // This text is either absent or exactly 28 characters long; no other length is legal.
    if (!allZero(view(s, S::textB))) check(view(s, S::textB)[0] == 28, at("ship textB length"));
    inRange(get(s, S::numberB), 0, 2000, at("numberB"));
    inRange(get(s, S::numberC), 0, 30000, at("numberC"));
    inRange(get(s, S::numberD), 1, 250, at("numberD"));
    for (UInt8Field f : {S::numberE, S::numberF, S::numberG, S::numberJ})
      inRange(get(s, f), 0, 250, at("numberE/F/G/J"));
    inRange(get(s, S::shipNumberA), 0, 32500, at("shipNumberA"));
    inRange(get(s, S::shipNumberB), 0, 15, at("shipNumberB"));
    inRange(get(s, S::shipNumberC), 0, 26, at("shipNumberC"));
    inRange(get(s, S::shipNumberD), 0, 5, at("shipNumberD"));
    inRange(get(s, S::shipNumberE), 0, 2, at("shipNumberE"));
    inRange(get(s, S::shipNumberF), 0, 10, at("shipNumberF"));
    inRange(get(s, S::shipNumberG), 0, 125, at("shipNumberG"));
    inRange(get(s, S::shipNumberH), 0, 32500, at("shipNumberH"));
    inRange(get(s, S::shipNumberI), 0, 150, at("shipNumberI"));
    inRange(get(s, S::shipNumberJ), 0, 10, at("shipNumberJ"));
    inRange(get(s, S::shipNumberK), 0, 5, at("shipNumberK"));
    inRange(get(s, S::shipNumberL), 0, 1500, at("shipNumberL"));
    inRange(get(s, S::shipNumberM), 0, 25, at("shipNumberM"));
    inRange(get(s, S::shipNumberN), 0, 10, at("shipNumberN"));
    for (UInt8Field f : {S::shipFlagA, S::shipFlagB, S::shipFlagC, S::shipFlagD})
      flag(get(s, f), at("ship flag"));
  }
}

// Returns which ports some converted sector names.
UNGUIDED std::array<bool, kPortCount + 1> checkSectors(const File& sectors) {
  using T = TargetSectorRecord;
  // One element more than there are ports, so a port number is its own index; element 0 stays
  // false.
  std::array<bool, kPortCount + 1> named{};
  // Record n holds sector n - 1, so the loop covers sectors 1 to 1000.
  for (int n = 2; n <= 1001; ++n) {
    const ConstBytes r = recordIn(sectors, T::kLength, n);
    auto at = [&](const char* field) { return where("SLSECT.DAT", n, field); };
    textLegal(r, T::text1, 1, at("text1"));
    textLegal(r, T::text2, 1, at("text2"));
    bool anyLink = false;
    for (Int16Field link : T::links) {
      inRange(get(r, link), 0, 1000, at("link"));
      anyLink = anyLink || get(r, link) != 0;
    }
    // A link of 0 leads nowhere. Single links may be 0, but a sector with all six at 0 would have
    // no way out.
    check(anyLink, at("no link"));
    const int port = get(r, T::portNumber);
    // Besides 0 and the real port numbers, -2 is the one other legal value; -1 is rejected.
    // Neither 0 nor -2 marks a port as named.
    check(port == -2 || (port >= 0 && port <= kPortCount), at("portNumber"));
    if (port >= 1) named[static_cast<std::size_t>(port)] = true;
    check(get(r, T::flag1) == 0 && get(r, T::flag2) == 0, at("flags"));
    inRange(get(r, T::countA), 0, 30000, at("countA"));
    inRange(get(r, T::ownerA), -60, 151, at("ownerA"));
    inRange(get(r, T::countB), 0, 99, at("countB"));
    inRange(get(r, T::ownerB), -60, 151, at("ownerB"));
    inRange(get(r, T::modeA), 0, 2, at("modeA"));
    real6Amount(r, T::valueA, at("valueA"));
    check(allZero(view(r, T::reserved1)) && allZero(view(r, T::reserved2)), at("reserved"));
    // When countA is 0, its owner, mode and value must be cleared too, so that no leftovers
    // describe something that is not there. The value is tested by its bytes. countB has only an
    // owner to clear.
    if (get(r, T::countA) == 0) {
      check(get(r, T::ownerA) == 0 && get(r, T::modeA) == 0 && allZero(view(r, T::valueA)),
            at("count A none"));
    }
    if (get(r, T::countB) == 0) check(get(r, T::ownerB) == 0, at("count B none"));
  }
  return named;
}

// Port p is in record p + 1. The named array comes from checkSectors, so the sector file has to be
// checked first.
UNGUIDED void checkPorts(const File& ports, const std::array<bool, kPortCount + 1>& named,
                         DayNumber today) {
  using T = TargetPortRecord;
  for (int p = 1; p <= kPortCount; ++p) {
    const ConstBytes r = recordIn(ports, T::kLength, p + 1);
    auto at = [&](const char* field) { return where("SLPORT.DAT", p + 1, field); };
    textLegal(r, T::text1, 1, at("text1"));
    inRange(view(r, T::text2)[0], 0, 41, at("text2 length"));
    const int code = get(r, T::classCode);
    // The class depends on the port number: ports 1 and 2 have class 0, port 3 has class 9, and
    // the rest have 1 to 8, so 0 and 9 are errors from port 4 on.
    if (p <= 2) {
      check(code == 0, at("classCode of ports 1 and 2"));
    } else if (p == 3) {
      check(code == 9, at("classCode of port 3"));
    } else {
      inRange(code, 1, 8, at("classCode"));
    }
    inRange(get(r, T::dayStamp), 0, today, at("dayStamp"));
    inRange(get(r, T::minuteStamp), 0, 1440, at("minuteStamp"));
    for (std::size_t i = 0; i < T::limits.size(); ++i) {
      const int limit = get(r, T::limits[i]);
      inRange(limit, 75, 3250, at("limit"));
      // The bound follows the limit just read: a limit of 75 allows levels up to 750, and the
      // largest limit, 3250, allows 32500, which still fits a signed 16-bit field.
      inRange(get(r, T::levels[i]), 0, 10L * limit, at("level"));
      inRange(get(r, T::biases[i]), 1, 255, at("bias"));
    }
    inRange(get(r, T::groupNumber), 0, 10, at("groupNumber"));
    // This ties two files together: the flag must be 1 exactly when at least one converted sector
    // has this port's number, and 0 otherwise.
    check(get(r, T::sectorLinked) == (named[static_cast<std::size_t>(p)] ? 1 : 0),
          at("sectorLinked"));
    check(allZero(view(r, T::reserved)), at("reserved"));
    inRange(get(r, T::ownerNumber), 0, 151, at("ownerNumber"));
    real6Amount(r, T::amount, at("amount"));
  }
}

// Planet slots fill records 2 to 151. A slot counts as free only when inUse is 0 and its sector is
// 0 as well; one that is not in use but still has a sector is spared the free-slot check at the
// end.
UNGUIDED void checkPlanets(const File& planets, DayNumber today) {
  using T = TargetPlanetRecord;
  for (int n = 2; n <= 151; ++n) {
    const ConstBytes r = recordIn(planets, T::kLength, n);
    auto at = [&](const char* field) { return where("SLPLAN.DAT", n, field); };
    const std::uint8_t inUse = get(r, T::inUse);
    flag(inUse, at("inUse"));
    check(allZero(view(r, T::zeroFill)), at("zero fill"));
    check(get(r, T::extraByte1) == 0 && get(r, T::extraWord) == 0 && get(r, T::extraByte2) == 0,
          at("extra fields"));
    textLegal(r, T::text1, 1, at("text1"));
    textLegal(r, T::text2, 1, at("text2"));
    const int day = get(r, T::dayStamp);
    // A stamp is either 0 or at most 20 days old. today is at least 20, so the lower bound does
    // not drop below 0.
    check(day == 0 || (day >= wrap16(today - 20) && day <= today), at("dayStamp"));
    inRange(get(r, T::minuteStamp), 0, 1440, at("minuteStamp"));
    for (Int32Field q :
         {T::quantity1, T::quantity2, T::quantity3, T::quantity4, T::quantity5, T::quantity6}) {
      inRange(get(r, q), 0, 10000, at("quantity1-6"));
    }
    for (UInt8Field pc : {T::percent1, T::percent2, T::percent3})
      inRange(get(r, pc), 0, 100, at("percent"));
    inRange(get(r, T::quantity7), 0, 32500, at("quantity7"));
    inRange(get(r, T::kind), 0, 6, at("kind"));
    // A planet in use needs a real sector, except in record 2, where 0 is accepted even then.
    inRange(get(r, T::sector), inUse && n != 2 ? 1 : 0, 1000, at("sector"));
    // This day may lie ahead, by ten days at most. The latest today, 32757, gives 32767, the top
    // of the signed 16-bit range.
    inRange(get(r, T::dayB), 0, wrap16(today + 10), at("dayB"));
    inRange(get(r, T::ownerNumber), -60, 151, at("ownerNumber"));
    inRange(get(r, T::quantity8), 0, 32500, at("quantity8"));
    wholeAmount(get(r, T::amount), at("amount"));
    if (!inUse && get(r, T::sector) == 0) {
      // A slot without a planet carries nothing of the later steps.
      check(get(r, T::dayB) == 0 && get(r, T::ownerNumber) == 0 && get(r, T::quantity8) == 0 &&
                get(r, T::amount) == 0.0,
            at("free slot"));
    }
  }
}

// Unlike the range checks above, this one compares the result with the source, for records 2 to
// 41. Numbers are read through each layout's own fields, so the two records need not store them at
// the same offsets.
UNGUIDED void checkFerrengi(const File& source, const File& target) {
  using S = SourceFerrengiRecord;
  using T = TargetFerrengiRecord;
  for (int n = 2; n <= 41; ++n) {
    // The buffer starts out zeroed and takes whatever the source file holds, so a record that is
    // cut short or missing is expected to arrive as zeros and not to stop the conversion.
    std::array<std::uint8_t, S::kLength> s{};
    const std::size_t offset = static_cast<std::size_t>(n - 1) * S::kLength;
    for (std::size_t i = 0; i < S::kLength && offset + i < source.size(); ++i)
      s[i] = source[offset + i];
    const ConstBytes t = recordIn(target, T::kLength, n);
    auto at = [&](const char* field) { return where("FERRENGI.DAT", n, field); };
    check(std::equal(s.begin(), s.begin() + 52, t.begin()), at("text blocks"));
    check(get(t, T::number1) == get(s, S::number1), at("number1"));
    check(get(t, T::number2) == get(s, S::number2), at("number2"));
    check(get(t, T::number3) == get(s, S::number3), at("number3"));
    check(get(t, T::number4) == get(s, S::number4), at("number4"));
    check(get(t, T::number5) == get(s, S::number5) && get(t, T::number6) == get(s, S::number6) &&
              get(t, T::number7) == get(s, S::number7) &&
              get(t, T::number8) == get(s, S::number8) && get(t, T::number9) == get(s, S::number9),
          at("number5-9"));
  }
}

UNGUIDED void checkCopy(const std::string& name, const File& source, const File& before,
                        const File& after) {
  // The copy overwrites the front of an existing file and leaves a longer tail in place. A source
  // of 64 bytes over a file of 128 gives 128 bytes, with bytes 64 to 127 as they were before.
  check(after.size() == std::max(source.size(), before.size()), name + " copy length");
  for (std::size_t i = 0; i < after.size(); ++i) {
    // before[i] stays in bounds, because an index past the end of source can only occur when
    // before is the longer of the two.
    const std::uint8_t expected = i < source.size() ? source[i] : before[i];
    if (after[i] != expected) fail(name + " copy byte " + std::to_string(i));
  }
}

}  // namespace
}  // namespace slconvert

// Runs one input from start to end: it builds the files from patches, converts them and checks the
// result. The run's data lives in local variables, so one input does not affect the next within
// the same process.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace slconvert;
  // The order of the Consume calls defines the input format. Adding, removing or moving one
  // changes the meaning of previously saved inputs.
  FuzzedDataProvider input(data, size);
  // Today between 21 January 1988 and 7 September 2077, the dates for which
  // today - 20 and today + 10 stay within 16 bits.
  const auto today = input.ConsumeIntegralInRange<DayNumber>(20, 32757);

  testing::MemoryFileSystem fs;
  fs.addDirectory("OLD/");
  fs.addDirectory("NEW/");
  // The map stays unchanged once the conversion starts and serves the checks as the record of what
  // each file held before. It is sorted by path, which the directory comparison below makes use
  // of.
  std::map<std::string, File> files;
  const auto& kinds = fileKinds();
  // Each pass takes at least one byte to choose the file, so the loop ends. When the input runs
  // out in the middle of a patch, the remaining values fall to their minimum and the bytes come
  // out shorter.
  while (input.remaining_bytes() > 0) {
    const FileKind& kind = kinds[input.ConsumeIntegralInRange<std::size_t>(0, kinds.size() - 1)];
    const int record = input.ConsumeIntegralInRange<int>(1, kind.maxRecord);
    // Tiled patches repeat their bytes over the whole record, so that a short
    // input reaches every field of a record.
    const bool tiled = input.ConsumeBool();
    std::vector<std::uint8_t> bytes = input.ConsumeBytes<std::uint8_t>(
        input.ConsumeIntegralInRange<std::size_t>(0, kind.recordLength));
    if (tiled && !bytes.empty()) {
      for (std::size_t i = bytes.size(); i < static_cast<std::size_t>(kind.recordLength); ++i) {
        bytes.push_back(bytes[i % bytes.size()]);
      }
    }
    // The entry is created even when the patch has no bytes, so a file can also exist with a
    // length of 0.
    File& file = files[kind.path];
    const std::size_t offset =
        static_cast<std::size_t>(record - 1) * static_cast<std::size_t>(kind.recordLength);
    // The file only grows here, with zeros in the gap, so a patch at a low record keeps what
    // earlier patches put behind it. Where patches overlap, the later one wins.
    if (file.size() < offset + bytes.size()) file.resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  // A 1.03 directory without "SLDATA.DAT" holds no game and is not
  // converted; an empty one is converted from zero records.
  files.try_emplace("OLD/SLDATA.DAT");
  for (const auto& [path, content] : files) fs.putFile(path, content);
  // A file no patch has touched counts as empty, which the checks treat as zero bytes.
  auto before = [&](const std::string& path) {
    return files.count(path) ? files.at(path) : File{};
  };

  // The progress drawn as the dialog draws it, so that the drawing runs too.
  VirtualConsole console;
  ProgressScreen screen(console);
  RunState state(fs);
  // The state keeps a pointer to the screen, so the screen must exist as long as the phases run.
  state.progressObserver = &screen;
  state.sourceDir = "OLD/";
  state.targetDir = "NEW/";
  // Both directories must be set before this call, which takes them as arguments. The result is
  // held in a variable so that it lives until the end of the run.
  const auto lock = openFileSet(state.files, state.sourceDir, state.targetDir);
  // The day comes from the input and not from the clock, so a run can be repeated, and the checks
  // below use the same value.
  state.today = today;
  // The phases share one state and run in the order of the list.
  for (Phase phase : conversionPhases()) phase(state);
  // Closing comes before the checks, which read the files back from the memory file system and end
  // by requiring that none is open.
  state.files.closeAll();

  // The 1.03 directory is as it was: the same files with the same bytes,
  // none created.
  std::vector<std::string> oldNames;
  for (const auto& [path, content] : files) {
    if (path.rfind("OLD/", 0) != 0) continue;
    // The four characters removed are "OLD/", leaving the bare name that the directory listing
    // gives.
    oldNames.push_back(path.substr(4));
    check(fs.file(path) == content, path + " changed");
  }
  // The comparison covers order as well as names: oldNames is sorted because the map is.
  check(fs.listDirectory("OLD/") == oldNames, "a file created in the 1.03 directory");
  checkConfig(before("NEW/SLCFIG.DAT"), fs.file("NEW/SLCFIG.DAT"), today);
  const File& users = fs.file("NEW/SLUSER.DAT");
  const File& ships = fs.file("NEW/SLSHIP.DAT");
  untouchedOutside("SLUSER.DAT", before("NEW/SLUSER.DAT"), users, gamefile::kSlUser.recordLength, 3,
                   152);
  untouchedOutside("SLSHIP.DAT", before("NEW/SLSHIP.DAT"), ships, gamefile::kSlShip.recordLength, 3,
                   152);
  checkPlayers(users, ships, today);
  const File& sectors = fs.file("NEW/SLSECT.DAT");
  untouchedOutside("SLSECT.DAT", before("NEW/SLSECT.DAT"), sectors, gamefile::kSlSect.recordLength,
                   2, 1001);
  // The result is kept for checkPorts, which compares each port's sectorLinked with it.
  const auto named = checkSectors(sectors);
  const File& ports = fs.file("NEW/SLPORT.DAT");
  untouchedOutside("SLPORT.DAT", before("NEW/SLPORT.DAT"), ports, gamefile::kSlPort.recordLength, 2,
                   401);
  checkPorts(ports, named, today);
  const File& planets = fs.file("NEW/SLPLAN.DAT");
  untouchedOutside("SLPLAN.DAT", before("NEW/SLPLAN.DAT"), planets, gamefile::kSlPlan.recordLength,
                   2, 151);
  checkPlanets(planets, today);
  const File& ferrengi = fs.file("NEW/FERRENGI.DAT");
  untouchedOutside("FERRENGI.DAT", before("NEW/FERRENGI.DAT"), ferrengi,
                   gamefile::kTargetFerrengi.recordLength, 2, 41);
  checkFerrengi(before("OLD/FERRENGI.DAT"), ferrengi);
  checkCopy("ALIENS.DAT", before("OLD/ALIENS.DAT"), before("NEW/ALIENS.DAT"),
            fs.file("NEW/ALIENS.DAT"));
  checkCopy("SLCORP.DAT", before("OLD/SLCORP.DAT"), before("NEW/SLCORP.DAT"),
            fs.file("NEW/SLCORP.DAT"));
  check(fs.openFiles() == 0, "files left open");
  // Reaching this line means that each check held, since a failed one aborts the process.
  return 0;
}
