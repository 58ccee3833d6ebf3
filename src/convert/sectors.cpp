// The sector phase: the 1000 sectors of the 1.03 game into "SLSECT.DAT",
// noting on the way which ports some sector names.
#include <algorithm>
#include <cstdint>
#include <span>

#include "convert/phases.h"
#include "convert/progress.h"
#include "convert/value_rules.h"
#include "encoding/counted_string.h"
#include "encoding/real6.h"
#include "formats/game_numbering.h"
#include "formats/source_sector_record.h"
#include "formats/target_sector_record.h"

namespace slconvert {

namespace {

using Source = SourceSectorRecord;
using Target = TargetSectorRecord;

constexpr std::int16_t kPortMarker = -2;
constexpr std::int16_t kMaxCountA = 30000;
constexpr std::int16_t kMaxCountB = 99;
constexpr std::int16_t kMaxModeA = 2;
constexpr std::int16_t kUnknownOwner = -1;

// A text of 1 to 41 characters is kept whole, filler included; an empty text
// or a length beyond the capacity leaves no text at all.
void convertText(ConstBytes source, const BlockField& from, Bytes target, const BlockField& to) {
  const ConstBytes text = view(source, from);
  const std::uint8_t length = countedStringLength(text);
  carryText(source, from, target, to, length >= 1 && length <= Target::kTextCapacity);
}

std::int16_t convertOwner(std::int16_t owner) {
  return inRange(owner, kLowestOwner, kHighestOwner) ? owner : kUnknownOwner;
}

// Builds the 2.05 sector from the 1.03 sector, writing every byte of it, and
// flags the port the sector names.
void buildSector(ConstBytes source, Bytes target, std::span<std::uint8_t> portLinkFlags) {
  // Bytes no rule sets are zero in every converted sector.
  std::ranges::fill(view(target, Target::reserved1), std::uint8_t{0});
  std::ranges::fill(view(target, Target::reserved2), std::uint8_t{0});

  convertText(source, Source::text1, target, Target::text1);
  convertText(source, Source::text2, target, Target::text2);

  // Each link on its own, gaps kept; a sector with no link at all leads to
  // sector 1, so that no sector is a dead end.
  bool anyLink = false;
  for (std::size_t i = 0; i < Target::kLinkCount; ++i) {
    const std::int16_t link = get(source, Source::links[i]);
    const std::int16_t kept = inRange(link, 1, kSectorCount) ? link : std::int16_t{0};
    set(target, Target::links[i], kept);
    anyLink = anyLink || kept != 0;
  }
  if (!anyLink) set(target, Target::links[0], std::int16_t{1});

  const std::int16_t port = get(source, Source::portNumber);
  const bool keepPort = inRange(port, 0, kPortCount) || port == kPortMarker;
  set(target, Target::portNumber, keepPort ? port : std::int16_t{0});
  if (inRange(port, 1, kPortCount)) portLinkFlags[static_cast<std::size_t>(port)] = 1;

  set(target, Target::flag1, std::uint8_t{0});

  // A sector without count A has no owner, mode or value for it either.
  std::int16_t countA = get(source, Source::countA);
  std::int16_t ownerA = get(source, Source::ownerA);
  std::int16_t modeA = get(source, Source::modeA);
  Real6 valueA{};
  std::ranges::copy(view(source, Source::valueA), valueA.begin());
  countA = std::min(countA, kMaxCountA);
  if (countA <= 0) {
    countA = 0;
    ownerA = 0;
    modeA = 0;
    valueA = Real6{};
  }
  set(target, Target::countA, std::int32_t{countA});
  set(target, Target::ownerA, convertOwner(ownerA));

  std::int16_t countB = get(source, Source::countB);
  std::int16_t ownerB = get(source, Source::ownerB);
  countB = std::min(countB, kMaxCountB);
  if (countB <= 0) {
    countB = 0;
    ownerB = 0;
  }
  set(target, Target::countB, static_cast<std::uint8_t>(countB));
  set(target, Target::flag2, std::uint8_t{0});
  set(target, Target::ownerB, convertOwner(ownerB));

  modeA = std::clamp(modeA, std::int16_t{0}, kMaxModeA);
  set(target, Target::modeA, static_cast<std::uint8_t>(modeA));

  set(target, Target::valueA, encodeReal6(normaliseAmount(valueA)));
}

}  // namespace

void convertSectors(RunState& state) {
  printPhaseHeading(state.console, colour::kRed, "Moving Sector Records");
  // Every pass starts from no links, also one that runs again after the
  // dialog restarted.
  std::ranges::fill(state.portLinkFlags, std::uint8_t{0});
  DotCounter dots(10);
  for (int s = 1; s <= kSectorCount; ++s) {
    dots.tick(state.console);
    state.files.read(slot::kSlData, Source::recordNumber(s), state.buffers.source);
    buildSector(state.buffers.source, state.buffers.targetSector, state.portLinkFlags);
    state.files.write(slot::kSlSect, Target::recordNumber(s), state.buffers.targetSector);
  }
  printPhaseEnd(state.console);
}

}  // namespace slconvert
