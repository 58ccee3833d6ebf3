// The planet phase: the 150 planet slots of the 1.03 game into records 2 to
// 151 of the 2.05 "SLPLAN.DAT".
//
// Each field is carried over in a fixed order, its value tested against a
// signed 16-bit range and clamped or replaced when it falls outside. A free
// slot becomes a record of zero bytes; the first slot always counts as in use.
#include <cstdint>

#include "base/colour.h"
#include "convert/phases.h"
#include "convert/progress.h"
#include "convert/record_builder.h"
#include "convert/value_rules.h"
#include "formats/game_numbering.h"
#include "formats/source_planet_record.h"
#include "formats/target_planet_record.h"
#include "game/file_table.h"

namespace slconvert {

namespace {

using Source = SourcePlanetRecord;
using Target = TargetPlanetRecord;

// Builds one planet record in the target buffer. The in-use byte is written
// first and read back by the later steps, whose values a free slot does not
// carry; the sector test may clear it, and only the steps after that test
// see the cleared value.
void convertPlanet(ConstBytes source, RecordBuilder& planet, Bytes record, DayNumber today,
                   bool firstSlot) {
  set(record, Target::inUse, flagByte(get(source, Source::sector) > 0 || firstSlot));
  const auto inUse = [record] { return get(ConstBytes(record), Target::inUse) != 0; };

  planet.apply(Target::text1, textOrBlank(1, Target::kTextCapacity).onlyIf(inUse()),
               view(source, Source::text1));
  planet.apply(Target::text2, textOrBlank(1, Target::kTextCapacity).onlyIf(inUse()),
               view(source, Source::text2));
  // A stamp from 20 days ago to today is kept, any other dates from 20 days ago.
  const std::int16_t earliest = replacedDayStamp(today);
  planet.apply(Target::dayStamp, keptOr(earliest, today, earliest).onlyIf(inUse()),
               get(source, Source::dayStamp));
  planet.apply(Target::minuteStamp, keptOr(0, kMinutesPerDay, 0).onlyIf(inUse()),
               get(source, Source::minuteStamp));
  planet.apply(Target::quantity1, clamp(0, 10000).onlyIf(inUse()), get(source, Source::quantity1));
  planet.apply(Target::quantity2, clamp(0, 10000).onlyIf(inUse()), get(source, Source::quantity2));
  planet.apply(Target::quantity3, clamp(0, 10000).onlyIf(inUse()), get(source, Source::quantity3));
  planet.apply(Target::quantity4, clamp(0, 10000).onlyIf(inUse()), get(source, Source::quantity4));
  planet.apply(Target::quantity5, clamp(0, 10000).onlyIf(inUse()), get(source, Source::quantity5));
  planet.apply(Target::quantity6, clamp(0, 10000).onlyIf(inUse()), get(source, Source::quantity6));
  planet.apply(Target::percent1, clamp(0, 100).onlyIf(inUse()), get(source, Source::percent1));
  planet.apply(Target::percent2, clamp(0, 100).onlyIf(inUse()), get(source, Source::percent2));
  planet.apply(Target::percent3, clamp(0, 100).onlyIf(inUse()), get(source, Source::percent3));
  set(record, Target::extraByte1, std::uint8_t{0});
  planet.apply(Target::quantity7, clamp(0, 32500).onlyIf(inUse()), get(source, Source::quantity7));
  planet.apply(Target::kind, clamp(0, 6).onlyIf(inUse()), get(source, Source::kind));

  // A sector above 1000 or below 0 becomes 0 and frees the slot: from here
  // on the slot's values are not carried.
  const RuleOutcome sector = planet.apply(
      Target::sector, keptOr(0, kSectorCount, 0).onlyIf(inUse()), get(source, Source::sector));
  if (sector == RuleOutcome::kBelow || sector == RuleOutcome::kAbove) {
    set(record, Target::inUse, flagByte(false));
  }

  planet.apply(Target::dayB, clamp(0, wrap16(today + 10)).onlyIf(inUse()),
               get(source, Source::dayB));
  planet.apply(Target::ownerNumber, keptOr(kLowestOwner, kHighestOwner, 0).onlyIf(inUse()),
               get(source, Source::ownerNumber));
  planet.apply(Target::quantity8, clamp(0, 32500).onlyIf(inUse()), get(source, Source::quantity8));
  planet.apply(Target::amount, amount().onlyIf(inUse()), view(source, Source::amount));
  set(record, Target::extraWord, std::int16_t{0});
  set(record, Target::extraByte2, std::uint8_t{0});
}

}  // namespace

void convertPlanets(RunState& state) {
  PhaseProgress progress(state.progressObserver, {.heading = "Moving Planet Records",
                                                  .headingColour = colour::kBrown,
                                                  .steps = kPlanetCount,
                                                  .stepsPerDot = 3});
  // No planet writes bytes 141 to 171 of its record: the buffer is zero bytes
  // from the start of the run and never cleared, so they are zero in each.
  for (int k = 1; k <= kPlanetCount; ++k) {
    progress.stepBegins();
    const SourceRecord from = readSourceRecord(state.files, gamefile::kSlData,
                                               Source::recordNumber(k), state.buffers.source);
    RecordBuilder planet(state.buffers.targetPlanet,
                         {filename::kSlPlan, Target::recordNumber(k), {ItemKind::kPlanet, k}}, from,
                         state.valueObserver);
    convertPlanet(state.buffers.source, planet, state.buffers.targetPlanet, state.today, k == 1);
    state.files.write(slot::kSlPlan, Target::recordNumber(k), state.buffers.targetPlanet);
  }
  state.files.closeAll();
  progress.end();
}

}  // namespace slconvert
