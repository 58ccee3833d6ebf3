/*
 * Turns an errno value and the operation that failed into one of the converter's error codes, and
 * throws it as a RunError naming the path. Stream writes end in the same mapping, but read errno
 * themselves, so clearStreamError has to run before the writing: a value left by an earlier call
 * would otherwise be reported as the cause.
 */
#include "files/posix_error.h"

#include <cerrno>
#include <string_view>

#include "base/posix_message.h"
#include "base/run_error.h"
#include "files/stream_error.h"

namespace slconvert {

int posixErrorCode(int error, FileOperation operation) {
  using Op = FileOperation;
  const bool opening =
      operation == Op::kResolve || operation == Op::kCreate || operation == Op::kOpen;
  const bool storing = operation == Op::kWrite || operation == Op::kFlush;
  // A new entry: a file or directory made, or a file's new name.
  const bool entering = operation == Op::kCreate || operation == Op::kRename;
  if (error == ENOENT || error == ENOTDIR) return errorcode::kPathNotFound;
  if (error == ENAMETOOLONG || error == EILSEQ) return errorcode::kBadFileName;
  if (error == EINVAL && opening) return errorcode::kBadFileName;
  // The same errno splits by operation: ENOSPC from kCreate gives kDirectoryFull, from kWrite
  // kDiskFull, and from kList, which is neither, falls through to kFileFailure.
  if (error == ENOSPC || error == EDQUOT) {
    if (entering) return errorcode::kDirectoryFull;
    if (storing) return errorcode::kDiskFull;
  }
  // A directory that holds as many subdirectories as it can.
  if (error == EMLINK && entering) return errorcode::kDirectoryFull;
  if (error == EFBIG && storing) return errorcode::kDiskFull;
  if (error == EPIPE && operation == Op::kWrite) return errorcode::kReaderGone;
  if (error == EAGAIN || error == EWOULDBLOCK || error == ETXTBSY || error == EBUSY) {
    return errorcode::kSharingConflict;
  }
  return errorcode::kFileFailure;  // EACCES, EISDIR, EIO, ELOOP, EXDEV and the rest
}

void throwPosixError(int error, FileOperation operation, const std::string& path) {
  throw RunError(posixErrorCode(error, operation), path, posixMessage(error));
}

void clearStreamError() {
  errno = 0;
}

void throwStreamWriteError(std::string_view subject) {
  // Copied first, since building the strings below may change errno. Zero means the stream failed
  // without a system error to map.
  const int error = errno;
  if (error == 0) throw RunError(errorcode::kFileFailure, std::string(subject), "write failed");
  throwPosixError(error, FileOperation::kWrite, std::string(subject));
}

}  // namespace slconvert
