// The operations of the file systems, as their error mappings tell them
// apart: the same error means different things in different operations (no
// room is a full directory while an entry is made, a full disk while bytes
// are stored). One list for the POSIX and the Win32 mapping.
#pragma once

namespace slconvert {

enum class FileOperation {
  kResolve,  // looking up a directory on the way or the entry a name stands for
  kCreate,   // making a missing file or a directory
  kOpen,     // opening a file (on Windows, also one the open creates when missing)
  kRead,     // reading a file's bytes or its length
  kWrite,    // writing a file's bytes or setting its length
  kFlush,    // making a file's bytes or a directory's entries durable
  kLock,     // taking the lock of a directory
  kList,     // reading the entries of a directory
  kRemove,   // removing a file or an empty directory
  kRename,   // giving a file a new name, in place of the file of that name
};

}  // namespace slconvert
