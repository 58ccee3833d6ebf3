// block_copy_bench: times ways of copying one file in blocks, to choose the
// block of the byte copy: pread/pwrite with blocks of several sizes, in a
// buffer that starts on a page boundary or 16 bytes past one (where a large
// heap allocation starts), and copy_file_range for comparison.
//
//   block_copy_bench SOURCE TARGET [ROUNDS]
//
// TARGET is replaced by each copy. The variants take turns for ROUNDS rounds
// (default 9); dirty pages are written out before each copy, and the time is
// that of the copy calls alone. Prints the median of each variant.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Variant {
  std::string name;
  std::size_t block;
  std::size_t misalignment;  // bytes past a page boundary; ignored by copy_file_range
  bool copyFileRange;
};

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

double copyOnce(const Variant& v, const char* source, const char* target) {
  const int in = ::open(source, O_RDONLY | O_CLOEXEC);
  if (in < 0) fail(source);
  ::unlink(target);
  const int out = ::open(target, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (out < 0) fail(target);
  ::sync();
  constexpr std::size_t kPage = 4096;
  std::unique_ptr<char, decltype(&std::free)> memory(
      static_cast<char*>(std::aligned_alloc(kPage, v.block + kPage)), &std::free);
  char* buffer = memory.get() + v.misalignment;
  const auto start = std::chrono::steady_clock::now();
  if (v.copyFileRange) {
    loff_t inOffset = 0;
    loff_t outOffset = 0;
    for (;;) {
      const ssize_t n = ::copy_file_range(in, &inOffset, out, &outOffset, v.block, 0);
      if (n < 0) fail("copy_file_range");
      if (n == 0) break;
    }
  } else {
    off_t offset = 0;
    for (;;) {
      const ssize_t n = ::pread(in, buffer, v.block, offset);
      if (n < 0) fail("pread");
      if (n == 0) break;
      if (::pwrite(out, buffer, static_cast<std::size_t>(n), offset) != n) fail("pwrite");
      offset += n;
    }
  }
  const auto end = std::chrono::steady_clock::now();
  ::close(in);
  ::close(out);
  return std::chrono::duration<double, std::milli>(end - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4) {
    std::fprintf(stderr, "usage: %s SOURCE TARGET [ROUNDS]\n", argv[0]);
    return 2;
  }
  const int rounds = argc == 4 ? std::atoi(argv[3]) : 9;
  const std::vector<Variant> variants = {
      {"pread/pwrite 64 KiB, aligned", 64 << 10, 0, false},
      {"pread/pwrite 64 KiB, +16", 64 << 10, 16, false},
      {"pread/pwrite 256 KiB, aligned", 256 << 10, 0, false},
      {"pread/pwrite 256 KiB, +16", 256 << 10, 16, false},
      {"pread/pwrite 1 MiB, aligned", 1 << 20, 0, false},
      {"pread/pwrite 1 MiB, +16", 1 << 20, 16, false},
      {"copy_file_range 1 MiB", 1 << 20, 0, true},
  };
  std::vector<std::vector<double>> times(variants.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < variants.size(); ++i) {
      // Alternate the order so that no variant always follows the same one.
      const std::size_t v = round % 2 == 0 ? i : variants.size() - 1 - i;
      times[v].push_back(copyOnce(variants[v], argv[1], argv[2]));
    }
  }
  ::unlink(argv[2]);
  std::printf("median of %d rounds, copy calls only:\n", rounds);
  for (std::size_t v = 0; v < variants.size(); ++v) {
    std::sort(times[v].begin(), times[v].end());
    std::printf("  %-32s %8.1f ms\n", variants[v].name.c_str(), times[v][times[v].size() / 2]);
  }
  return 0;
}
