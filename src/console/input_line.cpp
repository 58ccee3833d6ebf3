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

// The byte order marks a text starts with: U+FEFF in UTF-8 and in UTF-16LE.
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";

// Whether bytes, too short to be the mark, are how it starts.
bool startsMark(std::string_view bytes, std::string_view mark) {
  return bytes.size() < mark.size() && mark.starts_with(bytes);
}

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

std::size_t MarkedTextSource::operator()(std::span<char> buffer) {
  while (at_ == text_.size()) {
    if (ended_) return 0;
    text_.clear();
    at_ = 0;
    std::array<char, 4096> read{};
    const std::size_t got = bytes_(read);
    if (got > 0) {
      take(std::string_view(read.data(), got));
      continue;
    }
    // The end: the start of a mark that never came whole is its bytes, and
    // a unit that never came whole U+FFFD.
    ended_ = true;
    if (form_ == Form::kUnknown) text_ = start_;
    if (form_ == Form::kUtf16Le) text_ = utf16_.finish();
  }
  const std::size_t n = std::min(buffer.size(), text_.size() - at_);
  std::copy_n(text_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer.begin());
  at_ += n;
  return n;
}

void MarkedTextSource::take(std::string_view bytes) {
  switch (form_) {
    case Form::kBytes:
      text_ += bytes;
      return;
    case Form::kUtf16Le:
      text_ += utf16_.decode(bytes);
      return;
    case Form::kUnknown:
      break;
  }
  // The form is told once the first bytes are a whole mark or cannot become
  // one: a stream that starts with a byte of neither mark is not held back
  // waiting for more.
  start_ += bytes;
  const std::string_view start = start_;
  if (startsMark(start, kUtf8Mark) || startsMark(start, kUtf16LeMark)) return;
  if (start.starts_with(kUtf8Mark)) {
    form_ = Form::kBytes;
    text_ += start.substr(kUtf8Mark.size());
  } else if (start.starts_with(kUtf16LeMark)) {
    form_ = Form::kUtf16Le;
    text_ += utf16_.decode(start.substr(kUtf16LeMark.size()));
  } else {
    form_ = Form::kBytes;
    text_ += start;
  }
  start_.clear();
}

}  // namespace slconvert
