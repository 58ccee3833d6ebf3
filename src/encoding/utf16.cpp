/*
 * Converts between code points and UTF-16 units, and decodes UTF-16LE bytes to UTF-8 on top of
 * that. The decoder carries an odd byte or a trailing high surrogate from one piece to the next,
 * so finish must follow the last decode; it also clears that state for a new stream.
 */
#include "encoding/utf16.h"

#include "encoding/utf8.h"

namespace slconvert {

namespace {
constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kFirstPlaneAbove = 0x10000;
}  // namespace

bool isHighSurrogate(char16_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char16_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

std::u16string encodeUtf16(std::u32string_view characters) {
  std::u16string out;
  for (char32_t c : characters) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) c = kReplacement;
    if (c < kFirstPlaneAbove) {
      out += static_cast<char16_t>(c);
      continue;
    }
    // U+1F600 leaves 0xF600: its top ten bits, 0x3D, give 0xD83D and its low ten, 0x200, give
    // 0xDE00.
    const char32_t above = c - kFirstPlaneAbove;
    out += static_cast<char16_t>(0xD800 + (above >> 10));
    out += static_cast<char16_t>(0xDC00 + (above & 0x3FF));
  }
  return out;
}

std::u32string decodeUtf16(std::u16string_view units) {
  std::u32string out;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t unit = units[i];
    if (isHighSurrogate(unit) && i + 1 < units.size() && isLowSurrogate(units[i + 1])) {
      const char32_t high = static_cast<char32_t>(unit) - 0xD800;
      const char32_t low = static_cast<char32_t>(units[i + 1]) - 0xDC00;
      out += static_cast<char32_t>(kFirstPlaneAbove + (high << 10) + low);
      // Steps over the low half, which would otherwise be decoded again as a lone surrogate.
      ++i;
    } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      out += kReplacement;
    } else {
      out += unit;
    }
  }
  return out;
}

std::string Utf16LeDecoder::decode(std::string_view bytes) {
  std::u16string units;
  // Put back in front, the held half meets its low one; 0 can mean none, being no surrogate.
  if (highSurrogate_ != 0) units += highSurrogate_;
  highSurrogate_ = 0;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (!lowByte_) {
      lowByte_ = byte;
      continue;
    }
    units += static_cast<char16_t>(*lowByte_ | (byte << 8));
    lowByte_.reset();
  }
  // A pair's high half waits for the next piece, which may hold the low one.
  if (!units.empty() && isHighSurrogate(units.back())) {
    highSurrogate_ = units.back();
    units.pop_back();
  }
  return encodeUtf8(decodeUtf16(units));
}

std::string Utf16LeDecoder::finish() {
  std::u32string left;
  // Both can be pending: the bytes 3D D8 00 leave two U+FFFD.
  if (highSurrogate_ != 0) left += kReplacement;
  if (lowByte_) left += kReplacement;
  highSurrogate_ = 0;
  lowByte_.reset();
  return encodeUtf8(left);
}

}  // namespace slconvert
