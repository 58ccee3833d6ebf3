// The console's control events in a run from the command line: the first
// Ctrl-C requests a stop of the run, which goes on to meet it as a failure;
// a second one ends it at once. The run is a child process of the test on
// the same console (tools/wine_console.sh gives the test one).
#include "console/signals.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "base/run_error.h"
#include "base/stop_request.h"
#include "support/windows_self_child.h"

namespace slconvert {
namespace {

constexpr const char* kChildVariable = "SLCONVERT_STOP_CHILD";

// The child, when kChildVariable names its two events (ready, stopped): it
// takes the command line's dispositions, sets ready, waits for the stop and
// checks its failure, sets stopped, and waits to be ended. It runs while the
// test program's static objects are made and never returns into the tests.
UINT runAsStopChild(HANDLE ready, HANDLE stopped) {
  installSignalDispositions(EndSignals::kStopTheRun);
  SetEvent(ready);
  for (int waited = 0; !stopRequested(); waited += 10) {
    if (waited > 20000) return 97;
    Sleep(10);
  }
  try {
    throwIfStopRequested();
    return 96;
  } catch (const RunError& e) {
    if (e.code() != 130 || diagnosticsLine(e) != "slconvert: stopped by Ctrl-C (error 130)") {
      return 95;
    }
  }
  SetEvent(stopped);
  Sleep(30000);
  return 94;
}

[[maybe_unused]] const bool kRanAsChild = [] {
  const char* events = std::getenv(kChildVariable);
  if (events == nullptr) return false;
  const std::vector<HANDLE> handles = testing::handlesOf(events);
  ExitProcess(runAsStopChild(handles.at(0), handles.at(1)));
}();

TEST(WindowsSignals, CtrlCStopsARunFromTheCommandLineAndASecondOneEndsIt) {
  const HANDLE ready = testing::inheritedEvent();
  const HANDLE stopped = testing::inheritedEvent();
  PROCESS_INFORMATION child{};
  ASSERT_TRUE(testing::startSelf(kChildVariable, {ready, stopped}, child)) << GetLastError();
  ASSERT_EQ(WaitForSingleObject(ready, 20000), WAIT_OBJECT_0) << "the child did not start";

  // Ctrl-C reaches every process of the console; this one takes note of its
  // own and goes on.
  testing::OwnCtrlC own;
  ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(stopped, 20000), WAIT_OBJECT_0) << "no stop seen by the run";
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 0), WAIT_TIMEOUT) << "the first Ctrl-C ended it";
  EXPECT_TRUE(own.came(20000));
  EXPECT_EQ(testing::statusAfterCtrlC(own, child.hProcess), 130u);
  for (HANDLE h : {child.hProcess, child.hThread, ready, stopped}) CloseHandle(h);
}

}  // namespace
}  // namespace slconvert
