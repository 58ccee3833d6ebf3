// Fixed-length record files in the numbered slots 1 to 13 of a run.
//
// Record n of a file with record length L occupies bytes (n - 1) * L to
// n * L - 1. A read past the end of a file gives zero bytes; a write past it
// extends the file; no file is ever shortened. Every failure throws RunError;
// so does every operation but closing once a stop of the run is requested
// (base/stop_request.h).
//
// The records meet the disk in large blocks (files/buffered_file.h): a file
// of the 1.03 game is read in blocks, each once, and a file opened in two
// slots at once is opened and read once, for both; the records written to a
// file of the 2.05 game are collected and stored in offset order, at the
// latest when the slot is closed, and a read finds them there before they
// are stored. A write that fails on disk fails the call that stores it (a
// later write, or the close), with the file's name and the failure's code;
// the records before the failing bytes stay written.
//
// Each file belongs to one of the two games. The files of the 1.03 game are
// only read: they are opened for reading only, and one that is missing is
// not created but read as an empty file. The files of the 2.05 game are
// written, and created when missing. No file of the 2.05 game may be a file
// of the 1.03 game, nor two of its names one file: the file set compares
// their identities as they are opened or noted.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/buffered_file.h"
#include "files/file_system.h"

namespace slconvert {

// The game a file belongs to, and so the directory it is opened from: the
// 1.03 game's, which the run only reads, or the 2.05 game's, which it writes.
enum class GameDirectory { kSource, kTarget };

// Why a file the run would write is refused when it is a file of the game:
// "is a file of the 1.03 game" or "is a file of the 2.05 game".
constexpr std::string_view fileOfGameReason(GameDirectory game) {
  return game == GameDirectory::kSource ? "is a file of the 1.03 game"
                                        : "is a file of the 2.05 game";
}

// What a pass has written to one file, named by its directory prefix and
// file name as opened: the records written with FileSet::write and the bytes
// written in all (records and byte copies alike).
struct WrittenFile {
  std::string directory;
  std::string name;
  std::int64_t records = 0;
  std::uint64_t bytes = 0;
};

class FileSet {
 public:
  static constexpr int kSlotCount = 13;
  static constexpr int kMaxRecordLength = 32767;

  explicit FileSet(FileSystem& fileSystem) : fileSystem_(fileSystem) {}
  ~FileSet() { discardAll(); }
  FileSet(const FileSet&) = delete;
  FileSet& operator=(const FileSet&) = delete;

  // Opens directory + name in the slot with the record length, as a file of
  // the game. A file that another slot holds open as the same file of the
  // same game (directory and name as given) is shared with that slot,
  // without opening it again. A file of the 2.05 game is opened for reading and writing and
  // created empty when missing (FileSystem::open). A file of the 1.03 game
  // is opened for reading only (FileSystem::openForReading); when it is
  // missing the slot holds an empty file in its place, whose records read as
  // zero bytes, and nothing is created. A 1.03 file opened or noted before
  // since forgetGames, under the same directory and name, is opened again
  // without its identity (FileSystem::reopenForReading), and one found
  // missing then is not looked for again. Throws 55 when the slot already
  // holds a file, the open failures of the file system, and 75 when the file
  // is refused as noteIdentity says. A failing open leaves the slot free.
  void open(int slot, std::string_view directory, std::string_view name, int recordLength,
            GameDirectory game);

  // As open, but a missing file leaves the slot free and gives false.
  bool openExisting(int slot, std::string_view directory, std::string_view name, int recordLength,
                    GameDirectory game);

  // For a file that the run opens only later (a 1.03 file the byte copy
  // reads): opens directory + name for reading as open does, takes its
  // identity (or notes that a 1.03 file is missing; a missing 2.05 file is
  // passed over) and closes it again, so that its later opens need neither.
  // Throws as open does.
  void noteFile(std::string_view directory, std::string_view name, GameDirectory game);

  // Holds the file of that identity, a file of the game found at path
  // (directory and name as the run gives them) without being opened, apart
  // as open does: throws 75 "is a file of the 1.03 game" (naming the 2.05
  // path) when it is a file of the other game, and 75 "A and B are the same
  // file" when it is a 2.05 file known under another path, since two names
  // of one file would take the records of both. A file of the 1.03 game may
  // have two names: it is only read.
  void noteIdentity(const FileIdentity& identity, GameDirectory game, std::string path);

  // A file of a game opened or noted in this pass, with its path as given.
  struct KnownFile {
    FileIdentity identity;
    GameDirectory game;
    std::string path;
  };

  // The files of both games opened or noted since forgetGames, each once;
  // missing 1.03 files are none of them.
  const std::vector<KnownFile>& knownFiles() const { return known_; }

  // Forgets the files of both games opened or noted so far, and what was
  // written to them, for a new pass of the run (perhaps with other
  // directories).
  void forgetGames() {
    known_.clear();
    missing_.clear();
    written_.clear();
  }

  // The file system the files are opened on.
  FileSystem& fileSystem() { return fileSystem_; }

  // Every file written to since forgetGames, in the order of its first
  // write; a file opened under two spellings counts as two.
  const std::vector<WrittenFile>& writtenFiles() const { return written_; }

  // Takes the directory's lock (FileSystem::lockDirectory): while it lives no
  // other converter may take it.
  std::unique_ptr<DirectoryLock> lockDirectory(std::string_view directory);

  // Fills the buffer (exactly the record length) with record n; bytes the file
  // does not hold read as zero. Throws 63 for n below 1, 75 or 70 on failure.
  void read(int slot, std::int32_t record, Bytes buffer);

  // Writes the buffer (exactly the record length) as record n: collected,
  // and stored with the records around it. Throws 63 for n below 1, 75 at
  // once for a file opened without write access, and the failures of storing
  // what was collected when this write stores it: 61 when the disk is full,
  // 75 or 70 on other failures.
  void write(int slot, std::int32_t record, ConstBytes buffer);

  // Reads up to buffer.size() bytes at a byte offset and returns how many the
  // file holds there (for the byte copy, which moves whole blocks): straight
  // from the file, nothing kept; the bytes of the buffer after those are
  // left as they were.
  std::size_t readBytes(int slot, std::uint64_t offset, Bytes buffer);
  // Writes bytes at a byte offset, collected as records are.
  void writeBytes(int slot, std::uint64_t offset, ConstBytes bytes);
  // Writes bytes copied from another file straight to the file, after what
  // was collected for it (OpenFile::writeCopyAt: a dry run keeps none of
  // them).
  void copyBytes(int slot, std::uint64_t offset, ConstBytes bytes);

  // Closes the slot's file, first storing what was written to it through the
  // slot and making it durable (a failure to store it throws). Closing a
  // free slot does nothing.
  void close(int slot);

  // Closes every open slot; does nothing when none is open. What every slot
  // collected is stored first, then each file is made durable and closed.
  // Throws like close, after every slot has been freed (and every file
  // stored as far as it goes).
  void closeAll();

  // Stores what was written to every open file and forgets the blocks read,
  // the slots staying open: from then on the files on disk and what the
  // slots read agree, for a caller that looks at or changes the files beside
  // the file set. Throws what storing throws.
  void storeAll();

  // Frees every slot without reporting anything: for the error trap, which has
  // a failure to report already. What was written is stored as far as the
  // disk takes it, so that the records written before the failure stay
  // written.
  void discardAll() noexcept;

  bool isOpen(int slot) const;
  int recordLength(int slot) const;
  // The identity of the slot's file; all zero for the empty file that stands
  // for a missing 1.03 file.
  FileIdentity identity(int slot) const;

 private:
  // One open file of a game, held by every slot that opened it.
  struct HeldFile {
    BufferedFile file;
    GameDirectory game;
    std::string directory;
    std::string name;
  };
  struct Slot {
    std::shared_ptr<HeldFile> held;
    int recordLength = 0;
    bool written = false;
    std::string directory;
    std::string name;
    std::size_t tally = 0;  // the file's entry in written_, once it is written
  };
  Slot& openSlot(int slot);
  // The file another slot holds open as directory + name of the game.
  std::shared_ptr<HeldFile> heldElsewhere(std::string_view directory, std::string_view name,
                                          GameDirectory game) const;
  const Slot& openSlot(int slot) const;
  static std::size_t index(int slot);
  bool openInSlot(int slot, std::string_view directory, std::string_view name, int recordLength,
                  GameDirectory game, OpenMode mode);
  // Opens a file of the 1.03 game for reading: again without its identity
  // where it is known, nothing where it is known missing or is missing
  // (then noted so).
  std::unique_ptr<OpenFile> openSourceFile(std::string_view directory, std::string_view name,
                                           const std::string& path);
  bool isKnown(const std::string& path, GameDirectory game) const;
  // Writes the bytes with the slot's file's write (collected, or copied
  // straight) and counts them.
  void storeBytes(int slot, std::uint64_t offset, ConstBytes bytes,
                  void (BufferedFile::*store)(std::uint64_t, ConstBytes));
  // The entry of the slot's file in written_, added at its first write.
  WrittenFile& tallyOf(Slot& slot);

  FileSystem& fileSystem_;
  std::array<Slot, kSlotCount> slots_;
  std::vector<KnownFile> known_;
  // The 1.03 files found missing in this pass, by their paths as given.
  std::vector<std::string> missing_;
  std::vector<WrittenFile> written_;
};

}  // namespace slconvert
