// How the file set meets the disk: the record rules as the phases see them,
// over the blocks read and the writes collected, and a failing write of the
// collected records at every write in turn.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/run_error.h"
#include "files/buffered_file.h"
#include "files/file_set.h"
#include "support/memory_file_system.h"
#include "support/record_bytes.h"
#include "support/run_error_code.h"

namespace slconvert {
namespace {

using testing::Block;
using testing::bytesAt;
using testing::codeOf;
using testing::MemoryFileSystem;
using testing::patterned;
using Operation = MemoryFileSystem::Operation;
using StoredWrite = MemoryFileSystem::StoredWrite;

constexpr auto kSource = GameDirectory::kSource;
constexpr auto kTarget = GameDirectory::kTarget;

// The 1.03 game in "OLD/", the 2.05 game in "NEW/", and how often each file
// was opened, read and flushed.
struct Disk {
  // The rule returns 0, which lets the operation go ahead, so here it serves only to count. It
  // holds a pointer to this object, so a Disk must stay where it was built and not be copied or
  // moved.
  Disk() {
    fs.addDirectory("OLD/");
    fs.addDirectory("NEW/");
    fs.setFaultRule([this](Operation op, const std::string& path) {
      ++calls[{op, path}];
      return 0;
    });
  }
  // Looks the key up with find because operator[] would insert an entry and so can't be used in a
  // const method. An operation that was never asked for counts as 0.
  int count(Operation op, const std::string& path) const {
    const auto found = calls.find({op, path});
    return found == calls.end() ? 0 : found->second;
  }

  // Has to stay declared before files, which is built over it: members are constructed in the
  // order they are declared.
  MemoryFileSystem fs;
  FileSet files{fs};
  std::map<std::pair<Operation, std::string>, int> calls;
};

// Record n (counted from 1) of bytes in records of length, cut where the
// bytes end.
Block recordOf(const Block& bytes, std::size_t length, std::size_t n) {
  // n must be at least 1, since n - 1 is unsigned and would wrap for 0. Clipping start to the size
  // keeps the subtraction in the next line from wrapping too; a record wholly past the end comes
  // out as an empty block. With 396 bytes and length 132, record 3 starts at 264 and takes the
  // last 132.
  const std::size_t start = std::min(bytes.size(), (n - 1) * length);
  return bytesAt(bytes, start, std::min(length, bytes.size() - start));
}

// One rule and the steps that show it. The name is the trace text a failed expectation prints.
struct SemanticsCase {
  const char* name;
  std::function<void(Disk&)> run;
};

// Each case gets a Disk of its own, so slot numbers and file names can be used again from case to
// case.
const SemanticsCase kSemantics[] = {
    {"a read past the end gives zero bytes, from one read of the file",
     [](Disk& d) {
       const Block content = patterned(200, 1);
       d.fs.putFile("OLD/SLDATA.DAT", content);
       d.files.open(1, "OLD/", "SLDATA.DAT", 126, kSource);
       // The 0xEE filling makes a byte that the read leaves untouched stand out from a zero byte
       // it should have written.
       Block record(126, 0xEE);
       d.files.read(1, 1, record);
       EXPECT_EQ(record, bytesAt(content, 0, 126));
       d.files.read(1, 2, record);
       // Record 2 starts at byte 126 of 200, so the file supplies 74 bytes and the other 52 must
       // be zero.
       Block second = bytesAt(content, 126, 74);
       second.resize(126, 0);
       EXPECT_EQ(record, second);
       // The largest record number starts near byte 270 billion (2147483646 * 126), so an offset
       // worked out in 32 bits would overflow here.
       for (const std::int32_t past : {3, 1000, std::numeric_limits<std::int32_t>::max()}) {
         record.assign(126, 0xEE);
         d.files.read(1, past, record);
         EXPECT_EQ(record, Block(126, 0)) << "record " << past;
       }
       d.files.read(1, 1, record);
       EXPECT_EQ(record, bytesAt(content, 0, 126));
       // Six reads of records, four of them past the end of the file or partly so, and one
       // operation on the disk: the rest is answered from the bytes already held.
       EXPECT_EQ(d.count(Operation::kRead, "OLD/SLDATA.DAT"), 1);
     }},
    {"a write past the end extends the file with zero bytes when it is closed; nothing is "
     "shortened and the records not written keep their bytes",
     [](Disk& d) {
       // Five records of 4 bytes, 20 in all. Record 2 covers bytes 4 to 7 and record 7 covers 24
       // to 27, which leaves 20 to 23 as a gap that neither the file nor a write fills.
       const Block old = patterned(5 * 4, 2);
       d.fs.putFile("NEW/SLSECT.DAT", old);
       d.files.open(10, "NEW/", "SLSECT.DAT", 4, kTarget);
       d.files.write(10, 2, Block(4, 0x22));
       d.files.write(10, 7, Block(4, 0x77));
       EXPECT_EQ(d.fs.file("NEW/SLSECT.DAT"), old) << "stored before the close";
       d.files.close(10);
       Block expected = old;
       std::fill(expected.begin() + 4, expected.begin() + 8, 0x22);
       // Grows the 20 old bytes to 24 with the zero gap; record 7 then brings the file to 28.
       expected.resize(24, 0);
       expected.insert(expected.end(), 4, 0x77);
       EXPECT_EQ(d.fs.file("NEW/SLSECT.DAT"), expected);
     }},
    {"a file open in two slots is opened and read once, its writes seen through both",
     [](Disk& d) {
       const Block travels = patterned(3 * 132, 3);
       d.fs.putFile("OLD/TRAVELS.DAT", travels);
       d.files.open(5, "OLD/", "TRAVELS.DAT", 132, kSource);
       Block record(132);
       // Slot 5 stays open throughout, so opening and closing slot 13 each time must neither touch
       // the disk nor disturb what slot 5 reads afterwards.
       for (const std::int32_t n : {2, 3}) {
         d.files.open(13, "OLD/", "TRAVELS.DAT", 132, kSource);
         d.files.read(13, n, record);
         EXPECT_EQ(record, recordOf(travels, 132, n)) << "record " << n;
         d.files.close(13);
       }
       d.files.read(5, 1, record);
       EXPECT_EQ(record, recordOf(travels, 132, 1));
       EXPECT_EQ(d.count(Operation::kOpen, "OLD/TRAVELS.DAT"), 1);
       EXPECT_EQ(d.count(Operation::kRead, "OLD/TRAVELS.DAT"), 1);
       EXPECT_EQ(d.files.identity(5), d.fs.lookUp("OLD/", "TRAVELS.DAT").identity);

       d.files.open(8, "NEW/", "SLUSER.DAT", 8, kTarget);
       d.files.open(13, "NEW/", "SLUSER.DAT", 8, kTarget);
       d.files.write(13, 2, Block(8, 0x13));
       Block user(8);
       d.files.read(8, 2, user);
       EXPECT_EQ(user, Block(8, 0x13));
       // Slot 8 still has the file open, yet closing the slot that wrote is enough to store it:
       // the zero record 1 and record 2 make 16 bytes. Closing slot 8 later has nothing to add,
       // hence the single flush below.
       d.files.close(13);
       EXPECT_EQ(d.fs.file("NEW/SLUSER.DAT").size(), 16u) << "stored by the slot that wrote";
       d.files.close(8);
       EXPECT_EQ(d.count(Operation::kOpen, "NEW/SLUSER.DAT"), 1);
       EXPECT_EQ(d.count(Operation::kFlush, "NEW/SLUSER.DAT"), 1);
     }},
    {"a read after a write not yet on disk finds what was written, over the file's bytes",
     [](Disk& d) {
       // Two records of 6 bytes, 12 in all. Writing record 1 replaces bytes 0 to 5 and record 4
       // lands on 18 to 23, so record 3 lies in neither the file nor the writes.
       const Block old = patterned(2 * 6, 4);
       d.fs.putFile("NEW/SLCFIG.DAT", old);
       d.files.open(13, "NEW/", "SLCFIG.DAT", 6, kTarget);
       const Block config = patterned(6, 5);
       d.files.write(13, 1, config);
       d.files.write(13, 4, Block(6, 0x44));
       Block record(6);
       d.files.read(13, 1, record);
       EXPECT_EQ(record, config);
       d.files.read(13, 2, record);
       EXPECT_EQ(record, recordOf(old, 6, 2));
       record.assign(6, 0xEE);
       d.files.read(13, 3, record);
       EXPECT_EQ(record, Block(6, 0)) << "between the file's end and the record written";
       d.files.read(13, 4, record);
       EXPECT_EQ(record, Block(6, 0x44));
       // Bytes across a record written and one of the file's.
       Block across(6);
       // Offset 3 for 6 bytes covers 3 to 8: three bytes of the collected record 1, then three of
       // the file's record 2.
       EXPECT_EQ(d.files.readBytes(13, 3, across), 6u);
       Block expected = bytesAt(config, 3, 3);
       const Block tail = bytesAt(old, 6, 3);
       expected.insert(expected.end(), tail.begin(), tail.end());
       EXPECT_EQ(across, expected);
       EXPECT_EQ(d.fs.file("NEW/SLCFIG.DAT"), old);
       d.files.closeAll();
       EXPECT_EQ(d.fs.file("NEW/SLCFIG.DAT").size(), 4u * 6);
     }},
    {"close and closeAll store what each slot collected, one write per run of records in "
     "offset order, then make it durable; a slot that only read stores nothing",
     [](Disk& d) {
       d.files.open(11, "NEW/", "SLPORT.DAT", 4, kTarget);
       d.files.open(12, "NEW/", "SLPLAN.DAT", 4, kTarget);
       d.files.open(13, "NEW/", "SLCFIG.DAT", 4, kTarget);
       // Written out of order on purpose. Records 1, 2 and 3 join into one run of 12 bytes at
       // offset 0; record 5 stands apart at offset 16 because record 4 is missing.
       for (const std::int32_t n : {3, 1, 5, 2}) d.files.write(11, n, Block(4, 0x10));
       d.files.write(12, 1, Block(4, 0x20));
       Block record(4);
       d.files.read(13, 1, record);
       EXPECT_TRUE(d.fs.storedWrites().empty());
       d.files.close(11);
       EXPECT_EQ(d.fs.storedWrites(),
                 (std::vector<StoredWrite>{{"NEW/SLPORT.DAT", 0, 12}, {"NEW/SLPORT.DAT", 16, 4}}));
       EXPECT_EQ(d.count(Operation::kFlush, "NEW/SLPORT.DAT"), 1);
       d.files.closeAll();
       EXPECT_EQ(d.fs.storedWrites().size(), 3u);
       EXPECT_EQ(d.fs.storedWrites().back(), (StoredWrite{"NEW/SLPLAN.DAT", 0, 4}));
       EXPECT_EQ(d.count(Operation::kFlush, "NEW/SLPLAN.DAT"), 1);
       EXPECT_EQ(d.count(Operation::kWrite, "NEW/SLCFIG.DAT"), 0);
       EXPECT_EQ(d.count(Operation::kFlush, "NEW/SLCFIG.DAT"), 0);
       EXPECT_EQ(d.fs.openFiles(), 0);
     }},
    {"what is collected is stored once it reaches the limit, before the close",
     [](Disk& d) {
       d.files.open(10, "NEW/", "SLSECT.DAT", 128, kTarget);
       const auto records = static_cast<std::int32_t>(kCollectLimit / 128);
       // The record that brings the total to the limit sets off the store; the one after it stays
       // collected until the close, so only one write shows before that.
       for (std::int32_t n = 1; n <= records + 1; ++n) d.files.write(10, n, Block(128, 1));
       EXPECT_EQ(d.fs.storedWrites(),
                 (std::vector<StoredWrite>{{"NEW/SLSECT.DAT", 0, kCollectLimit}}));
       d.files.close(10);
       EXPECT_EQ(d.fs.file("NEW/SLSECT.DAT").size(), kCollectLimit + 128);
     }},
    {"a write to a file without write access fails at once",
     [](Disk& d) {
       d.fs.putFile("OLD/SLDATA.DAT", Block(8, 1));
       d.files.open(1, "OLD/", "SLDATA.DAT", 4, kSource);
       d.files.open(2, "OLD/", "SHIPFILE.DAT", 4, kSource);  // missing: an empty file
       for (const int slot : {1, 2}) {
         // The failure must come from the write itself, not from a later close, and must be the
         // same for a file that exists and for a missing one that stands as empty.
         EXPECT_EQ(testing::failureOf([&] { d.files.write(slot, 1, Block(4, 2)); }).reason(),
                   kReadOnlyReason)
             << "slot " << slot;
       }
       d.files.closeAll();
       EXPECT_EQ(d.fs.file("OLD/SLDATA.DAT"), Block(8, 1));
     }},
};

TEST(FileSetBufferTest, RecordSemantics) {
  for (const SemanticsCase& c : kSemantics) {
    SCOPED_TRACE(c.name);
    Disk disk;
    c.run(disk);
  }
}

// A run that writes three 2.05 files: "SLSECT.DAT" past the limit, so that
// the write that reaches it stores a run, and one record more; then two runs
// of "SLUSER.DAT", which holds eight records of its own, and one of
// "SLSHIP.DAT"; then closes every file, storing the rest in slot order.
constexpr std::int32_t kSectorRecords = static_cast<std::int32_t>(kCollectLimit / 128) + 1;

// inCloseAll is set just before the closing starts, and by reference, so the caller can still tell
// after an exception whether the failure came from a write of a record or from closeAll.
void writeThreeFiles(FileSet& files, bool& inCloseAll) {
  files.open(10, "NEW/", "SLSECT.DAT", 128, kTarget);
  for (std::int32_t n = 1; n <= kSectorRecords; ++n) {
    files.write(10, n, patterned(128, static_cast<std::uint32_t>(n)));
  }
  files.open(8, "NEW/", "SLUSER.DAT", 1426, kTarget);
  // Records 2 and 3 form one run and 6 and 7 another, each 2852 bytes. The seeds differ for each
  // record and file, so a record stored in the wrong place shows in the comparison.
  for (const std::int32_t n : {2, 3, 6, 7}) {
    files.write(8, n, patterned(1426, static_cast<std::uint32_t>(100 + n)));
  }
  files.open(9, "NEW/", "SLSHIP.DAT", 156, kTarget);
  for (std::int32_t n = 1; n <= 3; ++n) {
    files.write(9, n, patterned(156, static_cast<std::uint32_t>(200 + n)));
  }
  inCloseAll = true;
  files.closeAll();
}

void putPlayedUsers(MemoryFileSystem& fs) {
  fs.addDirectory("NEW/");
  // Eight records reach past record 7, so the run only overwrites: records 1, 4, 5 and 8 must come
  // through unchanged.
  fs.putFile("NEW/SLUSER.DAT", patterned(8 * 1426, 9));
}

TEST(FileSetBufferTest, AFailingWriteKeepsTheRecordsBeforeItAndReportsItsCode) {
  // The writes a clean run makes, and the files it leaves.
  MemoryFileSystem clean;
  putPlayedUsers(clean);
  const auto before = clean.files();
  {
    // The inner scope ends the file set before the files it left are compared.
    FileSet files(clean);
    bool inCloseAll = false;
    writeThreeFiles(files, inCloseAll);
  }
  // This list is the plan for the faults below: write k of a faulty run is expected to be
  // writes[k], with the same path, offset and length.
  const std::vector<StoredWrite> writes = clean.storedWrites();
  ASSERT_EQ(writes.size(), 5u);  // the full block, its last record, two runs, one run
  const auto after = clean.files();

  enum class Fault { kDiskFull, kShortWrite, kInputOutput };
  struct FaultKind {
    const char* name;
    Fault fault;
    int code;
  };
  for (const FaultKind kind : {FaultKind{"disk full", Fault::kDiskFull, 61},
                               FaultKind{"a short write", Fault::kShortWrite, 61},
                               FaultKind{"EIO", Fault::kInputOutput, 75}}) {
    for (std::size_t k = 0; k < writes.size(); ++k) {
      SCOPED_TRACE(::testing::Message() << kind.name << " at write " << k + 1);
      const StoredWrite& failing = writes[k];
      MemoryFileSystem fs;
      putPlayedUsers(fs);
      // The bytes of the failing write that reach the file.
      std::size_t stored = 0;
      // The room is all the earlier writes plus half of the failing one. For the 468 bytes of
      // "SLSHIP.DAT" that half is 234, a record and a half, so the cut falls inside a record.
      if (kind.fault == Fault::kShortWrite) {
        stored = failing.length / 2;
        std::uint64_t room = stored;
        for (std::size_t i = 0; i < k; ++i) room += writes[i].length;
        fs.setRoomLeft(room);
      } else {
        // n counts only the writes, as other operations return before it moves on. Exactly one
        // write fails; those after it succeed, which lets the other files still be stored.
        fs.setFaultRule([&, n = std::size_t{0}](Operation op, const std::string&) mutable {
          if (op != Operation::kWrite) return 0;
          return n++ == k ? kind.code : 0;
        });
      }
      FileSet files(fs);
      bool inCloseAll = false;
      const RunError failure = testing::failureOf([&] { writeThreeFiles(files, inCloseAll); });
      // As the error trap closes every file after a failure.
      EXPECT_EQ(codeOf([&] { files.closeAll(); }), 0);
      // The code and the file must be those of the write that failed, even though closeAll goes on
      // to the other files after it.
      EXPECT_EQ(failure.code(), kind.code);
      EXPECT_EQ(failure.subject(), failing.path);

      // Every write before the failing one whole, the failing one as far as
      // it went; after it, the writes of the other files that closeAll still
      // makes where the disk has room, and nothing more of the failing file.
      auto expected = before;
      // Copies from the files of the clean run, which works because no byte is written twice
      // there: the final bytes of a range are the ones its write carried. A path not yet in the
      // map starts as an empty file.
      const auto apply = [&](const StoredWrite& w, std::size_t length) {
        Block& file = expected[w.path];
        const Block& bytes = after.at(w.path);
        if (file.size() < w.offset + length) file.resize(w.offset + length, 0);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(w.offset), length,
                    file.begin() + static_cast<std::ptrdiff_t>(w.offset));
      };
      for (std::size_t i = 0; i < k; ++i) apply(writes[i], writes[i].length);
      // Needed even when stored is 0: it adds the entry for "SLSECT.DAT", which the open created
      // empty before its first write failed.
      apply(failing, stored);
      for (std::size_t i = k + 1; i < writes.size(); ++i) {
        // Later writes count only if the failure came while closing, since before that the other
        // files had nothing collected. After a short write the disk is full, and a second run of
        // the failing file is given up with the first.
        if (inCloseAll && kind.fault != Fault::kShortWrite && writes[i].path != failing.path) {
          apply(writes[i], writes[i].length);
        }
      }
      // Opened, and so created, only by the steps before the failure.
      if (!inCloseAll) expected.erase("NEW/SLSHIP.DAT");
      // By the time of closeAll the file has been opened and so exists, if only empty when its
      // write failed. try_emplace leaves the bytes alone where a write was applied above.
      if (inCloseAll) expected.try_emplace("NEW/SLSHIP.DAT");
      EXPECT_EQ(fs.files(), expected);
    }
  }
}

}  // namespace
}  // namespace slconvert
