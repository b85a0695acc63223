// MiniFrad into a ByteStream: the stored table records, a new stream holding
// them (in memory or pre-allocated in a file), the pre-allocation list, and
// linking a table's storage to new records of a stream.
#include <numeric>

#include "bytestream/record_format.h"
#include "bytestream/stream_format.h"
#include "table/mini_frad.h"
#include "table/stream_staging.h"

namespace {

// Value sizes produced by the stream writers for the table's vector records.
// Text vector: count, C + 1 offsets, the texts.
uint64_t TextVectorSize(const std::vector<std::string>& texts) {
  return std::accumulate(texts.begin(), texts.end(), 16 + 8 * uint64_t{texts.size()},
                         [](uint64_t sum, const std::string& t) { return sum + t.size(); });
}

// Int32 vector: count, then the packed values.
uint64_t Int32VectorSize(size_t count) {
  return 8 + 4 * uint64_t{count};
}

// The nested stream of one ColumnFormat without its texts and theme values:
// count and 6 positions (56), five record headers (45) and keys
// "Code" "Formula" "Theme" "Reference" "DisplayName" (36), theme count (8).
constexpr uint64_t kFormatStreamFixedSize = 56 + 45 + 36 + 8;

// Stream vector: count, C + 1 offsets, the streams.
uint64_t FormatVectorSize(const std::vector<ColumnFormat>& formats) {
  uint64_t size = 16;
  for (const ColumnFormat& f : formats) {
    size += 8 + kFormatStreamFixedSize + f.Code.size() + f.Formula.size() + f.Reference.size() +
            f.DisplayName.size() + 4 * uint64_t{f.Theme.size()};
  }
  return size;
}

// Start of a buffer record's value, null when the value is empty or absent.
unsigned char* BufferBytes(ByteStream& stream, const char* key, unsigned long& size) {
  return reinterpret_cast<unsigned char*>(stream.GetBufferPtr(key, size));
}

}  // namespace

void MiniFrad::AddHeaderRecords(ByteStream& stream, const std::string& name, int64_t rows) const {
  stream.AddString("Name", name.empty() ? Name : name);
  AddColumnRecords(stream, rows);
}

// "NbCols" to "ColFormat", written as the table holds them; nothing is checked.
void MiniFrad::AddColumnRecords(ByteStream& stream, int64_t rows) const {
  stream.AddInt64("NbCols", NbCols);
  stream.AddInt64("NbRows", rows);
  stream.AddStringVector("ColNames", ColNames);
  stream.AddInt32Vector("ColTypes", ColTypes);
  stream.AddInt32Vector("ColSizes", ColSizes);
  std::vector<ByteStream> formats;
  formats.reserve(ColFormat.size());
  for (const ColumnFormat& f : ColFormat) formats.push_back(f.ToByteStream());
  stream.AddStreamVector("ColFormat", formats);
}

void MiniFrad::AddToByteStream(ByteStream& stream, const std::string& name) const {
  tablestream::WriteRecords(stream, {cTile, cMint}, [&](ByteStream& out) {
    AddHeaderRecords(out, name, NbRows);
    // A storage pointer that is null while its size is not writes no record
    // (AddBuffer refuses missing bytes).
    out.AddBuffer("cTile", cTile, cTileSize);
    out.AddBuffer("cMint", cMint, cMintSize);
  });
}

// The metadata records are written by the stream writer into a small stream
// of their own and taken from it as they lie; the envelope and the two buffer
// record headers around them are laid out here for the larger stream.
bool MiniFrad::GetStoredFrame(const std::string& name, int64_t rows, uint64_t mintSize, StoredFrame& out) const {
  if (rows < 0 || RowSize < 0) return false;
  ByteStream metadata(false);
  AddHeaderRecords(metadata, name, rows);
  std::string bytes(metadata.GetStreamSize(), '\0');
  metadata.GetStreamView(bytes.data(), 0, bytes.size());
  const uint64_t count = bytestream::DecodeCount(bytes.data());
  const uint64_t recordsFrom = bytestream::DecodePosition(bytes.data(), 0);
  const uint64_t recordsTo = bytestream::DecodePosition(bytes.data(), count);

  constexpr std::string_view kTile = "cTile";
  constexpr std::string_view kMint = "cMint";
  uint64_t tileBytes = 0, tileBlock = 0, mintBlock = 0, tableSize = 0;
  if (__builtin_mul_overflow(static_cast<uint64_t>(rows), static_cast<uint64_t>(RowSize), &tileBytes) ||
      !bytestream::RecordBlockSize(kTile.size(), tileBytes, tileBlock) ||
      !bytestream::RecordBlockSize(kMint.size(), mintSize, mintBlock) ||
      !bytestream::PositionTableSize(count + 2, tableSize)) {
    return false;
  }
  std::vector<uint64_t> positions;
  for (uint64_t i = 0; i < count; ++i)
    positions.push_back(tableSize + bytestream::DecodePosition(bytes.data(), i) - recordsFrom);
  const uint64_t tileRecord = tableSize + (recordsTo - recordsFrom);
  uint64_t mintRecord = 0, end = 0;
  if (__builtin_add_overflow(tileRecord, tileBlock, &mintRecord) || __builtin_add_overflow(mintRecord, mintBlock, &end))
    return false;
  positions.insert(positions.end(), {tileRecord, mintRecord, end});

  const uint64_t tileHeader = bytestream::kRecordHeaderSize + kTile.size();
  out.head.assign(tableSize, '\0');
  bytestream::EncodePositionTable(out.head.data(), positions);
  out.head.append(bytes, recordsFrom, recordsTo - recordsFrom);
  out.head.resize(out.head.size() + tileHeader);
  bytestream::EncodeRecordHeader(out.head.data() + tileRecord, dt_buffer, kTile);
  out.tileAt = tileRecord + tileHeader;
  out.mintHead.assign(bytestream::kRecordHeaderSize + kMint.size(), '\0');
  bytestream::EncodeRecordHeader(out.mintHead.data(), dt_buffer, kMint);
  out.mintAt = mintRecord + out.mintHead.size();
  out.size = end;
  return true;
}

ByteStream MiniFrad::ToByteStream(const std::string& name, const std::string& path) const {
  ByteStream stream(false);
  // On failure the stream stays empty in sm_records and is filled in memory.
  if (!path.empty()) stream.PreAllocate(PreAllocateInfo(name), path);
  AddToByteStream(stream, name);
  return stream;
}

// Records of an empty value ("Name" of an empty name, an empty "cTile" or
// "cMint") are left out of a pre-allocation plan; the writers then append
// them, so the stream grows by their 9 + key length bytes.
std::vector<ByteStream::PreAllocEntry> MiniFrad::PreAllocateInfo(const std::string& name) const {
  return {
      {"Name", dt_string, (name.empty() ? Name : name).size()},
      {"NbCols", dt_int64, 0},
      {"NbRows", dt_int64, 0},
      {"ColNames", dt_string_vector, TextVectorSize(ColNames)},
      {"ColTypes", dt_int32_vector, Int32VectorSize(ColTypes.size())},
      {"ColSizes", dt_int32_vector, Int32VectorSize(ColSizes.size())},
      {"ColFormat", dt_stream_vector, FormatVectorSize(ColFormat)},
      {"cTile", dt_buffer, cTileSize},
      {"cMint", dt_buffer, cMintSize},
  };
}

bool MiniFrad::LinkToByteStream(ByteStream& stream, const std::string& name) {
  // Checked first: a stream that refuses writes would leave the table
  // pointing at nothing.
  if (stream.IsView) return false;
  SyncMetadata();
  if (!Validate(false)) return false;
  AddHeaderRecords(stream, name, NbRows);
  const uint64_t tileSize = cTileSize;
  const uint64_t mintSize = cMintSize;
  // A record that could not be stored leaves the table as it was.
  if (stream.AddBuffer("cTile", tileSize) == nullptr || stream.AddBuffer("cMint", mintSize) == nullptr) {
    return false;
  }
  // Adding "cMint" may have moved the block holding "cTile"; an empty record
  // gives a null pointer, as Load would.
  unsigned long size = 0;
  cTile = BufferBytes(stream, "cTile", size);
  cMint = BufferBytes(stream, "cMint", size);
  cTileSize = tileSize;
  cMintSize = mintSize;
  ReadOnly = !(stream.Mode == sm_buffer || stream.Mode == sm_file);
  Loaded = true;
  Backing = kStreamRecords;
  Stream = nullptr;
  return true;
}

void MiniFrad::SyncByteStream() {
  if (ReadOnly || Backing != kStreamRecords || Stream == nullptr) return;
  AddColumnRecords(*Stream, NbRows);
  unsigned long tileSize = 0;
  unsigned long mintSize = 0;
  cTile = BufferBytes(*Stream, "cTile", tileSize);
  cMint = BufferBytes(*Stream, "cMint", mintSize);
  cTileSize = tileSize;
  cMintSize = mintSize;
}
