// The mapping of POSIX errors onto the converter's failure codes: the same
// error means different things in different operations.
#include "files/posix_error.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace slconvert {
namespace {

TEST(PosixErrorCodeTest, MapsErrorsByOperation) {
  struct Case {
    int error;
    FileOperation operation;
    int code;
  };
  using Op = FileOperation;
  const Case cases[] = {
      {ENOENT, Op::kResolve, 76},
      {ENOTDIR, Op::kOpen, 76},
      {ENAMETOOLONG, Op::kOpen, 64},
      {EILSEQ, Op::kCreate, 64},
      {EINVAL, Op::kOpen, 64},
      {EINVAL, Op::kWrite, 75},
      {ENOSPC, Op::kCreate, 67},
      {EDQUOT, Op::kCreate, 67},
      {ENOSPC, Op::kWrite, 61},
      {EDQUOT, Op::kFlush, 61},
      {EFBIG, Op::kWrite, 61},
      {EFBIG, Op::kOpen, 75},
      {EAGAIN, Op::kRead, 70},
      {EWOULDBLOCK, Op::kOpen, 70},
      {ETXTBSY, Op::kOpen, 70},
      {EBUSY, Op::kWrite, 70},
      {EISDIR, Op::kOpen, 75},
      {EACCES, Op::kCreate, 75},
      {EIO, Op::kRead, 75},
      {EIO, Op::kFlush, 75},
      {ELOOP, Op::kResolve, 75},
      // The directory operations: a missing directory on the way, no room
      // for the entry a directory or a new name needs, a directory in use.
      {ENOENT, Op::kList, 76},
      {ENOENT, Op::kRename, 76},
      {ENOTDIR, Op::kRemove, 76},
      {ENOSPC, Op::kRename, 67},
      {EDQUOT, Op::kRename, 67},
      {EMLINK, Op::kCreate, 67},
      {ENOSPC, Op::kRemove, 75},
      {ENOSPC, Op::kList, 75},
      {EMLINK, Op::kWrite, 75},
      {EBUSY, Op::kRemove, 70},
      {ENOTEMPTY, Op::kRemove, 75},
      {EEXIST, Op::kCreate, 75},
      {EXDEV, Op::kRename, 75},
      {EINVAL, Op::kRename, 75},
      {EPERM, Op::kRemove, 75},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(posixErrorCode(c.error, c.operation), c.code)
        << std::strerror(c.error) << " in operation " << static_cast<int>(c.operation);
  }
}

}  // namespace
}  // namespace slconvert
