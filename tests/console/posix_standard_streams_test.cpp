// The standard streams a program is started without: each closed descriptor
// of 0, 1 and 2 is the null device before anything else is opened, so that
// no file of the run takes its number; an open one stays as it is.
#include "console/standard_streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace slconvert {
namespace {

// The device and inode of what fd is open on, or nothing for a closed one.
struct Opened {
  bool open = false;
  dev_t device = 0;
  ino_t inode = 0;
  dev_t special = 0;
};

Opened openedAt(int fd) {
  struct stat status {};
  if (fstat(fd, &status) != 0) return {};
  return {true, status.st_dev, status.st_ino, status.st_rdev};
}

TEST(StandardStreams, ClosedOnesBecomeTheNullDeviceOpenOnesStay) {
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  const std::vector<std::vector<int>> cases = {{}, {0}, {1}, {2}, {0, 2}, {0, 1, 2}};
  for (const std::vector<int>& closed : cases) {
    std::string name;
    for (const int fd : closed) name += std::to_string(fd) + " ";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Each stream that stays open is a pipe, so it is told from the null
      // device.
      int ends[2];
      if (pipe(ends) != 0) _exit(90);
      for (int fd = 0; fd <= 2; ++fd) dup2(fd == 0 ? ends[0] : ends[1], fd);
      close(ends[0]);
      close(ends[1]);
      Opened before[3];
      for (int fd = 0; fd <= 2; ++fd) before[fd] = openedAt(fd);
      for (const int fd : closed) close(fd);
      openMissingStandardStreams();
      int wrong = 0;
      for (int fd = 0; fd <= 2; ++fd) {
        const Opened now = openedAt(fd);
        bool wasClosed = false;
        for (const int c : closed) wasClosed = wasClosed || c == fd;
        const bool isNull = now.open && S_ISCHR(null.st_mode) && now.special == null.st_rdev &&
                            now.inode == null.st_ino;
        const bool same =
            now.open && now.device == before[fd].device && now.inode == before[fd].inode;
        if (wasClosed ? !isNull : !same) wrong |= 1 << fd;
      }
      // The next file of the run gets a number of its own, and a closed
      // input reads as ended.
      const int file = open("/dev/zero", O_RDONLY);
      if (file <= 2) wrong |= 8;
      char byte = 0;
      if (closed.size() == 3 && (read(0, &byte, 1) != 0 || write(1, "x", 1) != 1)) wrong |= 16;
      _exit(wrong);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << "closed: " << name;
  }
}

}  // namespace
}  // namespace slconvert
