// A request that the run stop, made where the run itself cannot be stopped
// safely: in the handler of an end signal (SIGTERM, SIGINT, SIGHUP, SIGQUIT)
// or of a console control event, during a conversion from the command line.
// The run meets the request on its own thread, at its next file operation
// (FileSet asks before each one), as an ordinary failure: the files are
// closed as after any failure and the report lines found so far are written.
#pragma once

namespace slconvert {

// Notes a request to stop with its failure's code (128 + the signal's number)
// and cause, a text that lives as long as the program (such as "SIGTERM").
// Returns false, keeping the first request, when a stop was already
// requested. Async-signal-safe, and safe from another thread.
bool requestStop(int code, const char* cause) noexcept;

// Whether a stop was requested. Async-signal-safe.
bool stopRequested() noexcept;

// Throws the RunError of the requested stop: its code, no subject, and the
// reason "stopped by <cause>". Does nothing when no stop was requested. A
// request stays in force: every later check throws again.
void throwIfStopRequested();

// Forgets the request, for a test that made one.
void clearStopRequest() noexcept;

}  // namespace slconvert
