// The settings phase: records 1 and 2 of the 1.03 "SLDATA.DAT" into the 2.05
// configuration record, record 1 of "SLCFIG.DAT".
//
// The configuration record is read first and only the converted fields and the
// presets are written over it, so every byte the 1.03 game has no counterpart
// for keeps what the 2.05 game had there. Each 1.03 value is tested against its
// range as a signed 16-bit number and clamped or replaced when outside, so no
// damaged setting can stop the phase.
#include <cstdint>
#include <string_view>

#include "convert/phases.h"
#include "convert/progress.h"
#include "convert/value_rules.h"
#include "encoding/bytes.h"
#include "encoding/counted_string.h"
#include "encoding/real6.h"
#include "files/file_table.h"
#include "formats/game_numbering.h"
#include "formats/source_settings_record_a.h"
#include "formats/source_settings_record_b.h"
#include "formats/target_config_record.h"

namespace slconvert {

namespace {

// Written when the 1.03 text is empty or too long for the 2.05 field.
constexpr std::string_view kDefaultMessage = "BEWARE OF ZED ORMUN!";

// A value already brought into 0 to 255, as the one byte that holds it.
constexpr std::uint8_t oneByte(std::int16_t x) {
  return static_cast<std::uint8_t>(x);
}

}  // namespace

void convertSettings(RunState& state) {
  using A = SourceSettingsRecordA;
  using B = SourceSettingsRecordB;
  using T = TargetConfigRecord;

  Console& console = state.console;
  FileSet& files = state.files;
  const Bytes config{state.buffers.targetConfig};
  const Bytes source{state.buffers.source};
  const DayNumber today = state.today;
  // One dot after each converted setting.
  const auto dot = [&console] { console.print("."); };

  // "SLCFIG.DAT" is not part of the file set the driver opens; it lives in
  // the scratch slot for the length of this phase.
  files.open(slot::kScratch, state.targetDir, filename::kSlCfig, recordlength::kSlCfig);
  files.read(slot::kScratch, 1, config);
  files.read(slot::kSlData, 1, source);

  console.clearScreen();
  console.moveCursor(3, 1);
  printPhaseHeading(console, colour::kGreen, "Setting Configurations");

  set(config, T::playerRef,
      keptOr(get(source, A::playerRef), kFirstPlayerNumber, kLastPlayerNumber, 0));
  dot();
  set(config, T::value7, keptOr(get(source, A::value7), 0, 32767, 0));
  dot();
  set(config, T::tier1, keptOr(get(source, A::tier1), 11, 1000, 250));
  dot();
  set(config, T::tier2, keptOr(get(source, A::tier2), 11, 1000, 500));
  dot();
  set(config, T::tier3, keptOr(get(source, A::tier3), 11, 1000, 750));
  dot();
  set(config, T::tier4, keptOr(get(source, A::tier4), 11, 1000, 1000));
  dot();
  set(config, T::byte5, oneByte(keptOr(get(source, A::byte5), 1, 255, 30)));
  dot();
  set(config, T::byte6, oneByte(keptOr(get(source, A::byte6), 1, 255, 30)));
  dot();
  set(config, T::byte8, oneByte(keptOr(get(source, A::byte8), 1, 255, 20)));
  dot();
  set(config, T::value8, keptOr(get(source, A::value8), 1, 32000, 32000));
  dot();
  set(config, T::switch1, flagByte(get(source, A::switch1)));
  dot();
  set(config, T::value9, clampTo(get(source, A::value9), 0, 60));
  dot();
  set(config, T::switch3, flagByte(get(source, A::switch3)));
  dot();
  set(config, T::byte7, oneByte(clampTo(get(source, A::byte7), 0, 255)));
  dot();
  // The exponent cap inside normaliseAmount keeps the whole amount within
  // 0 to 2^29, which the Real6 holds exactly.
  set(config, T::amount,
      encodeReal6(static_cast<double>(normaliseAmount(view(source, A::amount)))));
  dot();

  files.read(slot::kSlData, 2, source);

  // The 2.05 text holds at most 25 characters; a shorter or equal 1.03 text
  // is taken over with the character bytes behind it, as they stand.
  const ConstBytes sourceText = view(source, B::messageText);
  const Bytes targetText = view(config, T::messageText);
  const std::uint8_t textLength = countedStringLength(sourceText);
  if (textLength >= 1 && textLength <= T::messageText.width - 1) {
    copyCountedString(sourceText, targetText);
  } else {
    buildCountedString(targetText, kDefaultMessage);
  }
  dot();
  set(config, T::startDay, keptOr(get(source, B::startDay), 0, today, wrap16(today - 20)));
  dot();
  set(config, T::scaledValue, wrap16(clampTo(get(source, B::baseValue), 60, 6000) * 5));
  dot();
  set(config, T::byte4, oneByte(clampTo(get(source, B::byte4), 0, 255)));
  dot();
  set(config, T::switch2, flagByte(get(source, B::switch2)));
  dot();
  set(config, T::value1, clampTo(get(source, B::value1), 30, 30000));
  dot();
  set(config, T::realValue, encodeReal6(clampTo(get(source, B::realValue), 30, 32500)));
  dot();
  set(config, T::byte1, oneByte(clampTo(get(source, B::byte1), 5, 250)));
  dot();
  set(config, T::byte2, oneByte(clampTo(get(source, B::byte2), 2, 255)));
  dot();
  // The recent day may not lie before the start day as just converted.
  const DayNumber startDay = get(config, T::startDay);
  set(config, T::recentDay, keptOr(get(source, B::recentDay), startDay, today, today));
  dot();
  set(config, T::percentValue, oneByte(keptOr(get(source, B::percentValue), 0, 100, 20)));
  dot();
  set(config, T::value6, keptOr(get(source, B::value6), 1, 1000, 1));
  dot();
  set(config, T::byte3, oneByte(clampTo(get(source, B::byte3), 1, 200)));
  dot();
  set(config, T::value5, keptOr(get(source, B::value5), 1, 1000, 1));
  dot();
  set(config, T::value2, clampTo(get(source, B::value2), 30, 32500));
  dot();
  set(config, T::value3, keptOr(get(source, B::value3), 0, 800, 800));
  dot();
  set(config, T::value4, keptOr(get(source, B::value4), 1, 1000, 1));
  dot();

  // Settings of the 2.05 game that the 1.03 game does not have: always the
  // same values, whatever the record held.
  set(config, T::presetValue1, 1000);
  set(config, T::presetByte, 45);
  set(config, T::presetValue2, 200);
  set(config, T::presetValue3, 800);
  set(config, T::presetValue4, 400);
  set(config, T::presetValue5, 200);
  set(config, T::presetValue6, 0);
  set(config, T::presetValue7, 1);
  set(config, T::presetValue8, 0);
  set(config, T::presetValue9, 3);
  set(config, T::presetValue10, 0);

  files.write(slot::kScratch, 1, config);
  files.close(slot::kScratch);
  printPhaseEnd(console);
}

}  // namespace slconvert
