// The program's signal dispositions on Linux, each in a child process of its
// own, since they are the whole process's: an end signal stops a run from
// the command line at its next file operation, a second one ends it; a
// signal ignored at start stays ignored; SIGPIPE and SIGXFSZ are ignored, so
// that a closed pipe or a file beyond the size limit is a failed write.
#include "console/signals.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <functional>
#include <string>
#include <vector>

#include "base/stop_request.h"
#include "files/file_set.h"
#include "files/posix_file_system.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::codeOf;

// Runs body in a child process; returns its exit status, or 1000 + the
// number of the signal that killed it.
int statusOfChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) _exit(body());
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child) return -1;
  if (WIFSIGNALED(status)) return 1000 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

bool handledBy(int signal, void (*handler)(int)) {
  struct sigaction now {};
  sigaction(signal, nullptr, &now);
  return now.sa_handler == handler;
}

TEST(SignalDispositions, AnEndSignalStopsTheRunAndASecondOneEndsIt) {
  struct Case {
    int signal;
    const char* reason;
    int second;
  };
  const Case cases[] = {{SIGTERM, "stopped by SIGTERM", SIGINT},
                        {SIGINT, "stopped by SIGINT", SIGTERM},
                        {SIGHUP, "stopped by SIGHUP", SIGQUIT},
                        {SIGQUIT, "stopped by SIGQUIT", SIGHUP}};
  for (const Case& c : cases) {
    const int status = statusOfChild([&] {
      installSignalDispositions(EndSignals::kStopTheRun);
      raise(c.signal);
      // Still running: the stop is a failure the run meets on its own.
      try {
        throwIfStopRequested();
        return 1;
      } catch (const RunError& e) {
        if (e.code() != 128 + c.signal || e.reason() != c.reason || !e.subject().empty()) return 2;
      }
      raise(c.second);
      return 3;
    });
    EXPECT_EQ(status, 128 + c.second) << c.reason;
  }
}

TEST(SignalDispositions, TheDialogEndsAtOnce) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    const int status = statusOfChild([&] {
      installSignalDispositions(EndSignals::kEndAtOnce);
      raise(signal);
      return 1;
    });
    EXPECT_EQ(status, 128 + signal) << signal;
  }
}

TEST(SignalDispositions, ASignalIgnoredAtStartStaysIgnored) {
  // As nohup and a shell's background job start the program; the noted
  // signals are the console's own and always caught.
  const int status = statusOfChild([] {
    for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH}) signal(s, SIG_IGN);
    installSignalDispositions(EndSignals::kStopTheRun);
    int wrong = 0;
    for (const int s : {SIGHUP, SIGINT, SIGQUIT, SIGTSTP}) {
      if (!handledBy(s, SIG_IGN)) wrong |= 1 << s;
    }
    for (const int s : {SIGCONT, SIGWINCH, SIGTERM, SIGTTIN}) {
      if (handledBy(s, SIG_IGN) || handledBy(s, SIG_DFL)) wrong |= 1 << s;
    }
    raise(SIGHUP);
    if (stopRequested()) return 100;
    return wrong == 0 ? 0 : 1;
  });
  EXPECT_EQ(status, 0);
}

TEST(SignalDispositions, AClosedPipeAndTheFileSizeLimitAreFailedWrites) {
  const int status = statusOfChild([] {
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    installSignalDispositions(EndSignals::kStopTheRun);
    int ends[2];
    if (pipe(ends) != 0) return 10;
    close(ends[0]);
    if (write(ends[1], "x", 1) != -1 || errno != EPIPE) return 11;
    // A write beyond the size limit: a full disk (61) for the file layer.
    char directory[] = "/tmp/slconvert-signals-XXXXXX";
    if (mkdtemp(directory) == nullptr) return 12;
    const rlimit limit{1000, 1000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 13;
    PosixFileSystem fileSystem;
    FileSet files(fileSystem);
    const std::string prefix = std::string(directory) + "/";
    files.open(1, prefix, "SLPLAN.DAT", 600, GameDirectory::kTarget);
    const std::vector<std::uint8_t> record(600, 7);
    files.write(1, 1, record);
    // Stored at the close, where the second record passes the limit.
    const int code = codeOf([&] {
      files.write(1, 2, record);
      files.closeAll();
    });
    unlink((prefix + "SLPLAN.DAT").c_str());
    rmdir(directory);
    return code;
  });
  EXPECT_EQ(status, 61);
}

}  // namespace
}  // namespace slconvert
