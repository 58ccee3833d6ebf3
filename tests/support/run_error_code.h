// The code of the RunError an operation throws, for tests that check which
// failure a file or console layer reports.
#pragma once

#include <functional>

#include "base/run_error.h"

namespace slconvert::testing {

// The RunError code the operation throws, 0 when it succeeds. Any other
// exception passes through to the test.
inline int codeOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunError& e) {
    return e.code();
  }
  return 0;
}

}  // namespace slconvert::testing
