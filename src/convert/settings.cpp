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

#include "base/colour.h"
#include "convert/phases.h"
#include "convert/progress.h"
#include "convert/record_builder.h"
#include "convert/value_rules.h"
#include "encoding/bytes.h"
#include "formats/game_numbering.h"
#include "formats/source_settings_record_a.h"
#include "formats/source_settings_record_b.h"
#include "formats/target_config_record.h"
#include "game/file_table.h"

namespace slconvert {

namespace {

// Written when the 1.03 text is empty or too long for the 2.05 field.
constexpr std::string_view kDefaultMessage = "BEWARE OF ZED ORMUN!";

// The settings converted, one rule each: the steps of the phase's progress.
constexpr std::int32_t kConvertedSettings = 32;

}  // namespace

void convertSettings(RunState& state) {
  using A = SourceSettingsRecordA;
  using B = SourceSettingsRecordB;
  using T = TargetConfigRecord;

  FileSet& files = state.files;
  const Bytes record{state.buffers.targetConfig};
  const ConstBytes source{state.buffers.source};
  const DayNumber today = state.today;

  // "SLCFIG.DAT" is not part of the file set the driver opens; it lives in
  // the scratch slot for the length of this phase.
  openGameFile(files, gamefile::kSlCfig, state.sourceDir, state.targetDir);
  files.read(slot::kScratch, 1, record);
  const SourceRecord recordA = readSourceRecord(files, gamefile::kSlData, 1, state.buffers.source);

  // The first phase opens the progress display once the configuration record
  // and the first settings record are read.
  PhaseProgress progress(state.progressObserver, {.heading = "Setting Configurations",
                                                  .headingColour = colour::kGreen,
                                                  .steps = kConvertedSettings,
                                                  .stepsPerDot = 1,
                                                  .opensTheDisplay = true});

  RecordBuilder config(record, {filename::kSlCfig, 1, {ItemKind::kSettings, 0}}, recordA,
                       state.valueObserver);
  // One step, and one dot, after each converted setting.
  config.stepAfterEachRule(progress);

  // From settings record A.
  config.apply(T::playerRef, keptOr(kFirstPlayerNumber, kLastPlayerNumber, 0),
               get(source, A::playerRef));
  config.apply(T::value7, keptOr(0, 32767, 0), get(source, A::value7));
  config.apply(T::tier1, keptOr(11, 1000, 250), get(source, A::tier1));
  config.apply(T::tier2, keptOr(11, 1000, 500), get(source, A::tier2));
  config.apply(T::tier3, keptOr(11, 1000, 750), get(source, A::tier3));
  config.apply(T::tier4, keptOr(11, 1000, 1000), get(source, A::tier4));
  config.apply(T::byte5, keptOr(1, 255, 30), get(source, A::byte5));
  config.apply(T::byte6, keptOr(1, 255, 30), get(source, A::byte6));
  config.apply(T::byte8, keptOr(1, 255, 20), get(source, A::byte8));
  config.apply(T::value8, keptOr(1, 32000, 32000), get(source, A::value8));
  config.apply(T::switch1, flag(), get(source, A::switch1));
  config.apply(T::value9, clamp(0, 60), get(source, A::value9));
  config.apply(T::switch3, flag(), get(source, A::switch3));
  config.apply(T::byte7, clamp(0, 255), get(source, A::byte7));
  config.apply(T::amount, amount(), view(source, A::amount));

  // Settings record B takes the place of record A in the source buffer.
  config.readingFrom(readSourceRecord(files, gamefile::kSlData, 2, state.buffers.source));

  // The 2.05 text holds at most 25 characters; a 1.03 text that fits is taken
  // over with the character bytes behind it, as they stand.
  config.apply(T::messageText, textOrDefault(1, T::messageText.width - 1, kDefaultMessage),
               view(source, B::messageText));
  config.apply(T::startDay, keptOr(0, today, replacedDayStamp(today)), get(source, B::startDay));
  config.apply(T::scaledValue, clamp(60, 6000).times(5), get(source, B::baseValue));
  config.apply(T::byte4, clamp(0, 255), get(source, B::byte4));
  config.apply(T::switch2, flag(), get(source, B::switch2));
  config.apply(T::value1, clamp(30, 30000), get(source, B::value1));
  config.apply(T::realValue, clamp(30, 32500), get(source, B::realValue));
  config.apply(T::byte1, clamp(5, 250), get(source, B::byte1));
  config.apply(T::byte2, clamp(2, 255), get(source, B::byte2));
  // The recent day may not lie before the start day as converted just above,
  // so the range is read back from the record being built.
  config.apply(T::recentDay, keptOr(get(record, T::startDay), today, today),
               get(source, B::recentDay));
  config.apply(T::percentValue, keptOr(0, 100, 20), get(source, B::percentValue));
  config.apply(T::value6, keptOr(1, 1000, 1), get(source, B::value6));
  config.apply(T::byte3, clamp(1, 200), get(source, B::byte3));
  config.apply(T::value5, keptOr(1, 1000, 1), get(source, B::value5));
  config.apply(T::value2, clamp(30, 32500), get(source, B::value2));
  config.apply(T::value3, keptOr(0, 800, 800), get(source, B::value3));
  config.apply(T::value4, keptOr(1, 1000, 1), get(source, B::value4));

  // Settings of the 2.05 game that the 1.03 game does not have: always the
  // same values, whatever the record held. No 1.03 value is tested, so no
  // rule applies and no dot is printed.
  set(record, T::presetValue1, 1000);
  set(record, T::presetByte, 45);
  set(record, T::presetValue2, 200);
  set(record, T::presetValue3, 800);
  set(record, T::presetValue4, 400);
  set(record, T::presetValue5, 200);
  set(record, T::presetValue6, 0);
  set(record, T::presetValue7, 1);
  set(record, T::presetValue8, 0);
  set(record, T::presetValue9, 3);
  set(record, T::presetValue10, 0);

  files.write(slot::kScratch, 1, record);
  files.close(slot::kScratch);
  progress.end();
}

}  // namespace slconvert
