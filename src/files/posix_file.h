// An open file of the machine's own file system on Linux, as both the file
// system and its folders give it out, and what is read off a file's status.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "files/file_system.h"
#include "files/unique_fd.h"

namespace slconvert {

FileIdentity identityOf(const struct stat& status);

// The permission bits and the modification time of a status.
FileStamp stampOf(const struct stat& status);

// Whether another descriptor of the file open on fd is open anywhere, as a
// write lease tells: granted only while there is none (and given back when
// fd is closed). A file that is not regular, one the user owns not (without
// CAP_LEASE) and a file system without leases cannot tell. Failures name
// path.
FileUse leaseProbe(const UniqueFd& fd, const std::string& path);

// An open descriptor of a regular file, read and written at offsets
// (pread, pwrite), flushed with fdatasync. Operations that need an access
// the descriptor was not opened with fail with 75. Failures name path.
class PosixFile final : public FolderFile {
 public:
  // identity is the file's, or none for a file opened again without it: it
  // is then taken when first asked for.
  PosixFile(UniqueFd fd, std::string path, bool canRead, bool canWrite,
            std::optional<FileIdentity> identity);

  std::size_t readAt(std::uint64_t offset, Bytes buffer) override;
  void writeAt(std::uint64_t offset, ConstBytes bytes) override;
  bool writable() const override { return canWrite_; }
  void flush() override;
  FileIdentity identity() const override;
  std::uint64_t size() const override;
  void setSize(std::uint64_t size) override;
  // fstat.
  FileStamp stamp() const override;
  // fchmod, then futimens with the access time left as it is.
  void setStamp(const FileStamp& stamp) override;
  bool stampSettable() const override;

 private:
  UniqueFd fd_;
  std::string path_;
  bool canRead_;
  bool canWrite_;
  mutable std::optional<FileIdentity> identity_;
};

}  // namespace slconvert
