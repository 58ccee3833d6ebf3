// The planet phase: the 150 planet slots of the 1.03 game into records 2 to
// 151 of the 2.05 "SLPLAN.DAT".
//
// Each field is carried over in a fixed order, its value tested against a
// signed 16-bit range and clamped or replaced when it falls outside. A free
// slot becomes a record of zero bytes; the first slot always counts as in use.
#include <cstdint>

#include "convert/phases.h"
#include "convert/progress.h"
#include "convert/value_rules.h"
#include "encoding/counted_string.h"
#include "formats/game_numbering.h"
#include "formats/source_planet_record.h"
#include "formats/target_planet_record.h"

namespace slconvert {

namespace {

using Source = SourcePlanetRecord;
using Target = TargetPlanetRecord;

constexpr std::int32_t kRecordsPerDot = 3;

constexpr std::int16_t kMaxMinuteStamp = 1440;
constexpr std::int16_t kMaxQuantity = 10000;
constexpr std::int16_t kMaxPercent = 100;
constexpr std::int16_t kMaxLargeQuantity = 32500;  // quantity7 and quantity8
constexpr std::int16_t kMaxKind = 6;
constexpr std::uint8_t kMaxTextLength = 41;

// Assembles one planet record in the target buffer, step by step. inUse is
// written first and read by the later steps; the sector test may clear it,
// and only the steps after it see the cleared value.
class PlanetConversion {
 public:
  PlanetConversion(ConstBytes source, Bytes target, DayNumber today)
      : source_(source), target_(target), today_(today) {}

  void run(bool firstSlot) {
    setInUse(get(source_, Source::sector) > 0 || firstSlot);
    convertText(Source::text1, Target::text1);
    convertText(Source::text2, Target::text2);
    convertDayStamp();

    const std::int16_t minute = sourceValue(Source::minuteStamp);
    set(target_, Target::minuteStamp,
        minute >= 0 && minute <= kMaxMinuteStamp ? minute : std::int16_t{0});

    set(target_, Target::quantity1, clampedSource(Source::quantity1, 0, kMaxQuantity));
    set(target_, Target::quantity2, clampedSource(Source::quantity2, 0, kMaxQuantity));
    set(target_, Target::quantity3, clampedSource(Source::quantity3, 0, kMaxQuantity));
    set(target_, Target::quantity4, clampedSource(Source::quantity4, 0, kMaxQuantity));
    set(target_, Target::quantity5, clampedSource(Source::quantity5, 0, kMaxQuantity));
    set(target_, Target::quantity6, clampedSource(Source::quantity6, 0, kMaxQuantity));

    set(target_, Target::percent1, toByte(clampedSource(Source::percent1, 0, kMaxPercent)));
    set(target_, Target::percent2, toByte(clampedSource(Source::percent2, 0, kMaxPercent)));
    set(target_, Target::percent3, toByte(clampedSource(Source::percent3, 0, kMaxPercent)));
    set(target_, Target::extraByte1, 0);

    set(target_, Target::quantity7, clampedSource(Source::quantity7, 0, kMaxLargeQuantity));
    set(target_, Target::kind, toByte(clampedSource(Source::kind, 0, kMaxKind)));
    convertSector();

    // From here on a sector out of range counts as a free slot.
    const std::int16_t dayCap = wrap16(today_ + 10);
    set(target_, Target::dayB, clampedSource(Source::dayB, 0, dayCap));

    const std::int16_t owner = sourceValue(Source::ownerNumber);
    set(target_, Target::ownerNumber,
        owner > kHighestOwner || owner < kLowestOwner ? std::int16_t{0} : owner);

    set(target_, Target::quantity8, clampedSource(Source::quantity8, 0, kMaxLargeQuantity));

    const std::int32_t amount = inUse() ? normaliseAmount(view(source_, Source::amount)) : 0;
    set(target_, Target::amount, static_cast<double>(amount));

    set(target_, Target::extraWord, 0);
    set(target_, Target::extraByte2, 0);
  }

 private:
  bool inUse() const { return get(target_, Target::inUse) != 0; }
  void setInUse(bool value) { set(target_, Target::inUse, value ? 1 : 0); }

  // The source value, or 0 when the slot is free at this step.
  std::int16_t sourceValue(Int16Field field) const {
    return inUse() ? get(source_, field) : std::int16_t{0};
  }

  std::int16_t clampedSource(const Int16Field& field, std::int16_t lo, std::int16_t hi) const {
    return clampTo(sourceValue(field), lo, hi);
  }

  // Only for values already clamped into 0 to 255.
  static std::uint8_t toByte(std::int16_t value) { return static_cast<std::uint8_t>(value); }

  // A text is kept whole, filler included, when its length is 1 to 41 and the
  // slot is in use; otherwise it becomes zero bytes.
  void convertText(const BlockField& from, const BlockField& to) {
    const ConstBytes text = view(source_, from);
    const int length = inUse() ? countedStringLength(text) : -1;
    carryText(source_, from, target_, to, length >= 1 && length <= kMaxTextLength);
  }

  // A stamp from today - 20 to today is kept, any other becomes today - 20;
  // a free slot gets 0.
  void convertDayStamp() {
    const std::int16_t earliest = wrap16(today_ - 20);
    std::int16_t x = get(source_, Source::dayStamp);
    if (!(earliest <= x && x <= today_)) x = earliest;
    set(target_, Target::dayStamp, inUse() ? x : std::int16_t{0});
  }

  // A sector above 1000 or below 0 becomes 0 and frees the slot.
  void convertSector() {
    std::int16_t x = sourceValue(Source::sector);
    if (x > kSectorCount || x < 0) {
      x = 0;
      setInUse(false);
    }
    set(target_, Target::sector, x);
  }

  ConstBytes source_;
  Bytes target_;
  DayNumber today_;
};

}  // namespace

void convertPlanets(RunState& state) {
  printPhaseHeading(state.console, colour::kBrown, "Moving Planet Records");
  DotCounter dots(kRecordsPerDot);
  for (int k = 1; k <= kPlanetCount; ++k) {
    dots.tick(state.console);
    state.files.read(slot::kSlData, Source::recordNumber(k), state.buffers.source);
    PlanetConversion(state.buffers.source, state.buffers.targetPlanet, state.today).run(k == 1);
    state.files.write(slot::kSlPlan, Target::recordNumber(k), state.buffers.targetPlanet);
  }
  state.files.closeAll();
  printPhaseEnd(state.console);
}

}  // namespace slconvert
