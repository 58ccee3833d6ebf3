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

// Prints what the user must still see of a failure that ends the run, each
// as a lasting line, so that it stays on the user's own screen after the
// program has given it back: every such line is printed here. The error line
// is built by the base module's errorLine.
void printFailure(Console& console, int code) {
  console.printLastingLine(errorLine(code));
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
    printFailure(state.console, code);
  } catch (...) {
    // A console that fails cannot show the line; the code is the exit status
    // all the same.
  }
  return TrapOutcome::kEndProgram;
}

}  // namespace slconvert
