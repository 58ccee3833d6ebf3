/*
 * Writes to a uniquely named temporary file and reads it back from the start. Its name joins a
 * random number and the object's address, so streams alive together in one process differ.
 */
#include "support/captured_stream.h"

#include <cstdint>
#include <random>
#include <stdexcept>
#include <system_error>

namespace slconvert::testing {

std::string restOf(std::FILE* file) {
  std::string all;
  char chunk[4096];
  for (std::size_t got = 0; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
    all.append(chunk, got);
  }
  return all;
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos;
       start = end + 1, end = text.find('\n', start)) {
    lines.push_back(text.substr(start, end - start));
  }
  // After a final line feed nothing is left: "a\n" is one line, "a\nb" is two.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

CapturedStream::CapturedStream()
    : path_(std::filesystem::temp_directory_path() /
            ("slconvert-captured-" + std::to_string(std::random_device{}()) + "-" +
             std::to_string(reinterpret_cast<std::uintptr_t>(this)))),
      file_(std::fopen(path_.string().c_str(), "w+b")) {
  if (file_ == nullptr) throw std::runtime_error("cannot make " + path_.string());
}

CapturedStream::~CapturedStream() {
  std::fclose(file_);
  std::error_code ignored;
  std::filesystem::remove(path_, ignored);
}

std::string CapturedStream::text() const {
  // C requires a flush or a move between writing and reading. Reading to the end also leaves later
  // writes appending.
  std::fflush(file_);
  std::rewind(file_);
  return restOf(file_);
}

}  // namespace slconvert::testing
