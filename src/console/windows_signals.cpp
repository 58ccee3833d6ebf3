// The answers to the console's control events on Windows: one handler, set
// once at start, running on a thread of its own for each event.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>

#include "base/stop_request.h"
#include "console/signals.h"
#include "console/windows_console.h"

namespace slconvert {

namespace {

std::atomic<EndSignals> gEndSignals{EndSignals::kEndAtOnce};

// The note an end event writes; the handler runs on a thread of its own.
std::mutex gNoteLock;
std::string gNote;

// What stopped the run, in its diagnostics line: "stopped by Ctrl-C".
const char* causeOf(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      return "Ctrl-C";
    case CTRL_BREAK_EVENT:
      return "Ctrl-Break";
    case CTRL_CLOSE_EVENT:
      return "closing the console";
    case CTRL_LOGOFF_EVENT:
      return "logging off";
    default:
      return "shutting down";
  }
}

BOOL WINAPI onControlEvent(DWORD event) {
  const int status = controlEventStatus(event);
  if (status == 0) return FALSE;
  if (gEndSignals.load() == EndSignals::kStopTheRun && requestStop(status, causeOf(event))) {
    // Closing the console, logging off and shutting down end the process as
    // soon as the handler returns: it waits here instead, so that the run
    // has the time the system grants to stop and write what it found.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) Sleep(INFINITE);
    return TRUE;
  }
  std::string note;
  {
    const std::lock_guard<std::mutex> held(gNoteLock);
    note = gNote;
  }
  endWithConsoleGivenBack(static_cast<unsigned>(status), note);
}

}  // namespace

void setEndNote(std::string_view lines) {
  const std::lock_guard<std::mutex> held(gNoteLock);
  gNote.assign(lines.substr(0, kLongestEndNote));
}

void installSignalDispositions(EndSignals endSignals) {
  gEndSignals.store(endSignals);
  // Added once: a second call only changes what the handler does.
  static const bool added = SetConsoleCtrlHandler(onControlEvent, TRUE) != FALSE;
  static_cast<void>(added);
}

}  // namespace slconvert
