// The line a console reads, held as its bytes came in and bounded to the
// characters a line may hold (Console::kLongestLine): a line typed key by
// key, with its editing, and a line read from a plain stream in constant
// memory however long it is. Neither reads input itself, so any platform's
// console uses them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace slconvert {

// A line being typed: the bytes of each character as typed, so that the
// last one can be removed whole.
class TypedLine {
 public:
  TypedLine();

  // Adds one character, given as the bytes it was typed with (a UTF-8
  // sequence, or one byte). Returns false, adding nothing, when the line
  // already holds Console::kLongestLine characters.
  bool add(std::string_view character);
  // Removes the last character typed, all of its bytes. Returns false when
  // the line is empty.
  bool eraseLast();

  bool empty() const { return bytes_.empty(); }
  // The line's bytes as typed.
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
  std::vector<std::size_t> lengths_;  // of each character, in order
};

// A line read from a plain stream (a file, a pipe), given in pieces: only
// as many bytes are kept as Console::kLongestLine characters can take, the
// rest of the line is counted and dropped.
class StreamLine {
 public:
  // Takes the next bytes of the line, none of them its line end.
  void append(std::string_view bytes);
  // The line: its first Console::kLongestLine characters, without the
  // carriage return of a line that ended in CR LF.
  std::string line() const;

 private:
  std::string kept_;
  std::size_t length_ = 0;  // of the whole line, dropped bytes included
};

}  // namespace slconvert
