// The program's answers to signals (on Windows, to the console's control
// events), set once at start for the dialog and the command line alike.
//
// On Linux: SIGPIPE and SIGXFSZ are ignored, so that a closed output or a
// file beyond the size limit is a failed write with its reason rather than
// the end of the program without a word. The end signals SIGINT, SIGTERM,
// SIGHUP and SIGQUIT act as EndSignals says; a second one while the run is
// stopping ends it at once. The stop signals SIGTSTP, SIGTTIN and SIGTTOU
// (Ctrl-Z, a background job touching the terminal) give the terminal back
// and stop the process; when it goes on (SIGCONT), and when the terminal's
// size changes (SIGWINCH), the console's read loop is told (terminal_guard.h).
// An end or stop signal the program was started to ignore (nohup, a
// background job) stays ignored. Interrupted system calls go on.
//
// On Windows the console's control events: Ctrl-C and Ctrl-Break as SIGINT
// (130), closing the console window, logging off and shutting down as SIGHUP
// (129).
#pragma once

#include <cstddef>
#include <string_view>

namespace slconvert {

// What an end signal does.
enum class EndSignals {
  // Gives the terminal back and ends the process at once with 128 + the
  // signal's number (130 for Ctrl-C): the dialog, whose files stay as far as
  // they are written.
  kEndAtOnce,
  // Requests a stop of the run (stop_request.h), which the run meets at its
  // next file operation as a failure with that code: a conversion from the
  // command line, which then writes what it found so far and says why it
  // stopped.
  kStopTheRun,
};

// Installs every signal disposition the program has, once at start, before
// the console or any file is opened.
void installSignalDispositions(EndSignals endSignals);

// The most bytes of a note for the end signals; a longer one is cut there.
inline constexpr std::size_t kLongestEndNote = 4096;

// Sets the lines (each with its line end) that an end signal writes on
// standard error when it ends the dialog at once, after the terminal is
// given back: what the stop leaves of the 2.05 directory and how to put it
// back. Empty: nothing. Safe against a signal arriving meanwhile: the
// handler writes the old note or the new one, whole.
void setEndNote(std::string_view lines);

}  // namespace slconvert
