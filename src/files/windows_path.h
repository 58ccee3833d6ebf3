// Paths as the Windows calls take them.
#pragma once

#include <string>
#include <string_view>

namespace slconvert {

// The UTF-16 form of a path given as bytes (UTF-8, other bytes as Latin-1),
// as wide characters for the Windows calls.
std::wstring widePath(std::string_view path);

}  // namespace slconvert
