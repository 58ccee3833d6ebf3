// The one mapping of POSIX error numbers onto the converter's failure codes,
// and the RunError that carries one.
#pragma once

#include <string>

#include "files/file_operation.h"

namespace slconvert {

// Maps a POSIX error number met during an operation onto a RunError code:
// 76 for a missing directory or a path component that is not a directory, 64
// for a name the file system cannot use, 67 for no room for a new entry
// (a file, a directory, a new name), 61 for a full disk (or a file size
// limit) while storing bytes, 141 for a pipe whose reader has gone while
// writing, 70 for a sharing or lock conflict, 75 for everything else (a
// directory where a file is expected included).
int posixErrorCode(int error, FileOperation operation);

// Throws the RunError of the error met during the operation on path, with
// the system's words (strerror) as its reason.
[[noreturn]] void throwPosixError(int error, FileOperation operation, const std::string& path);

}  // namespace slconvert
