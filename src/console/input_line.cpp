#include "console/input_line.h"

#include <algorithm>

#include "console/console.h"
#include "encoding/utf8.h"

namespace slconvert {

namespace {

// The longest a UTF-8 sequence is: kLongestLine characters never take more
// bytes than kLongestLine times this.
constexpr std::size_t kLongestCharacter = 4;
constexpr std::size_t kLongestLineBytes = Console::kLongestLine * kLongestCharacter;

}  // namespace

TypedLine::TypedLine() {
  lengths_.reserve(Console::kLongestLine);
}

bool TypedLine::add(std::string_view character) {
  if (lengths_.size() >= Console::kLongestLine || character.empty()) return false;
  bytes_ += character;
  lengths_.push_back(character.size());
  return true;
}

bool TypedLine::eraseLast() {
  if (lengths_.empty()) return false;
  bytes_.resize(bytes_.size() - lengths_.back());
  lengths_.pop_back();
  return true;
}

void StreamLine::append(std::string_view bytes) {
  const std::size_t room = kLongestLineBytes - kept_.size();
  kept_.append(bytes.substr(0, std::min(room, bytes.size())));
  length_ += bytes.size();
}

std::string StreamLine::line() const {
  std::string_view line = kept_;
  // The carriage return is the line's last byte only when nothing was
  // dropped; behind the characters kept it is dropped anyway.
  if (length_ == kept_.size() && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(line.substr(0, utf8PrefixLength(line, Console::kLongestLine)));
}

bool PlainInput::fill() {
  if (ended_) return false;
  const std::size_t got = source_(chunk_);
  if (got == 0) {
    ended_ = true;
    return false;
  }
  at_ = 0;
  end_ = got;
  return true;
}

std::optional<std::string> PlainInput::readLine() {
  // The line's bytes are taken from the buffer a chunk at a time; what
  // follows its line feed stays there for the next line.
  StreamLine line;
  bool anything = false;
  while (at_ < end_ || fill()) {
    anything = true;
    const std::string_view rest(chunk_.data() + at_, end_ - at_);
    const std::size_t lineEnd = rest.find('\n');
    line.append(rest.substr(0, lineEnd));
    if (lineEnd != std::string_view::npos) {
      at_ += lineEnd + 1;
      return line.line();
    }
    at_ = end_;
  }
  if (!anything) return std::nullopt;
  return line.line();
}

std::optional<char32_t> PlainInput::readKey() {
  const std::optional<std::string> line = readLine();
  if (!line) return std::nullopt;
  if (line->empty()) return key::kEnter;
  return decodeUtf8(*line).front();
}

}  // namespace slconvert
