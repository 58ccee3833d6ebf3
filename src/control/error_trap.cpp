#include "control/error_trap.h"

#include <new>

#include "base/run_error.h"

namespace slconvert {

namespace {

void closeEveryFile(FileSet& files) noexcept {
  try {
    files.closeAll();
  } catch (...) {
    // closeAll frees every slot before it reports; make sure of it all the same.
    files.discardAll();
  }
}

}  // namespace

int runErrorCodeOf(const std::exception_ptr& failure) noexcept {
  try {
    std::rethrow_exception(failure);
  } catch (const RunError& e) {
    return e.code();
  } catch (const std::bad_alloc&) {
    return errorcode::kOutOfMemory;
  } catch (...) {
    return errorcode::kInternal;
  }
}

TrapOutcome handleRunError(RunState& state, int code) noexcept {
  closeEveryFile(state.files);
  if (isPathError(code)) return TrapOutcome::kRestartDialog;
  try {
    state.console.clearScreen();
    state.console.printLine(errorLine(code));
  } catch (...) {
    // A console that fails cannot show the line; the code is the exit status
    // all the same.
  }
  return TrapOutcome::kEndProgram;
}

}  // namespace slconvert
