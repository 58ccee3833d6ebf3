// The code of the RunError an operation throws, or the whole RunError, for
// tests that check which failure a file or console layer reports.
#pragma once

#include <gtest/gtest.h>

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

// The RunError the operation throws, with its subject and reason; fails the
// test when the operation throws none.
inline RunError failureOf(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunError& e) {
    return e;
  }
  ADD_FAILURE() << "no RunError thrown";
  return RunError(0, "", "");
}

}  // namespace slconvert::testing
