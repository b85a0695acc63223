// Tests of saving streams to files and of opening a stream file for in-place
// editing, where the file on disk must hold the current stream after every write.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "testing/capture.h"
#include "testing/file_size_limit.h"
#include "testing/stream_bytes.h"
#include "testing/stream_modes.h"
#include "testing/temp_dir.h"

using namespace testsupport;

namespace {

// Returns 0 when stat fails, so a missing file never matches the inode of a real one.
ino_t Inode(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Three records, so the count and positions take 8*3 + 16 = 40 bytes before the first record. That
// is more than the 32-byte file size limit used below.
const std::string kStream = StreamBytes({RecordBytes(dt_string, "Name", "orders"),
                                         RecordBytes(dt_int64, "NbRows", ScalarBytes<long>(3)),
                                         RecordBytes(dt_buffer, "cTile", std::string(24, 't'))});

}  // namespace

TEST(ByteStreamSaveTest, SaveWritesTheLayoutAndLeavesTheStreamAlone) {
  testsupport::TempDir dir;
  ByteStream empty(false);
  // An empty stream is its count 0 and a single position, 16, which is also the file's length.
  empty.Save(dir.File("empty.vorla"));
  EXPECT_EQ(testsupport::ReadFile(dir.File("empty.vorla")), Fixed64(0) + Fixed64(16));

  std::string bytes = kStream;
  // The records point into `bytes`; the Serialise check below confirms that saving read them
  // without altering the stream.
  ByteStream view(true);
  ASSERT_TRUE(view.LoadStream(bytes.data(), bytes.size()));
  view.Save(dir.File("s.vorla"));
  EXPECT_EQ(testsupport::ReadFile(dir.File("s.vorla")), kStream);
  EXPECT_EQ(Serialise(view), kStream);

  // The parent folder does not exist, so Save prints its line and no file appears at the path.
  const std::string unreachable = dir.File("no/such/folder.vorla");
  const std::string out = testsupport::CaptureOutput([&] { view.Save(unreachable); }).out;
  EXPECT_NE(out.find("Failed to create new file: " + unreachable + "\n"), std::string::npos) << out;
  EXPECT_FALSE(std::filesystem::exists(unreachable));
}

// Saving over the file a stream views must not pull the bytes from under its
// records: the new file replaces the old one, which the stream keeps mapped.
TEST(ByteStreamSaveTest, SavingOverTheFileTheStreamViewsKeepsItsRecords) {
  testsupport::TempDir dir;
  // The file holds an empty entry, so its serialised form differs from it.
  const std::string record = RecordBytes(dt_string, "k", "value");
  const std::string canonical = StreamBytes({record});
  for (const bool compressed : {false, true}) {
    // Count 2 with positions 32, 32 and the end, where 32 = 8*2 + 16. The first entry is therefore
    // empty and the second holds the record.
    const std::string path = dir.WriteFile("v.vorla", RawStream(2, {32, 32, 32 + record.size()}, record));
    // A mode other than the default, to check that the replacing file keeps the old file's
    // permission bits.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ByteStream s(true);
    // Read, not Open, so Mode is not sm_file and SaveFile takes the write-and-rename path instead
    // of a flush.
    ASSERT_TRUE(s.Read(path));
    if (compressed) {
      s.SaveCompressed(path);
    } else {
      s.Save(path);
    }
    std::string value;
    EXPECT_TRUE(s.GetString("k", value));
    EXPECT_EQ(value, "value");
    ByteStream back(false);
    if (compressed) {
      back.ReadCompressed(path);
    } else {
      EXPECT_TRUE(back.Read(path));
    }
    // The file read back is the canonical form with the empty entry gone, for both the plain and
    // the compressed save.
    EXPECT_EQ(Serialise(back), canonical) << compressed;
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // Only v.vorla may remain: the second file the save writes must not survive it.
    const auto entries = std::distance(std::filesystem::directory_iterator(dir.Path()), {});
    EXPECT_EQ(entries, 1) << "no temporary file is left behind";
  }
}

// SaveFile and SaveCompressedFile return why a save failed and print nothing;
// Save and SaveCompressed print their one line for the same failures. Every
// failure here holds for root too, and leaves the old file and no other.
TEST(ByteStreamSaveTest, SaveFailuresAreReturnedWithTheirReason) {
  testsupport::TempDir dir;
  std::string bytes = kStream;
  ByteStream s(true);
  ASSERT_TRUE(s.LoadStream(bytes.data(), bytes.size()));
  const std::string old = dir.WriteFile("old.vorla", "before");
  const std::string regular = dir.WriteFile("regular", "r");
  std::filesystem::create_directory(dir.File("folder"));
  // Every case fails while the file is created or written, never in compression, so both save
  // kinds report Step::kFile.
  const struct {
    const char* name;
    std::string path;
    bool limited;  // file size limit below the stream's size
    std::string reason;
  } cases[] = {
      {"missing folder", dir.File("no/such/s.vorla"), false,
       "cannot create a file beside it: No such file or directory"},
      {"under a regular file", regular + "/s.vorla", false, "cannot create a file beside it: Not a directory"},
      {"a folder at the path", dir.File("folder"), false, "cannot write: Is a directory"},
      {"file size limit", old, true, "cannot write: File too large"},
  };
  for (const auto& c : cases) {
    for (const bool compressed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (compressed ? ", compressed" : ""));
      StreamFileResult saved;
      // `sibling` captures the call that returns its result, `printing` the wrapper that reports
      // on standard output.
      Captured sibling, printing;
      // The limit is lowered only around the save: the capture writes files too.
      const auto limited = [&](const std::function<void()>& save) {
        std::optional<FileSizeLimit> limit;
        // 32 bytes is below kStream's 40-byte table, so the plain write cannot complete.
        if (c.limited) limit.emplace(32);
        save();
      };
      sibling = CaptureOutput([&] {
        limited([&] { saved = compressed ? s.SaveCompressedFile(c.path) : s.SaveFile(c.path); });
      });
      printing = CaptureOutput([&] { limited([&] { compressed ? s.SaveCompressed(c.path) : s.Save(c.path); }); });
      EXPECT_FALSE(saved);
      EXPECT_EQ(saved.failed, StreamFileResult::Step::kFile);
      EXPECT_EQ(saved.reason, c.reason);
      EXPECT_EQ(sibling.out + sibling.err, "");
      EXPECT_EQ(printing.out, "Failed to create new file: " + c.path + "\n");
      EXPECT_EQ(printing.err, "");
      EXPECT_EQ(testsupport::ReadFile(old), "before");
      // old.vorla, regular and folder stay the only entries, so no failed save leaves a second
      // file.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 3);
      EXPECT_EQ(Serialise(s), kStream);
    }
  }
  // With no limit in force the same stream replaces old.vorla, and the reason stays empty.
  const StreamFileResult saved = s.SaveFile(old);
  EXPECT_TRUE(saved);
  EXPECT_EQ(saved.reason, "");
  EXPECT_EQ(testsupport::ReadFile(old), kStream);
}

TEST(ByteStreamOpenTest, OpeningAMissingPathCreatesAnEmptyStreamFile) {
  testsupport::TempDir dir;
  const std::string path = dir.File("new.vorla");
  ByteStream s(false);
  // Open resets the stream first, so this record is not carried into the new file.
  s.AddInt8("dropped", 1);
  ASSERT_TRUE(s.Open(path));
  EXPECT_EQ(s.Mode, sm_file);
  EXPECT_FALSE(s.IsView);
  EXPECT_TRUE(s.Records.empty());
  // A missing path is created empty: count 0 and end position 16.
  EXPECT_EQ(testsupport::ReadFile(path), Fixed64(0) + Fixed64(16));
  // One int32 record: count 1, position 24 = 8*1 + 16, and end 38, since the record takes 14
  // bytes. The write reaches the file at once, with no save.
  s.AddInt32("a", 5);
  EXPECT_EQ(testsupport::ReadFile(path),
            Fixed64(1) + Fixed64(24) + Fixed64(38) + RecordBytes(dt_int32, "a", ScalarBytes<int>(5)));
}

// After Open every writer edits the mapped file: a separate stream reading the
// file must find exactly the current records after each write.
TEST(ByteStreamOpenTest, EveryWriteEditsTheFile) {
  testsupport::TempDir dir;
  // Both a file that Open creates and one already holding kStream must be kept in step.
  for (const bool existing : {false, true}) {
    const std::string path = dir.File(existing ? "existing.vorla" : "missing.vorla");
    if (existing) dir.WriteFile("existing.vorla", kStream);
    ByteStream s(false);
    ASSERT_TRUE(s.Open(path));
    EXPECT_EQ(s.Records.size(), existing ? 3u : 0u);

    ByteStream inner(false);
    inner.AddString("Format", "%d");
    ByteStream source(false);
    source.AddDouble("d", 2.5);
    // The writes run in order and build on each other. Key "a" changes type and length several
    // times, and the later writes resize and empty records written earlier.
    const std::vector<std::pair<const char*, std::function<void()>>> writes = {
        {"new scalar", [&] { s.AddInt32("a", 5); }},
        {"same key, wider", [&] { s.AddInt64("a", -5); }},
        {"new text", [&] { s.AddString("b", "hello"); }},
        {"longer text shifts the next records", [&] { s.AddString("a", "a much longer text value"); }},
        {"shorter text", [&] { s.AddString("a", ""); }},
        {"buffer filled in place", [&] { std::memset(s.AddBuffer("buf", 40), 'z', 40); }},
        {"nested stream", [&] { s.AddStream("inner", inner); }},
        {"stream vector",
         [&] {
           std::vector<ByteStream> streams;
           streams.push_back(inner.GetCopy());
           streams.emplace_back(false);
           s.AddStreamVector("inners", streams);
         }},
        {"copied entry", [&] { s.CopyEntry(source, "d"); }},
        {"adopted record",
         [&] {
           // An owned record of two bytes with code dt_uint16, filled before AddRecord adopts it.
           ByteStreamBuffer record("r", dt_uint16, 2);
           std::memcpy(record.Value(), "\x01\x02", 2);
           s.AddRecord(record);
         }},
        {"second record under a key", [&] { s.NewAllocation("b", dt_int8, 1); }},
        {"resized allocation", [&] { s.ResizeAllocation(0, dt_buffer, 3); }},
        {"buffer emptied", [&] { s.AddBuffer("buf", nullptr, 0); }},
    };
    for (const auto& [name, write] : writes) {
      // After each write, the file bytes, a fresh reader and Validate must all agree with
      // Serialise(s).
      write();
      const std::string expected = Serialise(s);
      EXPECT_EQ(testsupport::ReadFile(path), expected) << name;
      ByteStream reader(true);
      ASSERT_TRUE(reader.Read(path)) << name;
      EXPECT_EQ(Serialise(reader), expected) << name;
      EXPECT_EQ(reader.Records.size(), s.Records.size()) << name;
      EXPECT_TRUE(ByteStream::Validate(path)) << name;
    }
    const std::string final = Serialise(s);
    // Saving an opened stream over its own file only flushes it.
    const ino_t inode = Inode(path);
    // SaveFile finds Mode sm_file and the same device and inode, so it only flushes the mapping.
    // The unchanged inode shows the file was not replaced.
    s.Save(path);
    EXPECT_EQ(Inode(path), inode);
    EXPECT_EQ(testsupport::ReadFile(path), final);

    // The edits stay in the file: opening it again finds them.
    ByteStream reopened(false);
    // `s` still holds the file; the edited file must still pass Open's exact-layout check.
    ASSERT_TRUE(reopened.Open(path));
    EXPECT_EQ(Serialise(reopened), final);
  }
}

TEST(ByteStreamOpenTest, OpeningAnotherFileStopsEditingTheFirst) {
  testsupport::TempDir dir;
  const std::string first = dir.WriteFile("first.vorla", kStream);
  const std::string second = dir.File("second.vorla");
  ByteStream s(false);
  ASSERT_TRUE(s.Open(first));
  // Open clears the first file's mapping before creating the second, missing file.
  ASSERT_TRUE(s.Open(second));
  s.AddInt8("x", 1);
  EXPECT_EQ(testsupport::ReadFile(first), kStream);
  EXPECT_EQ(testsupport::ReadFile(second), StreamBytes({RecordBytes(dt_int8, "x", "\x01")}));
}

TEST(ByteStreamOpenTest, AViewStreamOpensLikeRead) {
  testsupport::TempDir dir;
  const std::string path = dir.WriteFile("v.vorla", kStream);
  // A view stream's Open goes to Read, so the file is mapped with access "r" and is never edited.
  ByteStream s(true);
  ASSERT_TRUE(s.Open(path));
  EXPECT_EQ(s.Mode, sm_view);
  EXPECT_TRUE(s.IsView);
  EXPECT_EQ(s.Engine.Mapped.Access, "r");
  EXPECT_EQ(Serialise(s), kStream);
  s.AddInt8("x", 1);
  EXPECT_EQ(testsupport::ReadFile(path), kStream);
  // Read of a missing file fails without creating it, unlike Open on an owned stream.
  testsupport::CaptureOutput([&] { EXPECT_FALSE(s.Open(dir.File("missing.vorla"))); });
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing.vorla")));
}

// A file that is not exactly the layout of its records could not be kept in
// step by the writers: it is refused and left as it was.
TEST(ByteStreamOpenTest, FilesThatCannotBeEditedInPlaceAreRefused) {
  testsupport::TempDir dir;
  const std::string record = RecordBytes(dt_int8, "k", "\x01");
  // "table does not fit" claims 3 records, which need 40 bytes of table, in a 16-byte file.
  // "record past the end" cuts the one-record stream to 30 bytes. "positions one byte short" puts
  // the record at 23 instead of 8*1 + 16 = 24.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"empty file", ""},
      {"seven bytes", std::string(7, '\0')},
      {"table does not fit", Fixed64(3) + Fixed64(40)},
      {"record past the end", StreamBytes({record}).substr(0, 30)},
      {"one byte appended", StreamBytes({record}) + "!"},
      {"empty entry", RawStream(2, {32, 32, 32 + record.size()}, record)},
      {"positions one byte short", RawStream(1, {23, 23 + record.size()}, record)},
  };
  for (const auto& c : cases) {
    const std::string path = dir.WriteFile("bad.vorla", c.bytes);
    ByteStream s(false);
    // The stream first holds a file of its own, so a refused Open must drop that state too.
    ASSERT_TRUE(s.PreAllocate({{"old", dt_int8, 1}}, dir.File("old.vorla")));
    bool opened = true;
    testsupport::CaptureOutput([&] { opened = s.Open(path); });
    EXPECT_FALSE(opened) << c.name;
    // After a refusal the stream holds owned records with nothing mapped, and later writes reach
    // no file.
    EXPECT_EQ(s.Mode, sm_records) << c.name;
    EXPECT_TRUE(s.Records.empty()) << c.name;
    EXPECT_EQ(s.Engine.Data, nullptr) << c.name;
    s.AddInt8("k", 2);
    EXPECT_EQ(testsupport::ReadFile(path), c.bytes) << c.name;
  }
  ByteStream s(false);
  testsupport::CaptureOutput([&] {
    // A folder cannot be opened whole for writing, and an empty path is refused before any file
    // access.
    EXPECT_FALSE(s.Open(dir.Path().string()));  // a folder
    EXPECT_FALSE(s.Open(""));
  });
  EXPECT_EQ(s.Mode, sm_records);
}

TEST(ByteStreamOpenTest, AFailingStatusQueryIsRaised) {
  testsupport::TempDir dir;
  ByteStream s(false);
  s.AddInt8("dropped", 1);
  // std::filesystem::exists throws for errors other than absence, and Open lets that escape rather
  // than creating a file.
  const std::string tooLong = dir.File(std::string(300, 'n'));  // ENAMETOOLONG, not absence
  EXPECT_THROW(s.Open(tooLong), std::filesystem::filesystem_error);
  // Open resets the stream before it checks the path, so the earlier record is gone even though
  // the call threw.
  EXPECT_TRUE(s.Records.empty());
}
