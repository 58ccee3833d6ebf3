/*
 * Wraps POSIX calls so that a setup step that fails shows up as an exception, or, around a forked
 * child, as text the parent can judge. runInChild brings a body's string back through a pipe. The
 * mount and privilege helpers answer in the same form, an empty string or a skip report, so a body
 * can return their text as its own. They change the calling process for good, so they belong
 * inside such a body, with mounting before dropPrivileges because mounting needs the rights given
 * up there. HeldByAnotherProcess uses two pipes, one for the child's answer and one whose closing
 * lets the child end.
 */
#include "real_files.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace slconvert::testing {

namespace {
// Reads errno, so call it straight after the failing call, before anything else can overwrite the
// value.
std::string errorText(const char* what) {
  return std::string(what) + ": " + std::strerror(errno);
}
}  // namespace

TempDir::TempDir() {
  std::string path = (std::filesystem::temp_directory_path() / "slconvert-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so path must be writable and holds the real
  // name afterwards.
  if (::mkdtemp(path.data()) == nullptr) throw std::runtime_error(errorText("mkdtemp"));
  prefix_ = path + "/";
}

TempDir::~TempDir() {
  std::error_code ignored;
  std::filesystem::remove_all(prefix_, ignored);
}

Block text(std::string_view s) {
  return Block(s.begin(), s.end());
}

FileIdentity identityAt(const std::string& path) {
  struct stat status;
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error(errorText(path.c_str()));
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

void writeFile(const std::string& path, const Block& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

Block readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return Block(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path) {
  struct stat status;
  // lstat looks at the entry itself, so a link whose target is missing still counts as existing.
  return ::lstat(path.c_str(), &status) == 0;
}

void makeDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0755) != 0) throw std::runtime_error(errorText("mkdir"));
}

std::vector<std::string> listDirectory(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string runInChild(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return errorText("pipe");
  const pid_t pid = ::fork();
  if (pid < 0) return errorText("fork");
  if (pid == 0) {
    ::close(pipeFds[0]);
    std::string report;
    try {
      report = body();
    } catch (const std::exception& e) {
      report = std::string("exception in child: ") + e.what();
    } catch (...) {
      report = "unknown exception in child";
    }
    std::size_t done = 0;
    while (done < report.size()) {
      const ssize_t put = ::write(pipeFds[1], report.data() + done, report.size() - done);
      if (put <= 0) break;
      done += static_cast<std::size_t>(put);
    }
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  std::string report;
  char chunk[512];
  // Reads to the end before waiting: a report larger than the pipe's buffer would block the child
  // in write while the parent sat in waitpid. The end is only seen because the parent has closed
  // its own copy of the write end.
  for (;;) {
    const ssize_t got = ::read(pipeFds[0], chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    report.append(chunk, static_cast<std::size_t>(got));
  }
  ::close(pipeFds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The number reported is the raw wait status: on Linux, exit code 1 shows as 256 and a kill by
  // signal 9 as 9.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    report += "\nchild ended abnormally (status " + std::to_string(status) + ")";
  }
  return report;
}

bool isSkip(const std::string& report) {
  return report.rfind("SKIP: ", 0) == 0;
}

HeldByAnotherProcess::HeldByAnotherProcess(const std::string& path, Hold hold) {
  int ready[2];
  int done[2];
  if (::pipe(ready) != 0) return;
  if (::pipe(done) != 0) {
    ::close(ready[0]);
    ::close(ready[1]);
    return;
  }
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(done[1]);
    ::signal(SIGIO, SIG_IGN);  // the signal that asks for a lease back
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    bool held = fd >= 0;
    if (held && hold != Hold::kOpen) {
      held = ::fcntl(fd, F_SETLEASE, hold == Hold::kReadLease ? F_RDLCK : F_WRLCK) == 0;
    }
    const char answer = held ? 'y' : 'n';
    if (::write(ready[1], &answer, 1) != 1) ::_exit(1);
    char ignored;
    // Blocks until the parent closes its end of the pipe. The child closed its own copy of done[1]
    // above, as otherwise this read would never see the end.
    while (::read(done[0], &ignored, 1) < 0 && errno == EINTR) {
    }
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(done[0]);
  done_ = done[1];
  char answer = 'n';
  holding_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
  ::close(ready[0]);
}

HeldByAnotherProcess::~HeldByAnotherProcess() {
  // Must come before waitpid, because the child only ends once this pipe is closed.
  if (done_ >= 0) ::close(done_);
  if (pid_ <= 0) return;
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
}

namespace {
std::string enterPrivateMountNamespace() {
  if (::unshare(CLONE_NEWNS) != 0) return "SKIP: " + errorText("unshare(CLONE_NEWNS) refused");
  // Mounts made from here on must not show outside the child.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return "SKIP: " + errorText("cannot make the mounts private");
  }
  return "";
}
}  // namespace

std::string mountPrivateTmpfs(const std::string& directory, const std::string& options) {
  if (std::string failure = enterPrivateMountNamespace(); !failure.empty()) return failure;
  if (::mount("tmpfs", directory.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    return "SKIP: " + errorText("cannot mount a tmpfs");
  }
  return "";
}

std::string mountReadOnly(const std::string& directory) {
  if (std::string failure = enterPrivateMountNamespace(); !failure.empty()) return failure;
  // Needs two steps: Linux ignores the read-only flag while making a bind mount and applies it on
  // the remount.
  if (::mount(directory.c_str(), directory.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
      ::mount(nullptr, directory.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) !=
          0) {
    return "SKIP: " + errorText("cannot make a read-only bind mount");
  }
  return "";
}

std::string dropPrivileges() {
  if (::geteuid() != 0) return "";
  constexpr uid_t kNobody = 65534;
  // The user changes last, since after setuid the process may no longer change its groups.
  if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
    return "SKIP: " + errorText("cannot become the user nobody");
  }
  return "";
}

}  // namespace slconvert::testing
