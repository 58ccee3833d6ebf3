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

}  // namespace slconvert
