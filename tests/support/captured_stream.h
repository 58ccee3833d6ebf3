// Standard streams for tests: a stream in a temporary file of its own, read
// back whole, for what a run writes to standard output or standard error,
// and the lines of what was written.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace slconvert::testing {

// What is left to read of a file, from where it stands to its end.
std::string restOf(std::FILE* file);

// The lines of a text, each without its line feed; a last line without one
// is a line too.
std::vector<std::string> linesOf(const std::string& text);

// A stream in a temporary file of its own, read back whole. The file is
// named here rather than by std::tmpfile: under Wine that makes its files in
// the root of the drive, named after the process number, which processes
// under two Wine servers (the file-fault tests run under one of their own)
// may share.
class CapturedStream {
 public:
  // Throws std::runtime_error when the file cannot be made.
  CapturedStream();
  ~CapturedStream();
  CapturedStream(const CapturedStream&) = delete;
  CapturedStream& operator=(const CapturedStream&) = delete;

  std::FILE* get() const { return file_; }
  // Everything written so far.
  std::string text() const;

 private:
  std::filesystem::path path_;
  std::FILE* file_;
};

}  // namespace slconvert::testing
