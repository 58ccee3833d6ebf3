/*
 * Shows a run its own writes while the files on disk stay untouched. openView picks what backs a
 * file: an entry already made in memory, the real file opened for reading, or a new in-memory
 * entry. A read takes the real bytes, zeroes the rest of the buffer and lets WrittenBytes lay the
 * kept writes over it; a write is first compared with what is there, to set changed_, and then
 * recorded. Views of the same file share one WrittenBytes, so a later open finds earlier writes.
 * Each view also refers to the file system's changed_, so it must not outlive that file system.
 * Folders are wrapped to look only.
 */
#include "files/dry_run_file_system.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "base/run_error.h"

namespace slconvert {

// Splits the bytes at page borders and marks each one. Ten bytes at offset 4090 put 6 into page 0
// from position 4090 on and 4 into page 1 from its start, and end_ becomes at least 4100.
void WrittenBytes::write(std::uint64_t offset, ConstBytes bytes) {
  for (std::size_t done = 0; done < bytes.size();) {
    const std::uint64_t at = offset + done;
    // A page touched for the first time is created here with no marks, so its unwritten bytes
    // never hide those of the file.
    Page& page = pages_[at / kPageSize];
    const auto from = static_cast<std::size_t>(at % kPageSize);
    const std::size_t count = std::min(kPageSize - from, bytes.size() - done);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(done), count,
                page.bytes.begin() + static_cast<std::ptrdiff_t>(from));
    for (std::size_t i = from; i < from + count; ++i) page.written.set(i);
    done += count;
  }
  end_ = std::max(end_, offset + bytes.size());
}

// Widens a single span to take in the new bytes: copies at 0 to 100 and 100 to 150 leave 0 to 150.
// An unkeptEnd_ of 0 stands for no copy yet, which is why a length of zero must leave before it
// touches the span.
void WrittenBytes::writeUnkept(std::uint64_t offset, std::uint64_t length) {
  if (length == 0) return;
  // One span holds every copy: a byte copy writes from the start on.
  unkeptStart_ = unkeptEnd_ == 0 ? offset : std::min(unkeptStart_, offset);
  unkeptEnd_ = std::max(unkeptEnd_, offset + length);
  end_ = std::max(end_, offset + length);
}

// Shrinks or extends the view without touching the real file. For size 5000 the pages from number
// 2 on are erased, and page 1 loses its marks from position 904 on. A size on a page border, such
// as 8192, erases from page 2 on and finds no page left to trim.
void WrittenBytes::resize(std::uint64_t size) {
  // Pages wholly past the new end go; the marks of the last one past it too.
  pages_.erase(pages_.lower_bound((size + kPageSize - 1) / kPageSize), pages_.end());
  if (const auto last = pages_.find(size / kPageSize); last != pages_.end()) {
    // Clearing the marks is enough: layOver copies marked bytes only, so the stale values left in
    // the page cannot show again if the file grows later.
    for (std::size_t i = size % kPageSize; i < kPageSize; ++i) last->second.written.reset(i);
  }
  unkeptEnd_ = std::min(unkeptEnd_, size);
  // A span that the new end leaves empty goes back to 0 and 0, the state that writeUnkept takes
  // for no copy.
  if (unkeptStart_ >= unkeptEnd_) unkeptStart_ = unkeptEnd_ = 0;
  // The cut only ever moves down. A file shortened to 100 and then extended to 500 reads as zero
  // from 100 on, where its old bytes would otherwise come back.
  cut_ = std::min(cut_, size);
  end_ = size;
}

// The file's own bytes count only up to the cut, and a write or resize may reach further. With
// 10000 bytes of its own, a resize to 5000 and then a write ending at 6000, the length is 6000.
std::uint64_t WrittenBytes::sizeOver(std::uint64_t ownSize) const {
  return std::max(std::min(ownSize, cut_), end_);
}

// Works in a fixed order: the file's own bytes past the cut are zeroed first, then the marked
// bytes are laid over, so that writes made after a resize survive it. The caller must have zeroed
// the buffer after got, because gaps between writes are left as they are.
std::size_t WrittenBytes::layOver(std::uint64_t offset, Bytes buffer, std::size_t got) const {
  if (cut_ < offset + got) {
    // The file's own bytes from the cut on are gone.
    const std::size_t kept = cut_ > offset ? static_cast<std::size_t>(cut_ - offset) : 0;
    // With the cut at 100, a read of 200 bytes from offset 50 keeps the first 50 and zeroes the
    // other 150.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(kept),
              buffer.begin() + static_cast<std::ptrdiff_t>(got), std::uint8_t{0});
    got = kept;
  }
  // Leaving on an empty buffer also protects the subtraction for last below, which at offset 0
  // would wrap around.
  if (buffer.empty() || end_ <= offset) return got;
  if (offset < unkeptEnd_ && unkeptStart_ < offset + buffer.size()) {
    throw std::logic_error("a dry run keeps no bytes of a copy to read back");
  }
  // The last offset is inclusive, so a buffer that ends exactly on a page border does not visit
  // the page after it.
  const std::uint64_t last = offset + buffer.size() - 1;
  for (auto it = pages_.lower_bound(offset / kPageSize);
       it != pages_.end() && it->first <= last / kPageSize; ++it) {
    const std::uint64_t pageStart = it->first * kPageSize;
    const std::uint64_t from = std::max(offset, pageStart);
    const std::uint64_t to = std::min(last, pageStart + kPageSize - 1);
    for (std::uint64_t at = from; at <= to; ++at) {
      const auto inPage = static_cast<std::size_t>(at - pageStart);
      if (it->second.written.test(inPage)) {
        buffer[static_cast<std::size_t>(at - offset)] = it->second.bytes[inPage];
      }
    }
  }
  // Bytes between the file's own end and a write further on read as zero,
  // as in a file that a write extended.
  const std::uint64_t reached = std::min<std::uint64_t>(end_ - offset, buffer.size());
  return std::max(got, static_cast<std::size_t>(reached));
}

namespace {

// One open file of a dry run: the real file (none for a file made in
// memory) with the writes to it laid over its bytes.
class DryRunFile final : public OpenFile {
 public:
  DryRunFile(std::unique_ptr<OpenFile> real, FileIdentity identity,
             std::shared_ptr<WrittenBytes> written, std::string path, bool writable, bool& changed)
      : real_(std::move(real)),
        identity_(identity),
        written_(std::move(written)),
        path_(std::move(path)),
        writable_(writable),
        changed_(changed) {}

  std::size_t readAt(std::uint64_t offset, Bytes buffer) override {
    const std::size_t got = real_ ? real_->readAt(offset, buffer) : 0;
    // layOver relies on these zeros for the gap between the end of the real file and a write
    // further on.
    std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(got), buffer.end(), std::uint8_t{0});
    return written_->layOver(offset, buffer, got);
  }

  void writeAt(std::uint64_t offset, ConstBytes bytes) override {
    requireWriteAccess();
    // The comparison must come before the write is recorded, or the bytes would be compared with
    // themselves. A write that reaches past the present end counts as a change even if its bytes
    // are zero. Once changed_ is set, the reading is skipped.
    if (!changed_) {
      std::vector<std::uint8_t> there(bytes.size());
      changed_ = readAt(offset, there) < bytes.size() ||
                 !std::equal(bytes.begin(), bytes.end(), there.begin());
    }
    written_->write(offset, bytes);
  }

  void writeCopyAt(std::uint64_t offset, ConstBytes bytes) override {
    requireWriteAccess();
    if (!changed_) {
      // Held against the real file's own bytes: a copy is written once.
      std::vector<std::uint8_t> there(bytes.size());
      changed_ = !real_ || real_->readAt(offset, there) < bytes.size() ||
                 !std::equal(bytes.begin(), bytes.end(), there.begin());
    }
    written_->writeUnkept(offset, bytes.size());
  }

  bool writable() const override { return writable_; }

  // Nothing is stored anywhere that could fail.
  void flush() override {}

  FileIdentity identity() const override { return identity_; }

  std::uint64_t size() const override { return written_->sizeOver(real_ ? real_->size() : 0); }

  void setSize(std::uint64_t size) override {
    requireWriteAccess();
    // The parameter hides the method of the same name, hence this->size(). It is asked before
    // resize, which would make both lengths equal.
    if (!changed_ && size != this->size()) changed_ = true;
    written_->resize(size);
  }

 private:
  // Called before anything is compared or recorded, so a refused write leaves both the kept bytes
  // and changed_ as they were.
  void requireWriteAccess() const {
    if (!writable_) {
      throw RunError(errorcode::kFileFailure, path_, std::string(kReadOnlyReason));
    }
  }

  std::unique_ptr<OpenFile> real_;
  FileIdentity identity_;
  std::shared_ptr<WrittenBytes> written_;
  std::string path_;
  bool writable_;
  // The file system's: whether any write has changed what a file holds.
  bool& changed_;
};

// Being noreturn, it lets the overrides below that have a result end without a return statement.
[[noreturn]] void refuse(std::string_view what) {
  throw std::logic_error("a dry run changes nothing on disk: it does not " + std::string(what));
}

}  // namespace

std::unique_ptr<OpenFile> DryRunFileSystem::open(std::string_view directory, std::string_view name,
                                                 OpenMode mode) {
  return openView(directory, name, mode, true);
}

std::unique_ptr<OpenFile> DryRunFileSystem::openForReading(std::string_view directory,
                                                           std::string_view name) {
  return openView(directory, name, OpenMode::kExistingOnly, false);
}

std::unique_ptr<OpenFile> DryRunFileSystem::openView(std::string_view directory,
                                                     std::string_view name, OpenMode mode,
                                                     bool writable) {
  std::string path = std::string(directory) + std::string(name);
  // Files made in memory are looked for first, since the real file system does not know them and
  // would report them missing.
  if (const auto made = made_.find(path); made != made_.end()) {
    return std::make_unique<DryRunFile>(nullptr, made->second.identity, made->second.written,
                                        std::move(path), writable, changed_);
  }
  std::unique_ptr<OpenFile> real = real_.openForReading(directory, name);
  if (real) {
    const FileIdentity identity = real->identity();
    // Keyed by device and inode rather than by path, so that two names of one file share their
    // writes.
    std::shared_ptr<WrittenBytes>& written = writes_[{identity.device, identity.inode}];
    if (!written) written = std::make_shared<WrittenBytes>();
    return std::make_unique<DryRunFile>(std::move(real), identity, written, std::move(path),
                                        writable, changed_);
  }
  if (mode == OpenMode::kExistingOnly) return nullptr;
  // Made in memory in place of the empty file a run would create.
  const MadeFile made{{kInMemoryDevice, madePaths_.size() + 1}, std::make_shared<WrittenBytes>()};
  made_.emplace(path, made);
  madePaths_.push_back(path);
  changed_ = true;
  return std::make_unique<DryRunFile>(nullptr, made.identity, made.written, std::move(path),
                                      writable, changed_);
}

FileUse DryRunFileSystem::fileUse(std::string_view directory, std::string_view name) {
  if (made_.contains(std::string(directory) + std::string(name))) return FileUse::kFree;
  return real_.fileUse(directory, name);
}

FoundEntry DryRunFileSystem::lookUp(std::string_view directory, std::string_view name) {
  // A file made in memory has no bytes of its own, so its size comes from the writes alone,
  // counted over a length of 0.
  const auto made = made_.find(std::string(directory) + std::string(name));
  if (made == made_.end()) return real_.lookUp(directory, name);
  FoundEntry found;
  found.kind = EntryKind::kExists;
  found.name = std::string(name);
  found.identity = made->second.identity;
  found.size = made->second.written->sizeOver(0);
  return found;
}

namespace {

// A folder of the real file system that a dry run only looks into: what
// looks is the real folder's, every change is refused as the dry run's file
// system refuses it.
class LookingFolder final : public Folder {
 public:
  explicit LookingFolder(std::unique_ptr<Folder> real) : real_(std::move(real)) {}

  const std::string& prefix() const override { return real_->prefix(); }
  EntryStatus self() override { return real_->self(); }
  std::string resolvedPath() override { return real_->resolvedPath(); }
  std::vector<std::string> list() override { return real_->list(); }
  EntryStatus status(std::string_view name) override { return real_->status(name); }
  std::unique_ptr<Folder> openFolder(std::string_view name) override {
    std::unique_ptr<Folder> folder = real_->openFolder(name);
    if (!folder) return nullptr;
    // Subfolders are wrapped too, so that changes are refused at any depth; a null result is
    // passed on unwrapped.
    return std::make_unique<LookingFolder>(std::move(folder));
  }
  std::unique_ptr<Folder> makeFolder(std::string_view /*name*/, std::uint32_t /*mode*/) override {
    refuse("make a directory");
  }
  std::unique_ptr<FolderFile> openFile(std::string_view name, FileAccess access) override {
    if (access != FileAccess::kRead) refuse("open a file for writing in a folder");
    return real_->openFile(name, access);
  }
  std::unique_ptr<FolderFile> openLinked(std::string_view name, const FileIdentity& identity,
                                         FileAccess access) override {
    if (access != FileAccess::kRead) refuse("open a linked file for writing");
    return real_->openLinked(name, identity, access);
  }
  std::unique_ptr<FolderFile> createFile(std::string_view /*name*/,
                                         std::uint32_t /*mode*/) override {
    refuse("make a file in a folder");
  }
  bool removeFile(std::string_view /*name*/) override { refuse("remove a file"); }
  bool removeFolder(std::string_view /*name*/) override { refuse("remove a directory"); }
  void rename(std::string_view /*name*/, Folder& /*to*/, std::string_view /*toName*/) override {
    refuse("rename a file");
  }
  // Nothing changed, nothing to make durable.
  void sync() override {}
  FileUse fileUse(std::string_view name) override { return real_->fileUse(name); }
  void checkWritable(std::string_view name) override { real_->checkWritable(name); }
  void checkRemovable(std::string_view name) override { real_->checkRemovable(name); }
  bool recreatable(std::string_view name) override { return real_->recreatable(name); }

 private:
  std::unique_ptr<Folder> real_;
};

}  // namespace

std::unique_ptr<Folder> DryRunFileSystem::openFolder(std::string_view directory) {
  return std::make_unique<LookingFolder>(real_.openFolder(directory));
}

std::unique_ptr<OutputFile> DryRunFileSystem::openOutput(std::string_view /*directory*/,
                                                         std::string_view /*name*/,
                                                         const OutputCheck& /*check*/) {
  refuse("open an output file: its report is opened on the real file system");
}

}  // namespace slconvert
