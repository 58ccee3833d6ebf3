/*
 * Asks until a typed line parses: the parser takes the answer out first, then refuses the line if
 * anything but spaces and tabs is left behind it.
 */
#include "console/answer.h"

#include <cstddef>
#include <string_view>

namespace slconvert {

namespace {

bool isLeadingBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n';
}
bool isTrailingBlank(char c) {
  return c == ' ' || c == '\t';
}

// Takes the answer from a typed line; false when the line must be refused.
bool parseAnswer(std::string_view line, std::string& answer) {
  std::size_t pos = 0;
  while (pos < line.size() && isLeadingBlank(line[pos])) ++pos;
  std::size_t rest;
  if (pos < line.size() && line[pos] == '"') {
    const std::size_t close = line.find('"', pos + 1);
    // Without a closing quote the rest of the line is the answer, commas and trailing spaces
    // included, and nothing is left to check.
    if (close == std::string_view::npos) {
      answer = std::string(line.substr(pos + 1));
      return true;
    }
    answer = std::string(line.substr(pos + 1, close - pos - 1));
    rest = close + 1;
  } else {
    const std::size_t comma = line.find(',', pos);
    std::size_t end = comma == std::string_view::npos ? line.size() : comma;
    // Stays on the comma itself, so an unquoted comma always refuses the line: "ab ," gives end 2
    // and rest 3, where the comma is no blank.
    rest = end;
    while (end > pos && line[end - 1] == ' ') --end;
    answer = std::string(line.substr(pos, end - pos));
  }
  for (std::size_t i = rest; i < line.size(); ++i) {
    if (!isTrailingBlank(line[i])) return false;
  }
  return true;
}

}  // namespace

std::string readAnswer(Console& console) {
  for (;;) {
    console.print("? ");
    const std::string line = console.readLine();
    std::string answer;
    if (parseAnswer(line, answer)) return answer;
    console.printLine("Redo from start");
  }
}

}  // namespace slconvert
