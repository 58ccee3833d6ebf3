#include "files/buffered_file.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "base/run_error.h"

namespace slconvert {

namespace {

std::ptrdiff_t at(std::uint64_t offset) {
  return static_cast<std::ptrdiff_t>(offset);
}

}  // namespace

const BufferedFile::Block& BufferedFile::block(std::uint64_t index) {
  if (const auto kept = blocks_.find(index); kept != blocks_.end()) return kept->second;
  if (blocks_.size() >= kKeptBlocks) {
    // The block furthest from this one goes: the phases read on upwards.
    const auto distance = [index](std::uint64_t other) {
      return other > index ? other - index : index - other;
    };
    const auto lowest = blocks_.begin();
    const auto highest = std::prev(blocks_.end());
    blocks_.erase(distance(lowest->first) > distance(highest->first) ? lowest : highest);
  }
  Block read{std::make_unique_for_overwrite<std::uint8_t[]>(kReadBlockSize), 0};
  const std::uint64_t start = index * kReadBlockSize;
  read.size = file_->readAt(start, Bytes(read.bytes.get(), kReadBlockSize));
  if (read.size < kReadBlockSize) end_ = start + read.size;
  return blocks_.emplace(index, std::move(read)).first->second;
}

std::size_t BufferedFile::read(std::uint64_t offset, Bytes buffer) {
  if (buffering_ == Buffering::kCollectWrites) return readThrough(offset, buffer);
  std::size_t done = 0;
  while (done < buffer.size()) {
    const std::uint64_t position = offset + done;
    if (end_ && position >= *end_) break;
    const Block& kept = block(position / kReadBlockSize);
    const auto inBlock = static_cast<std::size_t>(position % kReadBlockSize);
    if (inBlock >= kept.size) break;
    const std::size_t count = std::min(buffer.size() - done, kept.size - inBlock);
    std::copy_n(kept.bytes.get() + inBlock, count, buffer.begin() + at(done));
    done += count;
  }
  return done;
}

std::size_t BufferedFile::readThrough(std::uint64_t offset, Bytes buffer) {
  const std::size_t got = file_->readAt(offset, buffer);
  if (collected_.empty()) return got;
  std::fill(buffer.begin() + at(got), buffer.end(), std::uint8_t{0});
  return layOver(offset, buffer, got);
}

std::size_t BufferedFile::layOver(std::uint64_t offset, Bytes buffer, std::size_t got) const {
  const std::uint64_t end = offset + buffer.size();
  // The first run that may reach into the buffer: the last one starting at
  // or before offset, else the first one after it.
  auto run = collected_.upper_bound(offset);
  if (run != collected_.begin()) --run;
  for (; run != collected_.end() && run->first < end; ++run) {
    const std::uint64_t runEnd = run->first + run->second.size();
    if (runEnd <= offset) continue;
    const std::uint64_t from = std::max(offset, run->first);
    const std::uint64_t to = std::min(end, runEnd);
    std::copy(run->second.begin() + at(from - run->first),
              run->second.begin() + at(to - run->first), buffer.begin() + at(from - offset));
    got = std::max(got, static_cast<std::size_t>(to - offset));
  }
  return got;
}

void BufferedFile::write(std::uint64_t offset, ConstBytes bytes) {
  if (!file_->writable()) {
    // Written straight away, the write fails as the file says why.
    file_->writeAt(offset, bytes);
    return;
  }
  if (bytes.empty()) return;
  const std::uint64_t end = offset + bytes.size();
  // The runs the bytes touch (overlap or adjoin) become one with them.
  auto first = collected_.upper_bound(offset);
  if (first != collected_.begin() &&
      std::prev(first)->first + std::prev(first)->second.size() >= offset) {
    --first;
  }
  auto last = first;
  while (last != collected_.end() && last->first <= end) ++last;
  if (first == last) {
    collected_.emplace_hint(last, offset, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    collectedBytes_ += bytes.size();
  } else if (std::next(first) == last && first->first <= offset) {
    // Into one run that starts before them (a record after the one before,
    // or over one written before): extended in place where needed. A run
    // that grows is given room for the limit at once, so that it is not
    // copied again and again as records are added.
    std::vector<std::uint8_t>& run = first->second;
    const auto inRun = static_cast<std::size_t>(offset - first->first);
    const std::size_t overlap = std::min(bytes.size(), run.size() - inRun);
    std::copy_n(bytes.begin(), overlap, run.begin() + at(inRun));
    if (overlap < bytes.size()) {
      const std::size_t grown = inRun + bytes.size();
      if (grown > run.capacity()) run.reserve(std::max(grown, kCollectLimit));
      run.insert(run.end(), bytes.begin() + at(overlap), bytes.end());
      collectedBytes_ += bytes.size() - overlap;
    }
  } else {
    const std::uint64_t start = std::min(offset, first->first);
    const std::uint64_t stop =
        std::max(end, std::prev(last)->first + std::prev(last)->second.size());
    std::vector<std::uint8_t> merged(static_cast<std::size_t>(stop - start));
    for (auto run = first; run != last; ++run) {
      std::copy(run->second.begin(), run->second.end(), merged.begin() + at(run->first - start));
      collectedBytes_ -= run->second.size();
    }
    std::copy(bytes.begin(), bytes.end(), merged.begin() + at(offset - start));
    collectedBytes_ += merged.size();
    collected_.erase(first, last);
    collected_.emplace(start, std::move(merged));
  }
  if (collectedBytes_ >= kCollectLimit) store();
}

void BufferedFile::copy(std::uint64_t offset, ConstBytes bytes) {
  store();
  file_->writeCopyAt(offset, bytes);
}

void BufferedFile::store() {
  // Taken out first: after a failure nothing of it is written again.
  std::map<std::uint64_t, std::vector<std::uint8_t>> runs;
  runs.swap(collected_);
  collectedBytes_ = 0;
  for (const auto& [offset, bytes] : runs) file_->writeAt(offset, bytes);
}

void BufferedFile::flush() {
  store();
  file_->flush();
}

void BufferedFile::storeQuietly() noexcept {
  try {
    store();
  } catch (...) {
    // The run has a failure to report already; what the disk took stays.
  }
}

}  // namespace slconvert
