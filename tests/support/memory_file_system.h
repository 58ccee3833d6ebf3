// A file system in memory, for tests: files are byte vectors keyed by their
// full path, directories must be declared, and any operation can be made to
// fail with a chosen code. Paths are taken as spelled: no case is ignored.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "files/file_system.h"

namespace slconvert::testing {

class MemoryFileSystem final : public FileSystem {
 public:
  enum class Operation { kOpen, kRead, kWrite, kFlush };
  // Decides whether an operation on a path fails: returns 0 to let it pass,
  // or the RunError code to throw.
  using FaultRule = std::function<int(Operation, const std::string& path)>;

  // Declares a directory prefix ("" is always present).
  void addDirectory(const std::string& prefix) { directories_.insert(prefix); }
  void putFile(const std::string& path, std::vector<std::uint8_t> bytes);
  // Makes path a second name of the file at existing (a hard link): the same
  // bytes and the same identity.
  void linkFile(const std::string& path, const std::string& existing);
  bool exists(const std::string& path) const { return files_.count(path) != 0; }
  // Every file's path and bytes.
  std::map<std::string, std::vector<std::uint8_t>> files() const;
  const std::vector<std::uint8_t>& file(const std::string& path) const;
  // How many times each path has been opened with open(), which asks for
  // write access.
  int openCount(const std::string& path) const;
  // How many times each path has been opened with openForReading().
  int readOpenCount(const std::string& path) const;
  void setFaultRule(FaultRule rule) { fault_ = std::move(rule); }

  // Paths as on Linux.
  char directorySeparator() const override { return '/'; }
  std::unique_ptr<OpenFile> open(std::string_view directory, std::string_view name,
                                 OpenMode mode) override;
  // A file that exists, opened so that every write to it throws 75.
  std::unique_ptr<OpenFile> openForReading(std::string_view directory,
                                           std::string_view name) override;
  // Throws 76 for a directory not declared, 70 while another lock object of
  // the same prefix lives.
  std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory) override;

  // Number of files currently open.
  int openFiles() const { return openFiles_; }
  bool isLocked(const std::string& prefix) const { return locked_.count(prefix) != 0; }

 private:
  friend class MemoryFile;
  friend class MemoryDirectoryLock;
  int fault(Operation op, const std::string& path) const { return fault_ ? fault_(op, path) : 0; }
  // Throws the open fault of path, or 76 when its directory is not declared.
  void checkOpen(std::string_view directory, const std::string& path) const;

  std::set<std::string> directories_{""};
  std::map<std::string, std::shared_ptr<std::vector<std::uint8_t>>> files_;
  std::map<std::string, std::uint64_t> inodes_;
  std::map<std::string, int> opens_;
  std::map<std::string, int> readOpens_;
  std::set<std::string> locked_;
  FaultRule fault_;
  int openFiles_ = 0;
};

}  // namespace slconvert::testing
