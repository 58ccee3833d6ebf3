#include "files/posix_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <limits>
#include <utility>

#include "base/run_error.h"
#include "files/posix_error.h"

namespace slconvert {

namespace {

// Offsets beyond this cannot be passed to pread and pwrite.
constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

}  // namespace

FileIdentity identityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

FileStamp stampOf(const struct stat& status) {
  return {static_cast<std::uint32_t>(status.st_mode & 07777),
          static_cast<std::int64_t>(status.st_mtim.tv_sec) * kNanosecondsPerSecond +
              status.st_mtim.tv_nsec};
}

FileUse leaseProbe(const UniqueFd& fd, const std::string& path) {
  if (::fcntl(fd.get(), F_SETLEASE, F_WRLCK) == 0) return FileUse::kFree;
  // EAGAIN: another descriptor of the file is open. EACCES: the user owns the
  // file not and lacks CAP_LEASE. EINVAL: not a regular file, or a file
  // system that grants no leases.
  if (errno == EAGAIN) return FileUse::kInUse;
  if (errno == EACCES || errno == EINVAL || errno == ENOLCK) return FileUse::kCannotTell;
  throwPosixError(errno, FileOperation::kOpen, path);
}

PosixFile::PosixFile(UniqueFd fd, std::string path, bool canRead, bool canWrite,
                     std::optional<FileIdentity> identity)
    : fd_(std::move(fd)),
      path_(std::move(path)),
      canRead_(canRead),
      canWrite_(canWrite),
      identity_(identity) {}

std::size_t PosixFile::readAt(std::uint64_t offset, Bytes buffer) {
  if (!canRead_) throw RunError(errorcode::kFileFailure, path_, "opened without read access");
  // The file cannot hold bytes beyond the largest offset.
  if (offset >= kMaxOffset) return 0;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), kMaxOffset - offset));
  std::size_t done = 0;
  while (done < wanted) {
    const ssize_t got =
        ::pread(fd_.get(), buffer.data() + done, wanted - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      throwPosixError(errno, FileOperation::kRead, path_);
    }
    if (got == 0) break;  // end of file
    done += static_cast<std::size_t>(got);
  }
  return done;
}

void PosixFile::writeAt(std::uint64_t offset, ConstBytes bytes) {
  if (!canWrite_) {
    throw RunError(errorcode::kFileFailure, path_, std::string(kReadOnlyReason));
  }
  if (offset > kMaxOffset || bytes.size() > kMaxOffset - offset) {
    throwPosixError(EFBIG, FileOperation::kWrite, path_);
  }
  // A short write stores what fits; the next call reports why the rest did
  // not (ENOSPC, EFBIG), so partial writes are continued until done or
  // refused.
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t put = ::pwrite(fd_.get(), bytes.data() + done, bytes.size() - done,
                                 static_cast<off_t>(offset + done));
    if (put < 0) {
      if (errno == EINTR) continue;
      throwPosixError(errno, FileOperation::kWrite, path_);
    }
    if (put == 0) {
      throw RunError(errorcode::kDiskFull, path_, "stored fewer bytes than asked");
    }
    done += static_cast<std::size_t>(put);
  }
}

void PosixFile::flush() {
  while (::fdatasync(fd_.get()) != 0) {
    if (errno == EINTR) continue;
    // Files that cannot be synchronised (special file systems) keep what
    // the writes stored; there is nothing more to wait for.
    if (errno == EINVAL || errno == EROFS) return;
    throwPosixError(errno, FileOperation::kFlush, path_);
  }
}

FileIdentity PosixFile::identity() const {
  if (!identity_) {
    struct stat status;
    if (::fstat(fd_.get(), &status) != 0) throwPosixError(errno, FileOperation::kRead, path_);
    identity_ = identityOf(status);
  }
  return *identity_;
}

std::uint64_t PosixFile::size() const {
  struct stat status;
  if (::fstat(fd_.get(), &status) != 0) throwPosixError(errno, FileOperation::kRead, path_);
  return static_cast<std::uint64_t>(status.st_size);
}

void PosixFile::setSize(std::uint64_t size) {
  if (!canWrite_) {
    throw RunError(errorcode::kFileFailure, path_, std::string(kReadOnlyReason));
  }
  if (size > kMaxOffset) throwPosixError(EFBIG, FileOperation::kWrite, path_);
  while (::ftruncate(fd_.get(), static_cast<off_t>(size)) != 0) {
    if (errno == EINTR) continue;
    throwPosixError(errno, FileOperation::kWrite, path_);
  }
}

FileStamp PosixFile::stamp() const {
  struct stat status;
  if (::fstat(fd_.get(), &status) != 0) throwPosixError(errno, FileOperation::kRead, path_);
  return stampOf(status);
}

bool PosixFile::stampSettable() const {
  struct stat status;
  if (::fstat(fd_.get(), &status) != 0) throwPosixError(errno, FileOperation::kRead, path_);
  const uid_t user = ::geteuid();
  return user == 0 || status.st_uid == user;
}

void PosixFile::setStamp(const FileStamp& stamp) {
  // fchmod and futimens would take a descriptor opened for reading alone.
  if (!canWrite_) throw RunError(errorcode::kFileFailure, path_, "opened without write access");
  if (::fchmod(fd_.get(), static_cast<mode_t>(stamp.mode & 07777)) != 0) {
    throwPosixError(errno, FileOperation::kWrite, path_);
  }
  // Whole seconds rounded down, so that a time before 1970 keeps its
  // nanoseconds within 0 to 999,999,999 as timespec wants them.
  std::int64_t seconds = stamp.modified / kNanosecondsPerSecond;
  std::int64_t nanoseconds = stamp.modified % kNanosecondsPerSecond;
  if (nanoseconds < 0) {
    --seconds;
    nanoseconds += kNanosecondsPerSecond;
  }
  const std::array<timespec, 2> times = {
      timespec{0, UTIME_OMIT},
      timespec{static_cast<time_t>(seconds), static_cast<long>(nanoseconds)}};
  if (::futimens(fd_.get(), times.data()) != 0) {
    throwPosixError(errno, FileOperation::kWrite, path_);
  }
}

}  // namespace slconvert
