// How the file set meets the disk for one open file of a game.
//
// A run reads and writes its records one at a time, hundreds of them per
// file, while each file of a game is at most a few hundred kilobytes. So a
// file of the 1.03 game is read in large blocks, each once, and its records
// are served from the blocks kept; the records written to a file of the 2.05
// game are collected and stored in offset order, one write for each run of
// adjacent bytes, once enough of them are collected and at the latest when
// the file is stored (FileSet::close). The byte copy streams past both, in
// blocks of its own, so that a copy of any size takes no more memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "files/file_system.h"

namespace slconvert {

// Bytes of a file of the 1.03 game read with one call: the largest file of
// the largest game ("SLDATA.DAT", 214,452 bytes) is read whole.
inline constexpr std::size_t kReadBlockSize = std::size_t{256} * 1024;

// How many blocks of one file are kept at most: a record may reach from one
// block into the next, and the phases read each file in ascending order.
inline constexpr std::size_t kKeptBlocks = 2;

// Bytes collected for a file of the 2.05 game before they are stored: every
// record file of the largest game (at most 216,752 bytes) is stored at its
// close, with one write.
inline constexpr std::size_t kCollectLimit = std::size_t{256} * 1024;

// Whether a file is read in blocks that are kept (a file of the 1.03 game,
// which the run never writes) or collects what is written to it (a file of
// the 2.05 game, read only where the run reads a record before writing it).
enum class Buffering { kReadBlocks, kCollectWrites };

class BufferedFile {
 public:
  BufferedFile(std::unique_ptr<OpenFile> file, Buffering buffering)
      : file_(std::move(file)), buffering_(buffering) {}

  // Fills the buffer with the bytes from offset on and returns how many the
  // file holds there, as OpenFile::readAt does; the bytes after those are
  // left as they were. A file read in blocks reads each block once; a file
  // that collects writes is read where asked, with the writes collected laid
  // over its bytes (the file holds as many bytes as they reach, zero bytes
  // between its end and theirs).
  std::size_t read(std::uint64_t offset, Bytes buffer);

  // Reads straight from the file, keeping nothing (the byte copy's reads),
  // with the writes collected laid over as read does.
  std::size_t readThrough(std::uint64_t offset, Bytes buffer);

  // Collects the bytes as written at offset, over anything collected there
  // before, and stores everything collected once kCollectLimit bytes are.
  // Throws 75 without write access, at once; otherwise what storing throws.
  void write(std::uint64_t offset, ConstBytes bytes);

  // Stores what was collected, then writes the bytes of a copy straight to
  // the file (OpenFile::writeCopyAt).
  void copy(std::uint64_t offset, ConstBytes bytes);

  // Writes out what was collected, in offset order, one write for each run
  // of adjacent bytes; nothing between the runs is written, so the file
  // keeps its bytes there (zero bytes past its end). A failing write throws
  // its failure (61, 70, 75): what the file stored before it stays, and
  // nothing collected from the failing run on is written.
  void store();

  // Stores what was collected, then makes the file durable (OpenFile::flush).
  void flush();

  // Stores what was collected without reporting a failure: for a file given
  // up after a failure of the run, whose records written before it stay
  // written as far as the disk takes them.
  void storeQuietly() noexcept;

  // Forgets the blocks read, so that the next read finds the file as it is
  // on disk then.
  void forgetBlocks() {
    blocks_.clear();
    end_.reset();
  }

  const OpenFile& file() const { return *file_; }

 private:
  // The bytes the file holds in one block, read once: fewer than a block
  // where the file ends. Not cleared before the read, so that only the pages
  // the file's bytes fill are touched.
  struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
  };
  const Block& block(std::uint64_t index);
  // Lays the collected writes over the buffer, which holds the file's bytes
  // from offset on up to got (zero bytes after), and returns how many bytes
  // the file holds there with them.
  std::size_t layOver(std::uint64_t offset, Bytes buffer, std::size_t got) const;

  std::unique_ptr<OpenFile> file_;
  Buffering buffering_;
  // kReadBlocks: the blocks read, by their number; where the file ends,
  // once a block shorter than a whole one showed it.
  std::map<std::uint64_t, Block> blocks_;
  std::optional<std::uint64_t> end_;
  // kCollectWrites: the runs of adjacent bytes collected, by their offset;
  // no two of them touch.
  std::map<std::uint64_t, std::vector<std::uint8_t>> collected_;
  std::size_t collectedBytes_ = 0;
};

}  // namespace slconvert
