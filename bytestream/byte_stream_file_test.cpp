// Tests of reading and validating stream files through the stream's mapped
// file engine.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "testing/capture.h"
#include "testing/stream_bytes.h"
#include "testing/stream_modes.h"
#include "testing/temp_dir.h"

using namespace testsupport;

namespace {

const std::string kStream =
    StreamBytes({RecordBytes(dt_string, "Name", "t"), RecordBytes(dt_int64, "NbRows", ScalarBytes<long>(2)),
                 RecordBytes(dt_buffer, "cTile", std::string(100, 'x'))});

// A temporary folder holding kStream as "t.vorla".
class ByteStreamFileTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir_;
  const std::string path_ = dir_.WriteFile("t.vorla", kStream);
};

}  // namespace

TEST_F(ByteStreamFileTest, ReadViewsTheMappedFile) {
  ByteStream s(true);
  ASSERT_TRUE(s.Read(path_));
  EXPECT_EQ(s.Mode, sm_view);
  ASSERT_EQ(s.Records.size(), 3u);
  EXPECT_EQ(Serialise(s), kStream);
  // No record bytes were copied: the buffer value lies in the mapping.
  unsigned long size = 0;
  const char* tile = s.GetBufferPtr("cTile", size);
  EXPECT_EQ(size, 100u);
  EXPECT_GE(tile, s.Engine.Data);
  EXPECT_LE(tile + size, s.Engine.Data + s.Engine.Mapped.Size);
}

TEST_F(ByteStreamFileTest, ReadIntoAWritableStreamCopies) {
  ByteStream s(false);
  ASSERT_TRUE(s.Read(path_));
  EXPECT_EQ(s.Mode, sm_records);
  EXPECT_TRUE(s.Records[2].Owned);
  s.AddInt64("NbRows", 3);  // the copy is writable, the file stays as it was
  EXPECT_EQ(testsupport::ReadFile(path_), kStream);
}

TEST_F(ByteStreamFileTest, FileIsTakenWholeEvenWhenItBeginsLikeAByteOrderMark) {
  // Count 0xFFFE is stored as FE FF 00 .. , which reads as a UTF-16 mark. All
  // entries but the last are empty; the last holds one record.
  const uint64_t count = 0xFFFE;
  const std::string record = RecordBytes(dt_string, "k", "v");
  const uint64_t start = 8 * count + 16;
  std::string bytes = Fixed64(count);
  for (uint64_t i = 0; i < count; ++i) bytes += Fixed64(start);
  bytes += Fixed64(start + record.size()) + record;
  ASSERT_EQ(bytes.substr(0, 2), "\xFE\xFF");

  const std::string path = dir_.WriteFile("bom.vorla", bytes);
  EXPECT_TRUE(ByteStream::Validate(path));
  ByteStream s(true);
  ASSERT_TRUE(s.Read(path));
  std::string v;
  EXPECT_TRUE(s.GetString("k", v));
  EXPECT_EQ(v, "v");
}

TEST_F(ByteStreamFileTest, ValidateChecksTheEnvelope) {
  const struct {
    const char* name;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"stream", kStream, true},
      {"empty stream", Fixed64(0) + Fixed64(16), true},
      {"one byte appended", kStream + "!", false},
      {"count only", Fixed64(0), false},
      {"seven bytes", std::string(7, '\0'), false},
      {"table does not fit", Fixed64(3) + Fixed64(40), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ByteStream::Validate(dir_.WriteFile("v.vorla", c.bytes)), c.valid) << c.name;
  }
}

TEST_F(ByteStreamFileTest, OpenFailuresArePrinted) {
  const std::string missing = dir_.File("missing.vorla");
  const std::string empty = dir_.WriteFile("empty.vorla", "");
  for (const std::string& path : {missing, empty}) {
    // The engine reports its own failure first; the stream adds its line.
    const std::string line = "Failed to open file: " + path + "\n";
    const auto endsWithLine = [&](const std::string& out) {
      return out.size() >= line.size() && out.compare(out.size() - line.size(), line.size(), line) == 0;
    };
    bool ok = true;
    EXPECT_TRUE(endsWithLine(testsupport::CaptureOutput([&] { ok = ByteStream::Validate(path); }).out));
    EXPECT_FALSE(ok);
    ByteStream s(false);
    s.AddInt32("kept", 1);
    EXPECT_TRUE(endsWithLine(testsupport::CaptureOutput([&] { ok = s.Read(path); }).out));
    EXPECT_FALSE(ok);
    EXPECT_TRUE(s.HasRecord("kept"));  // owned records survive a failed open
  }
}

// ReadFile says why instead of printing, the file backend's lines included.
TEST_F(ByteStreamFileTest, ReadFileReturnsWhyItFailedAndPrintsNothing) {
  using Step = StreamFileResult::Step;
  const struct {
    const char* name;
    std::string path;
    Step failed;
    std::string reason;
  } cases[] = {
      {"missing", dir_.File("missing.vorla"), Step::kFile, "cannot open: No such file or directory"},
      {"empty", dir_.WriteFile("empty.vorla", ""), Step::kFile, "the file is empty"},
      {"a folder", dir_.Path().string(), Step::kFile, "cannot map: No such device"},
      {"no stream", dir_.WriteFile("tiny.vorla", "12345"), Step::kContent, "not a valid stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteStream s(false);
    s.AddInt32("kept", 1);
    StreamFileResult read;
    const testsupport::Captured printed = testsupport::CaptureOutput([&] { read = s.ReadFile(c.path); });
    EXPECT_EQ(read.failed, c.failed);
    EXPECT_EQ(read.reason, c.reason);
    EXPECT_EQ(printed.out, "");
    EXPECT_EQ(printed.err, "");
    if (c.failed == Step::kFile) {
      EXPECT_TRUE(s.HasRecord("kept"));  // owned records survive a failed open
    }
  }
}

TEST_F(ByteStreamFileTest, ReadFileViewsTheMappedFileAsReadDoes) {
  ByteStream s(true);
  const StreamFileResult read = s.ReadFile(path_);
  ASSERT_TRUE(read) << read.reason;
  EXPECT_EQ(s.Mode, sm_view);
  EXPECT_EQ(Serialise(s), kStream);
  unsigned long size = 0;
  const char* tile = s.GetBufferPtr("cTile", size);
  EXPECT_GE(tile, s.Engine.Data);
  EXPECT_LE(tile + size, s.Engine.Data + s.Engine.Mapped.Size);
  // A second file replaces the first, whose views are dropped when it fails.
  EXPECT_FALSE(s.ReadFile(dir_.File("missing")));
  EXPECT_TRUE(s.Records.empty());
}

TEST_F(ByteStreamFileTest, RecordsOnAReplacedMappingAreDropped) {
  const std::string tiny = dir_.WriteFile("tiny.vorla", "12345");
  ByteStream s(true);
  ASSERT_TRUE(s.Read(path_));
  // The second file opens but holds no stream; the first mapping is gone.
  EXPECT_FALSE(s.Read(tiny));
  EXPECT_TRUE(s.Records.empty());
  EXPECT_EQ(s.GetStreamSize(), 16u);

  ASSERT_TRUE(s.Read(path_));
  testsupport::CaptureOutput([&] { EXPECT_FALSE(s.Read(dir_.File("missing"))); });
  EXPECT_TRUE(s.Records.empty());
  EXPECT_FALSE(s.HasRecord("Name"));
}

TEST_F(ByteStreamFileTest, PreAllocateIntoAMissingFolderFails) {
  ByteStream s(false);
  s.AddInt8("kept", 1);
  bool made = true;
  testsupport::CaptureOutput([&] { made = s.PreAllocate({}, dir_.File("no/such/folder.vorla")); });
  EXPECT_FALSE(made);
  EXPECT_EQ(s.Mode, sm_records);
  EXPECT_TRUE(s.Records.empty());
  s.AddInt8("after", 2);
  EXPECT_EQ(Serialise(s), StreamBytes({RecordBytes(dt_int8, "after", "\x02")}));
}
