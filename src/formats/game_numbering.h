// The game's numbering, the same in both versions: how many sectors, ports,
// planet slots and player slots a game has, how many commodity slots a port
// has, and the numbers its records use to refer to sectors, players and
// owners.
//
// The 2.05 files keep the 1.03 numbering, so a reference inside a record is
// copied, never renumbered; the conversion only tests it against these ranges.
#pragma once

#include <cstddef>
#include <cstdint>

namespace slconvert {

// Sectors are numbered 1 to kSectorCount; 0 names no sector.
inline constexpr std::int16_t kSectorCount = 1000;

// Ports are numbered 1 to kPortCount; 0 names no port.
inline constexpr std::int16_t kPortCount = 400;

// A port trades in commodity slots 1 to kCommoditySlots, each with its level,
// limit and bias.
inline constexpr std::size_t kCommoditySlots = 3;

// Planet slots are numbered 1 to kPlanetCount.
inline constexpr std::int16_t kPlanetCount = 150;

// The player slots are records kFirstPlayerSlot to kLastPlayerSlot of
// "SLDATA.DAT", and the records of the same numbers in the other player files.
inline constexpr std::int32_t kFirstPlayerSlot = 3;
inline constexpr std::int32_t kLastPlayerSlot = 152;

// A player's number is its slot's record number minus 1, in both games.
constexpr std::int16_t playerNumberOf(std::int32_t slot) {
  return static_cast<std::int16_t>(slot - 1);
}

// Players are numbered 2 to 151.
inline constexpr std::int16_t kFirstPlayerNumber = playerNumberOf(kFirstPlayerSlot);
inline constexpr std::int16_t kLastPlayerNumber = playerNumberOf(kLastPlayerSlot);

// A minute stamp, beside a day stamp, is a minute of the day: 0 to 1440.
inline constexpr std::int16_t kMinutesPerDay = 1440;

// An owner reference of a player, sector or planet record: a signed value
// from kLowestOwner to kHighestOwner whose positive values are player numbers.
inline constexpr std::int16_t kLowestOwner = -60;
inline constexpr std::int16_t kHighestOwner = kLastPlayerNumber;

}  // namespace slconvert
