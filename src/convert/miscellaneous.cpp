// The miscellaneous phase: records 2 to 41 of "FERRENGI.DAT" from the 70-byte
// 1.03 record to the 76-byte 2.05 record, then the byte copies of
// "ALIENS.DAT" and "SLCORP.DAT" into the 2.05 directory.
#include <algorithm>
#include <cstdint>

#include "base/colour.h"
#include "convert/phases.h"
#include "convert/progress.h"
#include "files/byte_copy.h"
#include "formats/source_ferrengi_record.h"
#include "formats/target_ferrengi_record.h"
#include "game/file_table.h"

namespace slconvert {

namespace {

using Source = SourceFerrengiRecord;
using Target = TargetFerrengiRecord;

constexpr std::int32_t kFirstFerrengiRecord = Source::kFirstConverted;
constexpr std::int32_t kLastFerrengiRecord = Source::kLastConverted;
// Both ends are converted, hence the 1 added: records 2 to 41 make 40. The progress display gets
// this as its number of steps, so it must match the passes of the record loop.
constexpr std::int32_t kFerrengiRecords = kLastFerrengiRecord - kFirstFerrengiRecord + 1;
constexpr int kSourceSlot = slot::kCopySource;
constexpr int kTargetSlot = slot::kCopyTarget;

// The length comes from the source block alone, so the target block must be at least as long; the
// copy itself does not check that.
void copyBlock(ConstBytes source, const BlockField& from, Bytes target, const BlockField& to) {
  const ConstBytes bytes = view(source, from);
  std::copy(bytes.begin(), bytes.end(), view(target, to).begin());
}

// Every byte of the 2.05 record is written: the text blocks as they stand,
// number2 to number4 sign-extended to 32 bits, the other numbers unchanged.
void fillTargetFerrengi(ConstBytes source, Bytes target) {
  copyBlock(source, Source::textBlock1, target, Target::textBlock1);
  copyBlock(source, Source::textBlock2, target, Target::textBlock2);
  set(target, Target::number1, get(source, Source::number1));
  set(target, Target::number2, std::int32_t{get(source, Source::number2)});
  set(target, Target::number3, std::int32_t{get(source, Source::number3)});
  set(target, Target::number4, std::int32_t{get(source, Source::number4)});
  set(target, Target::number5, get(source, Source::number5));
  set(target, Target::number6, get(source, Source::number6));
  set(target, Target::number7, get(source, Source::number7));
  set(target, Target::number8, get(source, Source::number8));
  set(target, Target::number9, get(source, Source::number9));
}

// Both files are opened before the first record is read. One pair of buffers serves all records,
// which works because fillTargetFerrengi overwrites the whole target record and so leaves nothing
// of the one before.
void convertFerrengiRecords(RunState& state, PhaseProgress& progress) {
  FileSet& files = state.files;
  RecordBuffers& buffers = state.buffers;
  openGameFile(files, gamefile::kMiscellaneousSourceFerrengi, state.sourceDir, state.targetDir);
  openGameFile(files, gamefile::kMiscellaneousTargetFerrengi, state.sourceDir, state.targetDir);

  for (std::int32_t r = kFirstFerrengiRecord; r <= kLastFerrengiRecord; ++r) {
    progress.stepBegins();
    // A record keeps its number: record 2 is read, widened and written as record 2. A failure
    // throws out of the loop, leaving the records already written in the target file.
    files.read(kSourceSlot, r, buffers.sourceFerrengi);
    fillTargetFerrengi(buffers.sourceFerrengi, buffers.targetFerrengi);
    files.write(kTargetSlot, r, buffers.targetFerrengi);
  }
}

}  // namespace

void convertMiscellaneous(RunState& state) {
  // "Wait..." stands below the dots while the files are copied.
  PhaseProgress progress(state.progressObserver, {.heading = "Moving Miscellaneous Records",
                                                  .headingColour = colour::kDarkGrey,
                                                  .steps = kFerrengiRecords,
                                                  .stepsPerDot = 1,
                                                  .closingLine = "Wait..."});
  convertFerrengiRecords(state, progress);
  // The byte copies below use the same two slots as the record files, so these must be closed
  // first.
  state.files.closeAll();
  // Ends the display before the copies start, so that its closing line is already up while they
  // run.
  progress.end();
  copyFileBytes(state.files, slot::kCopySource, state.sourceDir, slot::kCopyTarget, state.targetDir,
                filename::kAliens);
  // Shares its slots with the copy before it, so the two run one after the other; if the first
  // throws, this one is not started.
  copyFileBytes(state.files, slot::kCopySource, state.sourceDir, slot::kCopyTarget, state.targetDir,
                filename::kSlCorp);
}

}  // namespace slconvert
