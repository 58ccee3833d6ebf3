// Helpers for the tests on the machine's own file system: a temporary
// directory, whole-file reads and writes, and forked children that set up the
// faults a test needs (a tiny file system, a lower file size limit, another
// user) without touching the test process.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"
#include "support/record_bytes.h"

namespace slconvert::testing {

// A fresh directory under the system's temporary directory, removed with
// everything in it at the end of the test.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory as a prefix ending in '/'.
  const std::string& prefix() const { return prefix_; }

 private:
  std::string prefix_;
};

// The bytes of a text, for a file that holds one.
Block text(std::string_view s);
// The identity of what path leads to (links followed), as stat tells it.
FileIdentity identityAt(const std::string& path);

void writeFile(const std::string& path, const Block& bytes);
Block readFile(const std::string& path);
bool exists(const std::string& path);
void makeDirectory(const std::string& path);
// Every entry name of a directory, sorted.
std::vector<std::string> listDirectory(const std::string& path);

// Runs body in a forked child process and returns the report it produces.
// The child never returns into the test: it ends with _exit. A report that
// starts with "SKIP: " means the child could not set up its fault; an
// exception or an abnormal end of the child is reported as such.
std::string runInChild(const std::function<std::string()>& body);
bool isSkip(const std::string& report);

// Another process that holds a file open, as another program holds a game
// file: opened for reading, and with a read or a write lease on it where
// asked, for as long as the object lives.
class HeldByAnotherProcess {
 public:
  enum class Hold { kOpen, kReadLease, kWriteLease };
  HeldByAnotherProcess(const std::string& path, Hold hold);
  ~HeldByAnotherProcess();
  HeldByAnotherProcess(const HeldByAnotherProcess&) = delete;
  HeldByAnotherProcess& operator=(const HeldByAnotherProcess&) = delete;

  // Whether the other process holds the file as asked (a file system may
  // grant no lease).
  bool holding() const { return holding_; }

 private:
  int pid_ = -1;
  int done_ = -1;  // closed to let the other process end
  bool holding_ = false;
};

// For a child: enters a private mount namespace and mounts a tmpfs with the
// options (such as "size=64k") over the directory. Returns "" when done, or a
// "SKIP: " report saying why not.
std::string mountPrivateTmpfs(const std::string& directory, const std::string& options);

// For a child: enters a private mount namespace and makes the directory a
// read-only view of itself. Returns "" or a "SKIP: " report.
std::string mountReadOnly(const std::string& directory);

// For a child: becomes the unprivileged user nobody when running as root
// (others are unprivileged already). Returns "" or a "SKIP: " report.
std::string dropPrivileges();

}  // namespace slconvert::testing
