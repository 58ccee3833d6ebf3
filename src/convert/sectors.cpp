// The sector phase: the 1000 sectors of the 1.03 game into "SLSECT.DAT",
// noting on the way which ports some sector names.
#include <algorithm>
#include <cstdint>
#include <span>

#include "base/colour.h"
#include "convert/phases.h"
#include "convert/progress.h"
#include "convert/record_builder.h"
#include "convert/value_rules.h"
#include "formats/game_numbering.h"
#include "formats/source_sector_record.h"
#include "formats/target_sector_record.h"
#include "game/file_table.h"

namespace slconvert {

namespace {

using Source = SourceSectorRecord;
using Target = TargetSectorRecord;

// A sector may hold this marker instead of a port number.
constexpr std::int16_t kPortMarker = -2;
// Written for an owner reference outside the owner range.
constexpr std::int16_t kUnknownOwner = -1;

// Builds the 2.05 sector from the 1.03 sector, writing every byte of it, and
// flags the port the sector names.
void convertSector(ConstBytes source, RecordBuilder& sector, Bytes record,
                   std::span<std::uint8_t> portLinkFlags) {
  // Bytes no rule sets are zero in every converted sector.
  std::ranges::fill(view(record, Target::reserved1), std::uint8_t{0});
  std::ranges::fill(view(record, Target::reserved2), std::uint8_t{0});

  sector.apply(Target::text1, textOrBlank(1, Target::kTextCapacity), view(source, Source::text1));
  sector.apply(Target::text2, textOrBlank(1, Target::kTextCapacity), view(source, Source::text2));

  // Each link on its own, gaps kept. A sector with no usable link at all
  // leads to sector 1, so that no sector is a dead end: the replacement of
  // entry 1 depends on the other five entries.
  bool otherLink = false;
  for (std::size_t i = 1; i < Source::kLinkCount; ++i) {
    otherLink = otherLink || inRange(get(source, Source::links[i]), 1, kSectorCount);
  }
  for (std::size_t i = 0; i < Target::kLinkCount; ++i) {
    const std::int16_t unusable = i == 0 && !otherLink ? 1 : 0;
    sector.apply(Target::links[i], keptOr(1, kSectorCount, unusable),
                 get(source, Source::links[i]));
  }

  const std::int16_t port = get(source, Source::portNumber);
  sector.apply(Target::portNumber, keptOr(0, kPortCount, 0).alsoKeeping(kPortMarker), port);
  if (inRange(port, 1, kPortCount)) portLinkFlags[static_cast<std::size_t>(port)] = 1;

  set(record, Target::flag1, std::uint8_t{0});

  // A sector without count A has no owner, mode or value for it either, and
  // one without count B no owner for that.
  const bool hasCountA = get(source, Source::countA) > 0;
  const bool hasCountB = get(source, Source::countB) > 0;
  sector.apply(Target::countA, clamp(0, 30000), get(source, Source::countA));
  sector.apply(Target::ownerA, keptOr(kLowestOwner, kHighestOwner, kUnknownOwner).onlyIf(hasCountA),
               get(source, Source::ownerA));
  sector.apply(Target::countB, clamp(0, 99), get(source, Source::countB));
  set(record, Target::flag2, std::uint8_t{0});
  sector.apply(Target::ownerB, keptOr(kLowestOwner, kHighestOwner, kUnknownOwner).onlyIf(hasCountB),
               get(source, Source::ownerB));
  sector.apply(Target::modeA, clamp(0, 2).onlyIf(hasCountA), get(source, Source::modeA));
  sector.apply(Target::valueA, amount().onlyIf(hasCountA), view(source, Source::valueA));
}

}  // namespace

void convertSectors(RunState& state) {
  PhaseProgress progress(state.progressObserver, {.heading = "Moving Sector Records",
                                                  .headingColour = colour::kRed,
                                                  .steps = kSectorCount,
                                                  .stepsPerDot = 10});
  // Every pass starts from no links, also one that runs again after the
  // dialog restarted.
  std::ranges::fill(state.portLinkFlags, std::uint8_t{0});
  for (int s = 1; s <= kSectorCount; ++s) {
    progress.stepBegins();
    const SourceRecord from = readSourceRecord(state.files, gamefile::kSlData,
                                               Source::recordNumber(s), state.buffers.source);
    RecordBuilder sector(state.buffers.targetSector,
                         {filename::kSlSect, Target::recordNumber(s), {ItemKind::kSector, s}}, from,
                         state.valueObserver);
    convertSector(state.buffers.source, sector, state.buffers.targetSector, state.portLinkFlags);
    state.files.write(slot::kSlSect, Target::recordNumber(s), state.buffers.targetSector);
  }
  progress.end();
}

}  // namespace slconvert
