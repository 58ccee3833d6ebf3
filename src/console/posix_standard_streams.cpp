// The standard streams on Linux: descriptors 0, 1 and 2.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "base/posix_message.h"
#include "base/run_error.h"
#include "console/standard_error.h"
#include "console/standard_streams.h"

namespace slconvert {

MissingStreams openMissingStandardStreams() {
  MissingStreams missing;
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    (fd == STDIN_FILENO    ? missing.input
     : fd == STDOUT_FILENO ? missing.output
                           : missing.error) = true;
    // The lowest free descriptor is this one, as every lower one is open.
    // Kept across exec, as the stream it stands for would be.
    if (open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) < 0) {
      throw RunError(errorcode::kConsoleFailure, "/dev/null", posixMessage(errno));
    }
  }
  return missing;
}

bool standardErrorIsTerminal() {
  return isatty(STDERR_FILENO) == 1;
}

int standardErrorColumns() {
  winsize size{};
  if (!standardErrorIsTerminal() || ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace slconvert
