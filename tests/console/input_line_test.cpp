// The lines a console reads, as typed and as piped: kept as their bytes
// came, bounded to the characters a line may hold; the answers and keys of a
// scripted run, as every platform's console reads them from a plain stream;
// a plain stream read as text by its byte order mark.
#include "console/input_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "console/console.h"

namespace slconvert {
namespace {

constexpr std::size_t kLongest = Console::kLongestLine;

TEST(TypedLine, RemovesWholeCharactersAsTyped) {
  // Each step adds a character (its bytes) or, for "\b", removes the last.
  struct Case {
    std::vector<std::string> keys;
    std::string line;
  };
  const Case cases[] = {
      {{"a", "b"}, "ab"},
      {{"a", "\xC3\xA9", "\b"}, "a"},         // a UTF-8 sequence goes whole
      {{"\xE9", "t", "\b", "\b", "x"}, "x"},  // a Latin-1 byte alone
      {{"\xC3", "\xA9", "\b"}, "\xC3"},       // two lone bytes stay two characters
      {{"\xF0\x9F\x98\x80", "\xE9", "\b"}, "\xF0\x9F\x98\x80"},
      {{"\b", "a", "\b", "\b"}, ""},  // nothing to remove is no fault
  };
  for (const Case& c : cases) {
    TypedLine line;
    std::string name;
    for (const std::string& key : c.keys) {
      name += key + " ";
      if (key == "\b") {
        line.eraseLast();
      } else {
        EXPECT_TRUE(line.add(key)) << name;
      }
    }
    EXPECT_EQ(line.bytes(), c.line) << name;
    EXPECT_EQ(line.empty(), c.line.empty()) << name;
  }
}

TEST(TypedLine, HoldsTheLongestLineInCharacters) {
  TypedLine line;
  for (std::size_t i = 0; i < kLongest; ++i) ASSERT_TRUE(line.add("\xE2\x82\xAC")) << i;
  EXPECT_FALSE(line.add("x"));
  EXPECT_EQ(line.bytes().size(), 3 * kLongest);
  // Room again for exactly one.
  EXPECT_TRUE(line.eraseLast());
  EXPECT_TRUE(line.add("x"));
  EXPECT_FALSE(line.add("y"));
  EXPECT_EQ(line.bytes().substr(line.bytes().size() - 4),
            "\xE2\x82\xAC"
            "x");
}

// The line a StreamLine makes of the pieces given.
std::string streamed(const std::vector<std::string>& pieces) {
  StreamLine line;
  for (const std::string& piece : pieces) line.append(piece);
  return line.line();
}

TEST(StreamLine, KeepsTheFirstCharactersOfAnyLine) {
  std::string euro255;
  for (std::size_t i = 0; i < kLongest; ++i) euro255 += "\xE2\x82\xAC";
  struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::string line;
  };
  const Case cases[] = {
      {"empty", {}, ""},
      {"short", {"c:\\game"}, "c:\\game"},
      {"CR LF", {"c:\\game\r"}, "c:\\game"},
      {"a CR inside", {"a\rb"}, "a\rb"},
      {"bytes as they came",
       {"caf\xE9", std::string("\0\x1b", 2)},
       std::string("caf\xE9\0\x1b", 6)},
      {"exactly the longest", {std::string(kLongest, 'x')}, std::string(kLongest, 'x')},
      {"longest, then CR", {std::string(kLongest, 'x') + "\r"}, std::string(kLongest, 'x')},
      {"one more", {std::string(kLongest + 1, 'x')}, std::string(kLongest, 'x')},
      {"in pieces",
       {std::string(100, 'a'), std::string(100, 'b'), std::string(100, 'c')},
       std::string(100, 'a') + std::string(100, 'b') + std::string(kLongest - 200, 'c')},
      {"four-byte characters", {std::string(euro255 + "\xF0\x9F\x98\x80" + "\r")}, euro255},
      {"characters over many pieces",
       {euro255.substr(0, 100), euro255.substr(100), "tail"},
       euro255},
      {"a megabyte", {std::string(1 << 20, 'z'), "\r"}, std::string(kLongest, 'z')},
  };
  for (const Case& c : cases) EXPECT_EQ(streamed(c.pieces), c.line) << c.name;
}

// A plain stream's bytes, given at most `piece` bytes per read (as a pipe
// gives what has arrived), then its end; counts the reads after the end.
class Stream {
 public:
  Stream(std::string bytes, std::size_t piece) : bytes_(std::move(bytes)), piece_(piece) {}
  PlainInput::Source source() {
    return [this](std::span<char> buffer) {
      if (at_ == bytes_.size()) ++readsAfterEnd_;
      const std::size_t n = std::min({piece_, buffer.size(), bytes_.size() - at_});
      std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer.begin());
      at_ += n;
      return n;
    };
  }
  int readsAfterEnd() const { return readsAfterEnd_; }

 private:
  std::string bytes_;
  std::size_t piece_;
  std::size_t at_ = 0;
  int readsAfterEnd_ = 0;
};

// However the stream's bytes arrive: one by one, a few at a time, all at once.
constexpr std::size_t kPieces[] = {1, 3, 1 << 20};

TEST(PlainInput, ReadsLinesUpToTheLineFeedAndTheEnd) {
  const std::vector<std::string> lines = {"c:\\game", "", "yes", "\r", " \xA7 ", "last"};
  for (const std::size_t piece : kPieces) {
    Stream stream("c:\\game\r\n\nyes\n\r\r\n \xA7 \nlast", piece);
    PlainInput input(stream.source());
    for (const std::string& line : lines) EXPECT_EQ(input.readLine(), line) << piece;
    EXPECT_EQ(input.readLine(), std::nullopt) << piece;
    EXPECT_EQ(input.readKey(), std::nullopt) << piece;
    // An ended input is not read again.
    EXPECT_EQ(stream.readsAfterEnd(), 1) << piece;
  }
}

TEST(PlainInput, ALineEndAloneIsAnEmptyLineNotTheEnd) {
  Stream stream("\n", 1);
  PlainInput input(stream.source());
  EXPECT_EQ(input.readLine(), "");
  EXPECT_EQ(input.readLine(), std::nullopt);
  Stream nothing("", 1);
  EXPECT_EQ(PlainInput(nothing.source()).readLine(), std::nullopt);
}

TEST(PlainInput, ALongLineIsCutAndTheNextLineFollows) {
  const std::string longLine(3 * 4096 + 17, 'x');
  for (const std::size_t piece : kPieces) {
    Stream stream(longLine + "\r\n" + "next\n", piece);
    PlainInput input(stream.source());
    EXPECT_EQ(input.readLine(), std::string(kLongest, 'x')) << piece;
    EXPECT_EQ(input.readLine(), "next") << piece;
    EXPECT_EQ(input.readLine(), std::nullopt) << piece;
  }
}

TEST(PlainInput, AKeyIsTheFirstCharacterOfItsLine) {
  struct Case {
    const char* line;
    char32_t key;
  };
  const Case cases[] = {
      {"", key::kEnter},           {"y", U'y'},       {"yes", U'y'}, {"Y\r", U'Y'},
      {"\xC2\xA7x", U'\xA7'},      {"\xA7", U'\xA7'},  // UTF-8, and a Latin-1 byte
      {"\xE2\x82\xAC", U'\x20AC'}, {" y", U' '},
  };
  for (const Case& c : cases) {
    Stream stream(std::string(c.line) + "\n", 2);
    PlainInput input(stream.source());
    EXPECT_EQ(input.readKey(), c.key) << c.line;
    EXPECT_EQ(input.readKey(), std::nullopt) << c.line;
  }
}

// The lines a PlainInput reads of a stream's bytes as text by its mark, up
// to the end; the stream is not read after its end.
std::vector<std::string> linesAsText(const std::string& bytes, std::size_t piece) {
  Stream stream(bytes, piece);
  PlainInput input(MarkedTextSource(stream.source()));
  std::vector<std::string> lines;
  while (const std::optional<std::string> line = input.readLine()) lines.push_back(*line);
  EXPECT_EQ(input.readLine(), std::nullopt);
  EXPECT_EQ(stream.readsAfterEnd(), 1);
  return lines;
}

TEST(MarkedTextSource, ReadsTheAnswersWhateverEditorWroteThem) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
  };
  // "OLD", "\u00C9T\u00C9" and U+1F600 in UTF-16LE, lines ended by CR LF.
  const std::string utf16 = std::string("O\0L\0D\0\r\0\n\0\xC9\0T\0\xC9\0\r\0\n\0", 20) +
                            std::string("\x3D\xD8\x00\xDE\r\0\n\0", 8);
  const std::vector<std::string> utf16Lines = {"OLD", "\xC3\x89T\xC3\x89", "\xF0\x9F\x98\x80"};
  const Case cases[] = {
      {"no mark", "OLD\r\nY\r\n", {"OLD", "Y"}},
      {"UTF-8 mark", "\xEF\xBB\xBFOLD\r\nY\r\n", {"OLD", "Y"}},
      {"UTF-16LE mark", "\xFF\xFE" + utf16, utf16Lines},
      {"UTF-16LE mark, an odd last byte",
       "\xFF\xFE" + utf16 + "Y",
       {"OLD", "\xC3\x89T\xC3\x89", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD"}},
      {"UTF-16LE mark, no line end", "\xFF\xFE" + std::string("Y\0", 2), {"Y"}},
      {"a mark alone", "\xEF\xBB\xBF", {}},
      {"a UTF-16LE mark alone", "\xFF\xFE", {}},
      {"nothing", "", {}},
      // Only the first mark goes, and only at the start.
      {"two marks", "\xEF\xBB\xBF\xEF\xBB\xBFOLD", {"\xEF\xBB\xBFOLD"}},
      {"a mark on the second line", "OLD\n\xEF\xBB\xBFNEW\n", {"OLD", "\xEF\xBB\xBFNEW"}},
      // Latin-1 letters that start as a mark does, and the UTF-16BE mark: bytes.
      {"the start of a mark", "\xEF\xBBx\n\xFF\n", {"\xEF\xBBx", "\xFF"}},
      {"the start of a mark at the end", "\xEF\xBB", {"\xEF\xBB"}},
      {"one byte of the UTF-16LE mark", "\xFFY\n", {"\xFFY"}},
      {"the UTF-16BE mark", std::string("\xFE\xFF\0Y", 4), {std::string("\xFE\xFF\0Y", 4)}},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : kPieces) {
      EXPECT_EQ(linesAsText(c.bytes, piece), c.lines) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(MarkedTextSource, AStartThatCannotBeAMarkIsNotHeldBack) {
  // An answer piped as the dialog asks for it, one at a time: the first line
  // is taken from the first read alone, without waiting for more.
  int reads = 0;
  PlainInput input(MarkedTextSource([&reads](std::span<char> buffer) {
    ++reads;
    buffer[0] = '\n';
    return std::size_t{1};
  }));
  EXPECT_EQ(input.readLine(), "");
  EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace slconvert
