/*
 * Fails every read through one shared throw instead of waiting.
 */
#include "console/silent_console.h"

#include "base/run_error.h"

namespace slconvert {

namespace {

// Being noreturn, it lets the value-returning callers omit a return.
[[noreturn]] void noInput() {
  throw RunError(errorcode::kConsoleFailure, "console input", "no console in this mode");
}

}  // namespace

std::string SilentConsole::readLine() {
  noInput();
}

char32_t SilentConsole::readKey() {
  noInput();
}

bool SilentConsole::waitForKey() {
  noInput();
}

}  // namespace slconvert
