// UTF-8 as the terminal speaks it. A byte that does not start a valid
// sequence stands for itself (its Latin-1 character), so every byte string
// decodes to characters.
#pragma once

#include <string>
#include <string_view>

namespace slconvert {

std::u32string decodeUtf8(std::string_view bytes);
std::string encodeUtf8(std::u32string_view characters);

// The length of the sequence that lead announces as its first byte: 1 for
// ASCII, 2 to 4 for a lead byte, 0 for a byte that starts no sequence (a
// continuation byte, 0xF8 and above).
std::size_t utf8LengthFromLead(unsigned char lead);

// The length of the valid UTF-8 sequence that starts bytes, or 0 when its
// first byte does not start one (bytes must not be empty).
std::size_t utf8SequenceLength(std::string_view bytes);

// How many bytes the first `characters` characters of bytes take, a
// character being what decodeUtf8 makes one of: a valid sequence, or one
// byte that starts none. All of bytes when it holds fewer characters.
std::size_t utf8PrefixLength(std::string_view bytes, std::size_t characters);

}  // namespace slconvert
