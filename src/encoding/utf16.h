// UTF-16 as Windows speaks it: the console's characters and the names of
// files are 16-bit units there, a character above U+FFFF a pair of
// surrogates.
#pragma once

#include <string>
#include <string_view>

namespace slconvert {

// The UTF-16 units of the characters; a character above U+FFFF becomes a
// surrogate pair, one that is no character (a lone surrogate, or above
// U+10FFFF) becomes U+FFFD.
std::u16string encodeUtf16(std::u32string_view characters);

// The characters of UTF-16 units; a surrogate that is not part of a pair
// becomes U+FFFD.
std::u32string decodeUtf16(std::u16string_view units);

bool isHighSurrogate(char16_t unit);
bool isLowSurrogate(char16_t unit);

}  // namespace slconvert
