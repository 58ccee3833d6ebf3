// The standard streams as the program finds them at start.
#pragma once

namespace slconvert {

// Which of the standard streams the program was started without.
struct MissingStreams {
  bool input = false;
  bool output = false;
  bool error = false;
};

// Opens the null device for each of standard input, output and error that
// the program was started without (a closed descriptor 0, 1 or 2 on Linux,
// a missing standard handle on Windows), before anything else is opened: so
// that no game file and no pipe of the program's own takes its place and
// gets the stream's bytes. A missing input then reads as ended at once, a
// missing output or error loses that stream's text only. Throws RunError 62
// when the null device cannot be opened. Gives the streams it opened so.
MissingStreams openMissingStandardStreams();

}  // namespace slconvert
