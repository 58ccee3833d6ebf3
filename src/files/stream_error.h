// The failure of a write to one of the C runtime's streams (standard output),
// mapped as the platform's file system maps the failure of a write: one
// mapping for every write the program makes.
#pragma once

#include <string_view>

namespace slconvert {

// Forgets the failure of any earlier call, before a write whose failure
// throwStreamWriteError tells: errno, and on Windows the system's error
// beside it, which the C runtime sets on failure only.
void clearStreamError();

// Throws the RunError of the failure that the C runtime met while it wrote
// to a stream, just now (errno, and on Windows the system's own error
// beside it): 61 for a full disk, 141 for a pipe whose reader has gone, 75
// for the rest, naming subject.
[[noreturn]] void throwStreamWriteError(std::string_view subject);

}  // namespace slconvert
