// A file system that hands every operation on to another one, with each
// directory rewritten first: for tests that change only how paths look (the
// separator of another platform) over a file system in memory.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/file_system.h"

namespace slconvert::testing {

class ForwardingFileSystem : public FileSystem {
 public:
  // Hands on to target, which must outlive this file system.
  explicit ForwardingFileSystem(FileSystem& target) : target_(target) {}

  char directorySeparator() const override { return target_.directorySeparator(); }
  std::string_view textLineEnd() const override { return target_.textLineEnd(); }
  std::string resolveBareDrive(std::string_view directory) const override {
    return target_.resolveBareDrive(directory);
  }
  std::unique_ptr<OpenFile> open(std::string_view directory, std::string_view name,
                                 OpenMode mode) override {
    return target_.open(forwarded(directory), name, mode);
  }
  std::unique_ptr<OpenFile> openForReading(std::string_view directory,
                                           std::string_view name) override {
    return target_.openForReading(forwarded(directory), name);
  }
  std::unique_ptr<OpenFile> reopenForReading(std::string_view directory,
                                             std::string_view name) override {
    return target_.reopenForReading(forwarded(directory), name);
  }
  std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory) override {
    return target_.lockDirectory(forwarded(directory));
  }
  FileUse fileUse(std::string_view directory, std::string_view name) override {
    return target_.fileUse(forwarded(directory), name);
  }
  FoundEntry lookUp(std::string_view directory, std::string_view name) override {
    return target_.lookUp(forwarded(directory), name);
  }
  std::unique_ptr<Folder> openFolder(std::string_view directory) override {
    return target_.openFolder(forwarded(directory));
  }
  void checkWritable(std::string_view directory, std::string_view name) override {
    target_.checkWritable(forwarded(directory), name);
  }
  FileIdentity directoryIdentity(std::string_view directory) override {
    return target_.directoryIdentity(forwarded(directory));
  }
  std::unique_ptr<OutputFile> openOutput(std::string_view directory, std::string_view name,
                                         const OutputCheck& check) override {
    return target_.openOutput(forwarded(directory), name, check);
  }

 protected:
  // The directory as the target file system is given it.
  virtual std::string forwarded(std::string_view directory) const { return std::string(directory); }

 private:
  FileSystem& target_;
};

}  // namespace slconvert::testing
