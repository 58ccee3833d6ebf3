// The port phase: the 400 ports of the 1.03 game into "SLPORT.DAT", with the
// port class and whether some sector names the port.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "base/colour.h"
#include "convert/phases.h"
#include "convert/progress.h"
#include "convert/record_builder.h"
#include "convert/value_rules.h"
#include "encoding/bytes.h"
#include "formats/game_numbering.h"
#include "formats/source_port_record.h"
#include "formats/target_port_record.h"
#include "game/file_table.h"

namespace slconvert {

namespace {

using Source = SourcePortRecord;
using Target = TargetPortRecord;

// Written for a name too long for the 2.05 field.
constexpr std::string_view kDefaultName = "The Merchant Marines";
constexpr std::int16_t kLevelsPerLimit = 10;
constexpr std::int16_t kMaxBias = 127;
constexpr std::int16_t kBiasZero = 128;  // the stored byte of a bias of 0
constexpr std::int16_t kMaxGroup = 10;

// One letter per commodity slot, slot 1 first: 'B' for a slot whose bias is
// below zero, 'S' otherwise.
using LetterPattern = std::array<char, kCommoditySlots>;

struct PortClass {
  LetterPattern pattern;
  std::uint8_t classCode;
};

// Every pattern of the two letters has a class of its own.
constexpr std::array<PortClass, 8> kPortClasses = {{
    {{'B', 'B', 'S'}, 1},
    {{'B', 'S', 'B'}, 2},
    {{'S', 'B', 'B'}, 3},
    {{'S', 'S', 'B'}, 4},
    {{'S', 'B', 'S'}, 5},
    {{'B', 'S', 'S'}, 6},
    {{'S', 'S', 'S'}, 7},
    {{'B', 'B', 'B'}, 8},
}};

// Ports 1 and 2 are class 0 and port 3 class 9 whatever they trade; every
// later port takes the class of what it buys and sells, read from the limited
// biases already stored in the target record.
std::uint8_t classCodeOf(int port, ConstBytes target) {
  if (port <= 2) return 0;
  if (port == 3) return 9;
  LetterPattern pattern{};
  for (std::size_t i = 0; i < kCommoditySlots; ++i) {
    const int bias = kBiasZero - get(target, Target::biases[i]);
    pattern[i] = bias < 0 ? 'B' : 'S';
  }
  const auto* const found = std::ranges::find(kPortClasses, pattern, &PortClass::pattern);
  return found->classCode;
}

// Builds the 2.05 port p from the 1.03 port, writing every byte of it.
void convertPort(int p, ConstBytes source, RecordBuilder& port, Bytes record, DayNumber today,
                 bool sectorLinked) {
  // Bytes no rule sets are zero in every converted port.
  std::ranges::fill(view(record, Target::reserved), std::uint8_t{0});

  port.apply(Target::text1, textOrBlank(1, Target::kTextCapacity), view(source, Source::text1));
  // The name may be empty; one that does not fit gives the default name.
  port.apply(Target::text2, textOrDefault(0, Target::kTextCapacity, kDefaultName),
             view(source, Source::text2));
  // A stamp before the calendar's start or after today dates from 20 days ago.
  port.apply(Target::dayStamp, keptOr(0, today, replacedDayStamp(today)),
             get(source, Source::dayStamp));
  port.apply(Target::minuteStamp, keptOr(0, kMinutesPerDay, 0), get(source, Source::minuteStamp));
  for (std::size_t i = 0; i < kCommoditySlots; ++i) {
    port.apply(Target::limits[i], clamp(75, 3250), get(source, Source::limits[i]));
  }
  // Each level is bounded by ten times its slot's limit as just stored, read
  // back from the record (at most 32500, so the bound fits 16 bits).
  for (std::size_t i = 0; i < kCommoditySlots; ++i) {
    const auto bound = wrap16(kLevelsPerLimit * get(record, Target::limits[i]));
    port.apply(Target::levels[i], clamp(0, bound), get(source, Source::levels[i]));
  }
  for (std::size_t i = 0; i < kCommoditySlots; ++i) {
    port.apply(Target::biases[i], clamp(-kMaxBias, kMaxBias).subtractedFrom(kBiasZero),
               get(source, Source::biases[i]));
  }
  // The class follows from the biases as just stored.
  set(record, Target::classCode, classCodeOf(p, record));
  port.apply(Target::groupNumber, keptOr(-kMaxGroup, -1, 0).negated(),
             get(source, Source::groupRef));
  set(record, Target::sectorLinked, flagByte(sectorLinked));
  port.apply(Target::ownerNumber, keptOr(0, kLastPlayerNumber, 0),
             get(source, Source::ownerNumber));
  port.apply(Target::amount, amount(), view(source, Source::amount));
}

}  // namespace

void convertPorts(RunState& state) {
  PhaseProgress progress(state.progressObserver, {.heading = "Moving Port Records",
                                                  .headingColour = colour::kMagenta,
                                                  .steps = kPortCount,
                                                  .stepsPerDot = 5});
  for (int p = 1; p <= kPortCount; ++p) {
    progress.stepBegins();
    const SourceRecord from = readSourceRecord(state.files, gamefile::kSlData,
                                               Source::recordNumber(p), state.buffers.source);
    RecordBuilder port(state.buffers.targetPort,
                       {filename::kSlPort, Target::recordNumber(p), {ItemKind::kPort, p}}, from,
                       state.valueObserver);
    convertPort(p, state.buffers.source, port, state.buffers.targetPort, state.today,
                state.portLinkFlags[static_cast<std::size_t>(p)] != 0);
    state.files.write(slot::kSlPort, Target::recordNumber(p), state.buffers.targetPort);
  }
  progress.end();
}

}  // namespace slconvert
