#include "support/memory_file_system.h"

#include <algorithm>
#include <stdexcept>

#include "base/run_error.h"

namespace slconvert::testing {

class MemoryFile final : public OpenFile {
 public:
  MemoryFile(MemoryFileSystem& fs, std::string path,
             std::shared_ptr<std::vector<std::uint8_t>> bytes, std::uint64_t inode, bool writable)
      : fs_(fs),
        path_(std::move(path)),
        bytes_(std::move(bytes)),
        inode_(inode),
        writable_(writable) {
    ++fs_.openFiles_;
  }
  ~MemoryFile() override { --fs_.openFiles_; }

  std::size_t readAt(std::uint64_t offset, Bytes buffer) override {
    if (int code = fs_.fault(MemoryFileSystem::Operation::kRead, path_))
      throw RunError(code, path_, "injected fault");
    if (offset >= bytes_->size()) return 0;
    const std::size_t n = std::min<std::size_t>(buffer.size(), bytes_->size() - offset);
    std::copy_n(bytes_->begin() + static_cast<std::ptrdiff_t>(offset), n, buffer.begin());
    return n;
  }

  void writeAt(std::uint64_t offset, ConstBytes bytes) override {
    if (!writable_) throw RunError(errorcode::kFileFailure, path_, "opened without write access");
    if (int code = fs_.fault(MemoryFileSystem::Operation::kWrite, path_))
      throw RunError(code, path_, "injected fault");
    if (bytes_->size() < offset + bytes.size()) bytes_->resize(offset + bytes.size(), 0);
    std::copy(bytes.begin(), bytes.end(), bytes_->begin() + static_cast<std::ptrdiff_t>(offset));
  }

  void flush() override {
    if (int code = fs_.fault(MemoryFileSystem::Operation::kFlush, path_))
      throw RunError(code, path_, "injected fault");
  }

  FileIdentity identity() const override { return {1, inode_}; }

 private:
  MemoryFileSystem& fs_;
  std::string path_;
  std::shared_ptr<std::vector<std::uint8_t>> bytes_;
  std::uint64_t inode_;
  bool writable_;
};

void MemoryFileSystem::putFile(const std::string& path, std::vector<std::uint8_t> bytes) {
  auto& slot = files_[path];
  if (slot) {
    *slot = std::move(bytes);
  } else {
    slot = std::make_shared<std::vector<std::uint8_t>>(std::move(bytes));
    inodes_[path] = inodes_.size() + 1;
  }
}

void MemoryFileSystem::linkFile(const std::string& path, const std::string& existing) {
  files_[path] = files_.at(existing);
  inodes_[path] = inodes_.at(existing);
}

const std::vector<std::uint8_t>& MemoryFileSystem::file(const std::string& path) const {
  auto it = files_.find(path);
  if (it == files_.end()) throw std::out_of_range("no file " + path);
  return *it->second;
}

std::map<std::string, std::vector<std::uint8_t>> MemoryFileSystem::files() const {
  std::map<std::string, std::vector<std::uint8_t>> all;
  for (const auto& [path, bytes] : files_) all.emplace(path, *bytes);
  return all;
}

int MemoryFileSystem::openCount(const std::string& path) const {
  auto it = opens_.find(path);
  return it == opens_.end() ? 0 : it->second;
}

int MemoryFileSystem::readOpenCount(const std::string& path) const {
  auto it = readOpens_.find(path);
  return it == readOpens_.end() ? 0 : it->second;
}

void MemoryFileSystem::checkOpen(std::string_view directory, const std::string& path) const {
  if (int code = fault(Operation::kOpen, path)) throw RunError(code, path, "injected fault");
  if (directories_.count(std::string(directory)) == 0) {
    throw RunError(errorcode::kPathNotFound, path, "no such directory");
  }
}

std::unique_ptr<OpenFile> MemoryFileSystem::open(std::string_view directory, std::string_view name,
                                                 OpenMode mode) {
  const std::string path = std::string(directory) + std::string(name);
  checkOpen(directory, path);
  if (!exists(path)) {
    if (mode == OpenMode::kExistingOnly) return nullptr;
    putFile(path, {});
  }
  ++opens_[path];
  return std::make_unique<MemoryFile>(*this, path, files_[path], inodes_[path], true);
}

std::unique_ptr<OpenFile> MemoryFileSystem::openForReading(std::string_view directory,
                                                           std::string_view name) {
  const std::string path = std::string(directory) + std::string(name);
  checkOpen(directory, path);
  if (!exists(path)) return nullptr;
  ++readOpens_[path];
  return std::make_unique<MemoryFile>(*this, path, files_[path], inodes_[path], false);
}

class MemoryDirectoryLock final : public DirectoryLock {
 public:
  MemoryDirectoryLock(MemoryFileSystem& fs, std::string prefix)
      : fs_(fs), prefix_(std::move(prefix)) {
    fs_.locked_.insert(prefix_);
  }
  ~MemoryDirectoryLock() override { fs_.locked_.erase(prefix_); }
  MemoryDirectoryLock(const MemoryDirectoryLock&) = delete;
  MemoryDirectoryLock& operator=(const MemoryDirectoryLock&) = delete;

 private:
  MemoryFileSystem& fs_;
  std::string prefix_;
};

std::unique_ptr<DirectoryLock> MemoryFileSystem::lockDirectory(std::string_view directory) {
  const std::string prefix(directory);
  if (directories_.count(prefix) == 0) {
    throw RunError(errorcode::kPathNotFound, prefix, "no such directory");
  }
  if (isLocked(prefix)) {
    throw RunError(errorcode::kSharingConflict, prefix, std::string(kDirectoryLockedReason));
  }
  return std::make_unique<MemoryDirectoryLock>(*this, prefix);
}

}  // namespace slconvert::testing
