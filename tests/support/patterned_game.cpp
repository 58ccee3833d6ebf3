/*
 * Fills a file system in memory from one table, where each row gives a file the length of its
 * records times their count and a seed of its own.
 */
#include "support/patterned_game.h"

#include <cstddef>
#include <string>

#include "formats/game_numbering.h"
#include "formats/source_bank_record.h"
#include "formats/source_ferrengi_record.h"
#include "formats/source_planet_record.h"
#include "game/file_table.h"
#include "support/record_bytes.h"

namespace slconvert::testing {
namespace {

// A file of the games and how many records of it the phases read, from
// record 1 on.
struct FullFile {
  GameFile file;
  std::int32_t records;
};

// Row order fixes the seeds: the first file gets firstSeed, the seventh firstSeed + 6, so moving
// or inserting a row changes the bytes of those after it.
constexpr FullFile kFullFiles[] = {
    {gamefile::kSlData, SourcePlanetRecord::recordNumber(kPlanetCount)},
    {gamefile::kShipFile, kLastPlayerSlot},
    {gamefile::kGalaBank, SourceBankRecord::recordNumber(kLastPlayerSlot)},
    {gamefile::kSourceFerrengi, SourceFerrengiRecord::kLastConverted},
    {gamefile::kSourceTravels, kLastPlayerSlot},
    {gamefile::kSourceAvoids, kLastPlayerSlot},
    {gamefile::kSlCfig, 1},
};

}  // namespace

void putPatternedGame(MemoryFileSystem& fs, std::uint32_t firstSeed) {
  fs.addDirectory("OLD/");
  fs.addDirectory("NEW/");
  std::uint32_t seed = firstSeed;
  for (const FullFile& f : kFullFiles) {
    const std::string directory = f.file.directory == GameDirectory::kSource ? "OLD/" : "NEW/";
    // Both factors are widened before they are multiplied, so the product is not limited to 32
    // bits.
    const std::size_t length =
        static_cast<std::size_t>(f.file.recordLength) * static_cast<std::size_t>(f.records);
    fs.putFile(directory + std::string(f.file.name), patterned(length, seed++));
  }
}

}  // namespace slconvert::testing
