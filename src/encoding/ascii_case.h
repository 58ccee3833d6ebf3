// ASCII case: the letters a to z and A to Z, and nothing else.
//
// The game's own file names are upper case, and the dialog shows answers
// upper-cased; both change only the 26 ASCII letters, so that every other
// byte (a UTF-8 sequence, a Latin-1 letter) stays exactly as it was typed.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace slconvert {

// a to z become A to Z; every other character stays as it is. Works on bytes
// (char) and on code points (char32_t) alike.
template <typename Character>
constexpr Character upperCasedLetter(Character c) {
  return c >= Character('a') && c <= Character('z') ? static_cast<Character>(c - 'a' + 'A') : c;
}

// The text with a to z upper-cased; every other byte stays as it is.
inline std::string upperCased(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), upperCasedLetter<char>);
  return result;
}

// Whether two texts are the same ignoring the case of a to z.
inline bool equalIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return upperCasedLetter(x) == upperCasedLetter(y); });
}

}  // namespace slconvert
