// listing_bench: times the two ways of listing a directory that the
// case-insensitive lookup can use: getdents64 into a buffer whose records are
// taken apart by hand, and readdir over fdopendir. Each listing opens the
// directory, reads every entry, compares each name with one spelled in
// another case (as the lookup does) and closes the directory again.
//
//   listing_bench DIRECTORY [ROUNDS]
//
// Makes directories of 9, 100 and 1000 entries under DIRECTORY (a game
// directory holds 9 files), lists each 2000 times per round for ROUNDS rounds
// (default 9), the two ways taking turns, and prints the median time of one
// listing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "encoding/ascii_case.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

constexpr std::string_view kWanted = "sldata.dat";  // the entry is "SLDATA.DAT"

std::size_t byGetdents(const char* directory) {
  const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(directory);
  static std::vector<char> buffer(32768);
  std::size_t matches = 0;
  for (;;) {
    const ssize_t got = ::getdents64(fd, buffer.data(), buffer.size());
    if (got < 0) fail("getdents64");
    if (got == 0) break;
    for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
      unsigned short length = 0;
      std::memcpy(&length, buffer.data() + at + offsetof(dirent64, d_reclen), sizeof length);
      const std::string_view name(buffer.data() + at + offsetof(dirent64, d_name));
      if (slconvert::equalIgnoringCase(name, kWanted)) ++matches;
      at += length;
    }
  }
  ::close(fd);
  return matches;
}

std::size_t byReaddir(const char* directory) {
  const int fd = ::open(directory, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) fail(directory);
  DIR* stream = ::fdopendir(fd);
  if (stream == nullptr) fail("fdopendir");
  std::size_t matches = 0;
  while (const dirent* entry = ::readdir(stream)) {
    if (slconvert::equalIgnoringCase(entry->d_name, kWanted)) ++matches;
  }
  ::closedir(stream);
  return matches;
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("usage: listing_bench DIRECTORY [ROUNDS]\n", stderr);
    return 2;
  }
  const std::string base = argv[1];
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 9;
  constexpr int kListings = 2000;
  for (const int entries : {9, 100, 1000}) {
    const std::string directory = base + "/entries-" + std::to_string(entries);
    if (::mkdir(directory.c_str(), 0755) != 0 && errno != EEXIST) fail(directory.c_str());
    for (int i = 0; i < entries; ++i) {
      const std::string name = i == 0 ? "SLDATA.DAT" : "FILE" + std::to_string(i) + ".DAT";
      const int fd = ::open((directory + "/" + name).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
      if (fd < 0) fail(name.c_str());
      ::close(fd);
    }
    std::vector<double> getdents;
    std::vector<double> readdir;
    for (int round = 0; round < rounds; ++round) {
      for (const bool byHand : {round % 2 == 0, round % 2 != 0}) {
        std::size_t found = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kListings; ++i) {
          found += byHand ? byGetdents(directory.c_str()) : byReaddir(directory.c_str());
        }
        const std::chrono::duration<double, std::micro> took =
            std::chrono::steady_clock::now() - start;
        if (found != kListings) fail("the lookup's entry was not found");
        (byHand ? getdents : readdir).push_back(took.count() / kListings);
      }
    }
    std::printf("%4d entries: getdents64 by hand %.2f us, fdopendir/readdir %.2f us per listing\n",
                entries, median(getdents), median(readdir));
  }
  return 0;
}
