/*
 * Decodes, measures and encodes UTF-8. utf8SequenceLength is the one judge of validity: decodeUtf8
 * and utf8PrefixLength both step through the bytes by its answer and take a single byte where it
 * gives 0, so they agree on what counts as one character.
 */
#include "encoding/utf8.h"

#include <algorithm>

namespace slconvert {

namespace {
bool isContinuation(unsigned char c) {
  return (c & 0xC0) == 0x80;
}
}  // namespace

std::size_t utf8LengthFromLead(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

std::size_t utf8SequenceLength(std::string_view bytes) {
  // The least code point of each length, below which a sequence is overlong.
  constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  const auto lead = static_cast<unsigned char>(bytes[0]);
  const std::size_t length = utf8LengthFromLead(lead);
  if (length <= 1) return length;
  const char32_t minimum = kMinimum[length];
  // A sequence cut off by the end of bytes is not valid, and the loop below would read past that
  // end.
  if (bytes.size() < length) return 0;
  // The mask keeps the lead's payload bits: 0x1F for length 2, 0x0F for 3, 0x07 for 4. The bytes
  // C3 A9 give 3, then 3 * 64 + 0x29 = 0xE9.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    const auto c = static_cast<unsigned char>(bytes[i]);
    if (!isContinuation(c)) return 0;
    code = (code << 6) | (c & 0x3F);
  }
  // C0 80 would give 0, below the minimum of 0x80, and is refused as overlong.
  if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::size_t utf8PrefixLength(std::string_view bytes, std::size_t characters) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < characters && pos < bytes.size(); ++n) {
    pos += std::max<std::size_t>(utf8SequenceLength(bytes.substr(pos)), 1);
  }
  return pos;
}

std::u32string decodeUtf8(std::string_view bytes) {
  std::u32string out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t length = utf8SequenceLength(bytes.substr(pos));
    if (length == 0) {
      out += static_cast<char32_t>(static_cast<unsigned char>(bytes[pos]));
      ++pos;
      continue;
    }
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    // For length 1 the shifted mask would be 0x3F and drop bit 6, turning 0x41 into 0x01.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
      code = (code << 6) | (static_cast<unsigned char>(bytes[pos + i]) & 0x3F);
    }
    out += code;
    pos += length;
  }
  return out;
}

// A byte that decodeUtf8 took as itself does not come back as one byte: 0xE9 is written as C3 A9.
std::string encodeUtf8(std::u32string_view characters) {
  std::string out;
  for (char32_t c : characters) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

}  // namespace slconvert
