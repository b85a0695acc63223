// Tests of the compressed form: round trips, both directions against an
// independent zlib implementation (Python's zlib module), and damaged or
// lying input, after which the stream's records must still be usable.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "bytestream/zlib_codec.h"
#include "testing/alloc_failure.h"
#include "testing/capture.h"
#include "testing/run_program.h"
#include "testing/stream_bytes.h"
#include "testing/stream_modes.h"
#include "testing/table_like_data.h"
#include "testing/temp_dir.h"

using namespace testsupport;

namespace {

std::string Compressed(const ByteStream& s) {
  std::string out(s.GetCompressedSize(), '\0');
  out.resize(s.GetCompressedStream(reinterpret_cast<unsigned char*>(out.data())));
  return out;
}

// Records of many kinds, a nested stream and about 64 KiB of table cells.
void FillSample(ByteStream& s) {
  ByteStream inner(false);
  inner.AddString("Format", "%Y-%m-%d");
  s.AddInt64("NbRows", 1234);
  s.AddDouble("Scale", 0.125);
  s.AddString("Name", "orders");
  s.AddString("Empty", "");
  s.AddBuffer("None", 0);
  s.AddStream("ColFormat", inner);
  std::string tile(64 * 1024, '\0');
  std::string mint(32 * 1024, '\0');
  const uint64_t used = testsupport::FillTableLikeColumns(tile.data(), mint.data(), 1000, 7);
  s.AddBuffer("cTile", tile.data(), tile.size());
  s.AddBuffer("cMint", mint.data(), used);
}

void LoadCompressed(ByteStream& s, std::string bytes) {
  s.LoadCompressedStream(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size());
}

constexpr const char* kPythonDecode = R"(
import sys, zlib
data = open(sys.argv[1], 'rb').read()
out = zlib.decompress(data[8:])
assert len(out) == int.from_bytes(data[:8], 'little'), 'length header'
open(sys.argv[2], 'wb').write(out)
)";

// Compresses the file argv[1] once per remaining argument "level window-bits
// strategy trailing-text" into argv[2] + ".N" (N = 0, 1, ..), in the
// compressed form. Each flushes in the middle, so the data spans several
// blocks with an empty stored block between them, and the trailing text
// follows the zlib stream.
constexpr const char* kPythonEncode = R"(
import sys, zlib
raw = open(sys.argv[1], 'rb').read()
for n, spec in enumerate(sys.argv[3:]):
    level, wbits, strategy, trailing = spec.split(' ', 3)
    c = zlib.compressobj(int(level), zlib.DEFLATED, int(wbits), 9, int(strategy))
    half = len(raw) // 2
    body = c.compress(raw[:half]) + c.flush(zlib.Z_SYNC_FLUSH) + c.compress(raw[half:]) + c.flush()
    out = open(sys.argv[2] + '.' + str(n), 'wb')
    out.write(len(raw).to_bytes(8, 'little') + body + trailing.encode())
)";

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

TEST(ByteStreamCompressTest, SaveCompressedThenReadCompressedReproducesTheStream) {
  testsupport::TempDir dir;
  for (const StorageMode mode : {sm_records, sm_buffer, sm_file}) {
    ByteStream source(false);
    if (mode == sm_buffer) {
      ASSERT_TRUE(source.PreAllocate({}, ""));
    } else if (mode == sm_file) {
      ASSERT_TRUE(source.PreAllocate({}, dir.File("source.vorla")));
    }
    FillSample(source);
    const std::string bytes = Serialise(source);
    const std::string path = dir.File("c.vorla");
    source.SaveCompressed(path);
    EXPECT_EQ(Serialise(source), bytes) << mode;
    EXPECT_EQ(testsupport::ReadFile(path), Compressed(source)) << mode;

    ByteStream copy(false);
    copy.AddString("old", "replaced");
    copy.ReadCompressed(path);
    EXPECT_EQ(copy.Mode, sm_records);
    EXPECT_EQ(Serialise(copy), bytes) << mode;
    ByteStream view(true);
    view.ReadCompressed(path);
    EXPECT_EQ(Serialise(view), bytes) << mode;
    // The view's records live in its Buffer, the decompressed stream.
    EXPECT_EQ(std::string(view.Buffer.Data, view.Buffer.Size), bytes);
    EXPECT_EQ(view.Records[0].Data, view.Buffer.Data + 8 * view.Records.size() + 16);
  }
}

TEST(ByteStreamCompressTest, CompressedFormHeaderAndBound) {
  ByteStream empty(false);
  ByteStream sample(false);
  FillSample(sample);
  ByteStream random(false);
  testsupport::SplitMix64 bits(3);
  std::string noise(100000, '\0');
  for (char& c : noise) c = static_cast<char>(bits.Next());
  random.AddBuffer("noise", noise.data(), noise.size());
  for (const ByteStream* s : {&empty, &sample, &random}) {
    const std::string out = Compressed(*s);
    ASSERT_GT(out.size(), 10u);
    EXPECT_LE(out.size(), s->GetCompressedSize());
    EXPECT_EQ(out.substr(0, 8), Fixed64(s->GetStreamSize()));
    EXPECT_EQ(s->GetUncompressedSize(reinterpret_cast<unsigned char*>(const_cast<char*>(out.data()))),
              s->GetStreamSize());
    // zlib header: deflate with a 32 KiB window, marked as the default level (6).
    EXPECT_EQ(out.substr(8, 2), "\x78\x9C");
  }
  EXPECT_LT(Compressed(sample).size(), sample.GetStreamSize() / 2);
}

TEST(ByteStreamCompressTest, AnIndependentZlibDecodesWhatIsWritten) {
  testsupport::TempDir dir;
  ByteStream s(false);
  FillSample(s);
  const std::string path = dir.File("ours.vorlaz");
  s.SaveCompressed(path);
  const std::string decoded = dir.File("decoded");
  ASSERT_EQ(testsupport::RunProgram({"python3", "-S", "-c", kPythonDecode, path, decoded}), 0);
  EXPECT_EQ(testsupport::ReadFile(decoded), Serialise(s));
}

TEST(ByteStreamCompressTest, StreamsOfAnIndependentZlibAreDecoded) {
  testsupport::TempDir dir;
  ByteStream s(false);
  FillSample(s);
  const std::string bytes = Serialise(s);
  const std::string raw = dir.WriteFile("raw", bytes);
  const std::vector<std::string> cases = {
      "0 15 0 ",  // stored blocks only
      "1 15 0 ",
      "6 15 0 ",
      "9 15 0 ",
      "9 9 0 ",   // smallest window
      "6 12 1 ",  // Z_FILTERED
      "6 15 2 ",  // Z_HUFFMAN_ONLY
      "6 15 3 ",  // Z_RLE
      "6 15 4 ",  // Z_FIXED: fixed Huffman codes only
      "6 15 0 junk after the stream",
  };
  std::vector<std::string> command = {"python3", "-S", "-c", kPythonEncode, raw, dir.File("theirs")};
  command.insert(command.end(), cases.begin(), cases.end());
  ASSERT_EQ(testsupport::RunProgram(command), 0);
  for (size_t i = 0; i < cases.size(); ++i) {
    ByteStream back(true);
    back.ReadCompressed(dir.File("theirs." + std::to_string(i)));
    EXPECT_EQ(Serialise(back), bytes) << cases[i];
  }
}

// Zeros compress at close to deflate's limit of 1032:1; such honest input
// must pass the check on the declared length.
TEST(ByteStreamCompressTest, InputNearTheDeflateLimitLoads) {
  testsupport::TempDir dir;
  ByteStream s(false);
  std::memset(s.AddBuffer("zeros", 8u << 20), 0, 8u << 20);
  const std::string raw = dir.WriteFile("raw", Serialise(s));
  ASSERT_EQ(
      testsupport::RunProgram({"python3", "-S", "-c", kPythonEncode, raw, dir.File("theirs"), "9 15 0 "}), 0);
  for (const std::string& compressed : {testsupport::ReadFile(dir.File("theirs.0")), Compressed(s)}) {
    EXPECT_GT(s.GetStreamSize() / compressed.size(), 900u);
    ByteStream back(true);
    LoadCompressed(back, compressed);
    EXPECT_EQ(back.GetRecordValueSize("zeros"), 8u << 20);
  }
}

// Every failure leaves the records as they were: here they view the Buffer
// of an earlier compressed load, which must not move or be freed.
TEST(ByteStreamCompressTest, BadInputFailsAndKeepsTheRecords) {
  ByteStream small(false);
  small.AddString("t", "abcdefgh");
  const std::string good = Compressed(small);
  const uint64_t body = good.size() - 8;
  std::string corrupt = good;
  corrupt[12] = static_cast<char>(corrupt[12] ^ 0x55);
  corrupt[13] = static_cast<char>(corrupt[13] ^ 0x55);
  // A valid zlib stream of 3 bytes: too short to be a stream, nothing loads.
  const std::string tiny = Fixed64(3) + std::string("\x78\x9C\x4B\x4C\x4A\x06\x00\x02\x4D\x01\x27", 11);
  const struct {
    const char* name;
    std::string input;
    std::string error;  // empty: nothing printed
  } cases[] = {
      {"seven bytes", good.substr(0, 7), ""},
      {"header only", good.substr(0, 8), "declared length beyond the deflate limit"},
      {"corrupt body", corrupt, "LIBDEFLATE_BAD_DATA"},
      {"truncated body", good.substr(0, good.size() - 5), "LIBDEFLATE_BAD_DATA"},
      {"declared too short", Fixed64(small.GetStreamSize() - 1) + good.substr(8),
       "LIBDEFLATE_INSUFFICIENT_SPACE"},
      {"declared past the limit", Fixed64(1032 * body + 1) + good.substr(8),
       "declared length beyond the deflate limit"},
      {"declared 2^63", Fixed64(1ull << 63) + good.substr(8), "declared length beyond the deflate limit"},
      {"decompresses to 3 bytes", tiny, ""},
  };
  ByteStream loaded(false);
  FillSample(loaded);
  const std::string bytes = Serialise(loaded);
  for (const auto& c : cases) {
    ByteStream s(true);
    LoadCompressed(s, Compressed(loaded));
    const char* buffer = s.Buffer.Data;
    const std::string out = testsupport::CaptureOutput([&] { LoadCompressed(s, c.input); }).out;
    EXPECT_EQ(out, c.error.empty() ? "" : "Failed to uncompress ByteStream with error: " + c.error + "\n")
        << c.name;
    EXPECT_EQ(s.Buffer.Data, buffer) << c.name;
    EXPECT_EQ(Serialise(s), bytes) << c.name;
    std::string name;
    EXPECT_TRUE(s.GetString("Name", name)) << c.name;
    EXPECT_EQ(name, "orders");
  }

  // A length exactly at the limit is tried; this data is shorter, which is fine.
  ByteStream s(true);
  const std::string out =
      testsupport::CaptureOutput([&] { LoadCompressed(s, Fixed64(1032 * body) + good.substr(8)); }).out;
  EXPECT_EQ(out, "");
  EXPECT_EQ(Serialise(s), Serialise(small));
}

TEST(ByteStreamCompressTest, FileFailuresArePrinted) {
  testsupport::TempDir dir;
  ByteStream s(false);
  s.AddInt8("kept", 1);
  const std::string missing = dir.File("missing.vorlaz");
  const std::string out = testsupport::CaptureOutput([&] { s.ReadCompressed(missing); }).out;
  EXPECT_TRUE(EndsWith(out, "Failed to open file: " + missing + "\n")) << out;
  EXPECT_TRUE(s.HasRecord("kept"));

  const std::string unreachable = dir.File("no/such/folder.vorlaz");
  const std::string saved = testsupport::CaptureOutput([&] { s.SaveCompressed(unreachable); }).out;
  EXPECT_TRUE(EndsWith(saved, "Failed to create new file: " + unreachable + "\n")) << saved;
  EXPECT_EQ(Serialise(s), StreamBytes({RecordBytes(dt_int8, "kept", "\x01")}));
}

// ReadCompressedFile returns which step failed and why, printing nothing of its own;
// ReadCompressed prints the line of that step (none for a file that holds no
// stream). Where the file, the codec or a too-short input fail, the records
// stay as they were.
TEST(ByteStreamCompressTest, ReadFailuresAreReturnedWithTheirStep) {
  using Step = StreamFileResult::Step;
  testsupport::TempDir dir;
  ByteStream sample(false);
  FillSample(sample);
  const std::string good = Compressed(sample);
  std::string notAStream = Fixed64(9) + std::string(bytestream::ZlibCompressBound(9), '\0');
  const char* codecError = nullptr;
  notAStream.resize(8 + bytestream::ZlibCompress("123456789", 9, notAStream.data() + 8, notAStream.size() - 8,
                                                 codecError));
  ASSERT_GT(notAStream.size(), 8u) << codecError;
  const struct {
    const char* name;
    std::string path;
    Step failed;
    std::string reason;
    bool keepsRecords;
    std::string printed;  // after "Failed to ... ", or "" for no line
  } cases[] = {
      {"missing", dir.File("missing"), Step::kFile, "cannot open: No such file or directory", true, "open file"},
      {"a folder", dir.Path().string(), Step::kFile, "", true, "open file"},
      {"empty", dir.WriteFile("empty", ""), Step::kFile, "", true, "open file"},
      {"shorter than the header", dir.WriteFile("short", "1234567"), Step::kContent,
       "shorter than the 8-byte header", true, ""},
      {"damaged body", dir.WriteFile("damaged", good.substr(0, 8) + std::string(40, '\xff')), Step::kCodec, "",
       true, "uncompress"},
      {"not a stream", dir.WriteFile("bad", notAStream), Step::kContent,
       "the decompressed bytes are not a valid stream", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ByteStream s(false);
    s.AddInt8("kept", 1);
    const std::string before = Serialise(s);
    StreamFileResult read;
    const Captured sibling = CaptureOutput([&] { read = s.ReadCompressedFile(c.path); });
    EXPECT_FALSE(read);
    EXPECT_EQ(read.failed, c.failed);
    if (!c.reason.empty()) {
      EXPECT_EQ(read.reason, c.reason);
    }
    EXPECT_FALSE(read.reason.empty());
    // The file backend reports its own failures (an empty file, a failed system call) as it
    // always does; the sibling adds no line of its own.
    EXPECT_EQ(sibling.out.find("Failed to"), std::string::npos) << sibling.out;
    if (c.keepsRecords) {
      EXPECT_EQ(Serialise(s), before);
    }

    ByteStream p(false);
    p.AddInt8("kept", 1);
    const Captured printing = CaptureOutput([&] { p.ReadCompressed(c.path); });
    const std::string line = c.printed == "open file"    ? "Failed to open file: " + c.path + "\n"
                             : c.printed == "uncompress" ? "Failed to uncompress ByteStream with error: " +
                                                               read.reason + "\n"
                                                         : "";
    EXPECT_EQ(printing.out, sibling.out + line);
    EXPECT_EQ(printing.err, sibling.err);
  }
  ByteStream back(false);
  const StreamFileResult read = back.ReadCompressedFile(dir.WriteFile("good", good));
  EXPECT_TRUE(read) << read.reason;
  EXPECT_EQ(Serialise(back), Serialise(sample));
}

// A stream that cannot be compressed for want of memory creates no file;
// SaveCompressed prints the codec's line.
TEST(ByteStreamCompressTest, ACompressionFailureCreatesNoFile) {
  if (!testsupport::AllocationFailuresReturnNull()) GTEST_SKIP() << "sanitizers need the address space";
  testsupport::TempDir dir;
  const std::string path = dir.File("big.vorlaz");
  ByteStream s(false);
  s.AddBuffer("big", 96ull << 20);
  const int status = testsupport::RunWithAddressSpaceLimit(32ull << 20, [&] {
    const StreamFileResult saved = s.SaveCompressedFile(path);
    if (saved || saved.failed != StreamFileResult::Step::kCodec || saved.reason != "out of memory") return 1;
    const std::string out = CaptureOutput([&] { s.SaveCompressed(path); }).out;
    if (out != "Failed to compress ByteStream with error: out of memory\n") return 2;
    return std::filesystem::is_empty(dir.Path()) ? 0 : 3;
  });
  EXPECT_EQ(status, 0);
}
