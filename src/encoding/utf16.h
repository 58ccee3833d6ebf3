// UTF-16 as Windows speaks it: the console's characters and the names of
// files are 16-bit units there, a character above U+FFFF a pair of
// surrogates.
#pragma once

#include <optional>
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

// UTF-16LE bytes, as a text file of Windows holds them, decoded into UTF-8
// as they arrive in pieces of any length: a unit or a surrogate pair split
// between two pieces is decoded once its rest has come. Units that are no
// character become U+FFFD, as decodeUtf16 makes them.
class Utf16LeDecoder {
 public:
  // The UTF-8 of the characters that bytes complete, after the pieces before.
  std::string decode(std::string_view bytes);
  // The UTF-8 of what is left once the bytes have ended: U+FFFD for a high
  // surrogate whose low one never came and for a last odd byte; nothing when
  // every unit was whole.
  std::string finish();

 private:
  // The first byte of a unit whose second has not come yet.
  std::optional<unsigned char> lowByte_;
  // A high surrogate at the end of a piece, whose low one may come next.
  char16_t highSurrogate_ = 0;
};

}  // namespace slconvert
