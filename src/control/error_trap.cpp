#include "control/error_trap.h"

#include <new>
#include <stdexcept>
#include <string>

namespace slconvert {

void closeEveryFile(FileSet& files) noexcept {
  try {
    files.closeAll();
  } catch (...) {
    // closeAll frees every slot before it reports; make sure of it all the same.
    files.discardAll();
  }
}

namespace {

// What failed and why for a failure that is no RunError.
RunError describedFailure(int code, const char* subject, const char* reason) {
  try {
    return {code, subject, reason};
  } catch (...) {
    // No memory left even for the words: the code alone.
    return {code, {}, {}};
  }
}

}  // namespace

RunError runErrorOf(const std::exception_ptr& failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const RunError& e) {
    try {
      return e;
    } catch (...) {
      return {e.code(), {}, {}};
    }
  } catch (const std::bad_alloc&) {
    return describedFailure(errorcode::kOutOfMemory, "", "out of memory");
  } catch (const std::exception& e) {
    return describedFailure(errorcode::kInternal, "internal failure", e.what());
  } catch (...) {
    return describedFailure(errorcode::kInternal, "internal failure", "");
  }
}

TrapOutcome handleRunError(Console& console, FileSet& files, const RunError& failure) noexcept {
  closeEveryFile(files);
  const bool restart = isPathError(failure.code());
  try {
    if (restart) {
      console.printDiagnosticsLine(restartDiagnosticsLine(failure), Diagnostics::kDialogRestarts);
    } else {
      console.printDiagnosticsLine(diagnosticsLine(failure), Diagnostics::kRunEnds);
    }
  } catch (...) {
    // A line the console cannot take is lost; the run goes on or ends as it
    // would.
  }
  if (restart) return TrapOutcome::kRestartDialog;
  try {
    console.clearScreen();
    // A lasting line: it stays on the user's own screen once the program has
    // given it back.
    console.printLastingLine(errorLine(failure.code()));
  } catch (...) {
    // A console that fails cannot show the line; the code is the exit status
    // all the same.
  }
  return TrapOutcome::kEndProgram;
}

}  // namespace slconvert
