// Reading a scripted run's input: answers and keys from an input that is no
// terminal or console (a file or a pipe). Each answer is one line, and each
// key read takes one line and stands for its first character (an empty line
// is Enter). It only takes bytes from its console, so it serves any
// platform's console.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace slconvert {

// The next byte of the input, waiting for it; nothing once the input has
// ended.
using NextInputByte = std::function<std::optional<unsigned char>()>;

// Reads one line: the bytes up to a line feed or the end of the input,
// without the line feed and a carriage return before it. Throws RunError 62
// when the input ended before any byte of the line.
std::string readPlainLine(const NextInputByte& next);

// The key that a line read for a key press stands for: Enter for an empty
// line, otherwise its first character (a byte that starts no UTF-8 sequence
// as its Latin-1 character).
char32_t keyOfPlainLine(std::string_view line);

}  // namespace slconvert
