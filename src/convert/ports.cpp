// The port phase: the 400 ports of the 1.03 game into "SLPORT.DAT", with the
// port class and whether some sector names the port.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "convert/phases.h"
#include "convert/progress.h"
#include "convert/value_rules.h"
#include "encoding/bytes.h"
#include "encoding/counted_string.h"
#include "encoding/real6.h"
#include "formats/game_numbering.h"
#include "formats/source_port_record.h"
#include "formats/target_port_record.h"

namespace slconvert {

namespace {

using Source = SourcePortRecord;
using Target = TargetPortRecord;

constexpr std::string_view kDefaultName = "The Merchant Marines";
constexpr std::int16_t kMaxMinute = 1440;
constexpr std::int16_t kLowestLimit = 75;
constexpr std::int16_t kHighestLimit = 3250;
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
void buildPort(int port, ConstBytes source, Bytes target, DayNumber today, bool sectorLinked) {
  // Bytes no rule sets are zero in every converted port.
  std::ranges::fill(view(target, Target::reserved), std::uint8_t{0});

  // A first text of 1 to 41 characters is kept whole; otherwise none.
  const std::uint8_t length1 = countedStringLength(view(source, Source::text1));
  carryText(source, Source::text1, target, Target::text1,
            length1 >= 1 && length1 <= Target::kTextCapacity);
  // The name may be empty; one that does not fit gives the default name.
  const ConstBytes text2 = view(source, Source::text2);
  if (countedStringLength(text2) <= Target::kTextCapacity) {
    copyCountedString(text2, view(target, Target::text2));
  } else {
    buildCountedString(view(target, Target::text2), kDefaultName);
  }

  // A stamp before the calendar's start or after today dates from 20 days ago.
  const std::int16_t dayStamp = get(source, Source::dayStamp);
  set(target, Target::dayStamp, inRange(dayStamp, 0, today) ? dayStamp : wrap16(today - 20));

  const std::int16_t minuteStamp = get(source, Source::minuteStamp);
  set(target, Target::minuteStamp,
      inRange(minuteStamp, 0, kMaxMinute) ? minuteStamp : std::int16_t{0});

  for (std::size_t i = 0; i < kCommoditySlots; ++i) {
    const std::int16_t limit = get(source, Source::limits[i]);
    set(target, Target::limits[i], std::clamp(limit, kLowestLimit, kHighestLimit));
  }
  // Each level is bounded by ten times its slot's stored limit (at most
  // 32500, so the bound fits 16 bits).
  for (std::size_t i = 0; i < kCommoditySlots; ++i) {
    const auto bound = wrap16(kLevelsPerLimit * get(target, Target::limits[i]));
    const std::int16_t level = get(source, Source::levels[i]);
    set(target, Target::levels[i], std::clamp(level, std::int16_t{0}, bound));
  }
  for (std::size_t i = 0; i < kCommoditySlots; ++i) {
    const std::int16_t bias =
        std::clamp(get(source, Source::biases[i]), wrap16(-kMaxBias), kMaxBias);
    set(target, Target::biases[i], static_cast<std::uint8_t>(kBiasZero - bias));
  }

  set(target, Target::classCode, classCodeOf(port, target));

  const std::int16_t groupRef = get(source, Source::groupRef);
  set(target, Target::groupNumber,
      static_cast<std::uint8_t>(inRange(groupRef, wrap16(-kMaxGroup), -1) ? -groupRef : 0));

  set(target, Target::sectorLinked, static_cast<std::uint8_t>(sectorLinked ? 1 : 0));

  const std::int16_t owner = get(source, Source::ownerNumber);
  set(target, Target::ownerNumber, inRange(owner, 0, kLastPlayerNumber) ? owner : std::int16_t{0});

  set(target, Target::amount, encodeReal6(normaliseAmount(view(source, Source::amount))));
}

}  // namespace

void convertPorts(RunState& state) {
  printPhaseHeading(state.console, colour::kMagenta, "Moving Port Records");
  DotCounter dots(5);
  for (int p = 1; p <= kPortCount; ++p) {
    dots.tick(state.console);
    state.files.read(slot::kSlData, Source::recordNumber(p), state.buffers.source);
    buildPort(p, state.buffers.source, state.buffers.targetPort, state.today,
              state.portLinkFlags[static_cast<std::size_t>(p)] != 0);
    state.files.write(slot::kSlPort, Target::recordNumber(p), state.buffers.targetPort);
  }
  printPhaseEnd(state.console);
}

}  // namespace slconvert
