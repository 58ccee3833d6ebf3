// The line a console reads, held as its bytes came in and bounded to the
// characters a line may hold (Console::kLongestLine): a line typed key by
// key, with its editing, and a line read from a plain stream in constant
// memory however long it is; the answers and keys of a scripted run read
// from a plain stream; and a plain stream read as text by its byte order
// mark. None of them reads input itself but takes its bytes from the
// console, so every platform's console may use them.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "encoding/utf16.h"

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

// The input of a scripted run, an input that is no terminal or console (a
// file, a pipe): each line read is one answer, and each key read takes one
// line and stands for its first character (an empty line is Enter). The
// input is read through one fixed buffer and each line kept as a StreamLine,
// so that no line, however long, costs more memory than the characters a
// line may hold.
class PlainInput {
 public:
  // Reads the next input bytes into buffer, waiting until there are some;
  // returns how many it read, 0 once the input has ended.
  using Source = std::function<std::size_t(std::span<char> buffer)>;

  // Takes the input from source, which is not asked again once it gave 0.
  explicit PlainInput(Source source) : source_(std::move(source)) {}

  // The next line: the bytes up to a line feed or the end of the input,
  // without the line end, as StreamLine keeps them. Nothing when the input
  // ended before any byte of the line; the last line needs no line feed.
  std::optional<std::string> readLine();

  // The key the next line stands for: Enter for an empty line, otherwise its
  // first character (a byte that starts no UTF-8 sequence as its Latin-1
  // character). Nothing when the input has ended.
  std::optional<char32_t> readKey();

 private:
  bool fill();

  Source source_;
  // Input read but not yet taken: chunk_ from at_ to end_.
  std::array<char, 4096> chunk_{};
  std::size_t at_ = 0;
  std::size_t end_ = 0;
  bool ended_ = false;
};

// A plain stream read as text, whatever editor or shell wrote it: a UTF-8
// byte order mark at its start (as Notepad saves one) is dropped, and a
// stream that starts with the UTF-16LE mark (Notepad's "UTF-16 LE",
// PowerShell 5's ">") is decoded into UTF-8. A stream without a mark passes
// byte for byte, as do the bytes of a mark anywhere but at its start. It
// reads the stream's bytes from another source and is itself a source of a
// PlainInput.
class MarkedTextSource {
 public:
  explicit MarkedTextSource(PlainInput::Source bytes) : bytes_(std::move(bytes)) {}

  // As a PlainInput::Source: the next text into buffer, waiting until there
  // is some; 0 once the stream has ended, after which the stream is not
  // asked again.
  std::size_t operator()(std::span<char> buffer);

 private:
  enum class Form {
    kUnknown,  // the stream's first bytes may still be a mark
    kBytes,    // UTF-8 after its mark, or no mark: the bytes as they come
    kUtf16Le,  // after the UTF-16LE mark
  };
  // Takes bytes read from the stream into text_.
  void take(std::string_view bytes);

  PlainInput::Source bytes_;
  Form form_ = Form::kUnknown;
  // While the form is unknown: the bytes read so far, the start of a mark.
  std::string start_;
  Utf16LeDecoder utf16_;
  // Text not yet given out: text_ from at_ on.
  std::string text_;
  std::size_t at_ = 0;
  bool ended_ = false;
};

}  // namespace slconvert
