// ByteStream core: construction, reset, loading and serialising the stream
// layout, envelope validation and the key lookups.
#include "bytestream/byte_stream.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>

#include "bytestream/record_format.h"
#include "bytestream/stream_format.h"

using bytestream::DecodePosition;
using bytestream::kEmptyStreamSize;
using bytestream::kRecordHeaderSize;

ByteStream::ByteStream(bool isView)
    : IsView(isView), Mode(isView ? sm_view : sm_records), Engine(true), StreamSize(kEmptyStreamSize) {}

ByteStream::ByteStream(ByteStream&& other) noexcept
    : IsView(other.IsView),
      Mode(other.Mode),
      Buffer(std::move(other.Buffer)),
      Engine(std::move(other.Engine)),
      Records(std::move(other.Records)),
      Index(std::move(other.Index)),
      StreamSize(other.StreamSize) {
  other.Reset();
  other.Mode = other.IsView ? sm_view : sm_records;
}

ByteStream& ByteStream::operator=(ByteStream&& other) noexcept {
  if (this != &other) {
    // The old records go first: they may view the old Buffer or file.
    Records = std::move(other.Records);
    Index = std::move(other.Index);
    Buffer = std::move(other.Buffer);
    Engine = std::move(other.Engine);
    IsView = other.IsView;
    Mode = other.Mode;
    StreamSize = other.StreamSize;
    other.Reset();
    other.Mode = other.IsView ? sm_view : sm_records;
  }
  return *this;
}

void ByteStream::Reset() {
  Records.clear();
  Index.clear();
  StreamSize = kEmptyStreamSize;
}

void ByteStream::ClearAll() {
  Reset();
  Buffer.Clear();
  Engine.ClearAll();
}

bool ByteStream::ViewsInto(const char* begin, unsigned long size) const {
  if (begin == nullptr) return false;
  const std::less<const char*> before;
  for (const ByteStreamBuffer& record : Records) {
    if (record.Owned || record.Data == nullptr) continue;
    if (!before(record.Data, begin) && before(record.Data, begin + size)) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Decoding the stream layout (stream_format.h). Records are taken one after
// another from the end of the position table; their lengths come from the
// table (pos[i+1] - pos[i]), entries with pos[i] >= pos[i+1] hold no record.
// Every length and header is checked against the given bytes before use.

namespace {

struct LoadedRecords {
  std::vector<ByteStreamBuffer> records;
  std::map<std::string, long> index;
  unsigned long streamSize = kEmptyStreamSize;
};

// Appends the records of the `len` bytes at `data` to `out` (views when
// `view`, else owned copies); false at the first fault, with the records
// before it kept.
bool DecodeRecords(char* data, uint64_t len, bool view, LoadedRecords& out) {
  const uint64_t count = bytestream::DecodeCount(data);
  uint64_t cursor = 0;
  if (!bytestream::PositionTableSize(count, cursor) || cursor > len) return false;
  // Every record takes at least a header, which bounds the reservation by
  // the input whatever the count claims.
  out.records.reserve(std::min<uint64_t>(count, (len - cursor) / kRecordHeaderSize));
  for (uint64_t i = 0; i < count; ++i) {
    const uint64_t begin = DecodePosition(data, i);
    const uint64_t end = DecodePosition(data, i + 1);
    if (end > len) return false;
    if (begin >= end) continue;
    const uint64_t length = end - begin;
    if (length > len - cursor) return false;
    char* block = data + cursor;
    bytestream::RecordHeader header;
    if (!bytestream::DecodeRecordHeader(block, length, header)) return false;
    ByteStreamBuffer record(view);
    if (view) {
      record.SetView(block, length);
    } else {
      if (!record.Resize(length)) return false;
      std::memcpy(record.Data, block, length);
    }
    out.index.insert_or_assign(std::string(block + kRecordHeaderSize, header.keyLength),
                               static_cast<long>(out.records.size()));
    out.records.push_back(std::move(record));
    out.streamSize += length + 8;
    cursor += length;
  }
  return true;
}

}  // namespace

bool ByteStream::LoadStream(char* data, unsigned long len) {
  if (data == nullptr || len < 8) return false;
  if (!IsView) Mode = sm_records;
  // The new records are built beside the old ones, which are dropped only
  // afterwards: `data` may lie inside one of them.
  LoadedRecords loaded;
  const bool ok = DecodeRecords(data, len, IsView, loaded);
  Records = std::move(loaded.records);
  Index = std::move(loaded.index);
  StreamSize = loaded.streamSize;
  return ok;
}

bool ByteStream::ValidateStream(char* data, unsigned long len) {
  return bytestream::HasValidEnvelope(data, len);
}

// ---------------------------------------------------------------------------
// Encoding the stream layout (stream_format.h).

unsigned long ByteStream::GetPosList(std::vector<unsigned long>& out) const {
  if (BlockHoldsRecords()) {
    // The contiguous block carries the table already.
    const char* block = BlockData();
    const uint64_t count = bytestream::DecodeCount(block);
    out.resize(count + 1);
    for (uint64_t i = 0; i <= count; ++i) out[i] = DecodePosition(block, i);
    return count;
  }
  out.resize(Records.size() + 1);
  out[0] = 8 * Records.size() + kEmptyStreamSize;
  for (size_t i = 0; i < Records.size(); ++i) out[i + 1] = out[i] + Records[i].Size;
  return Records.size();
}

void ByteStream::GetStream(char* out) const {
  std::vector<unsigned long> positions;
  GetPosList(positions);
  bytestream::EncodePositionTable(out, positions);
  char* cursor = out + 8 * (positions.size() + 1);
  for (const ByteStreamBuffer& record : Records) {
    if (record.Size != 0) std::memcpy(cursor, record.Data, record.Size);
    cursor += record.Size;
  }
}

// ---------------------------------------------------------------------------
// Key lookups. A keyed lookup fails when the key is absent or its stored
// position does not name a record.

const ByteStreamBuffer* ByteStream::Find(const std::string& key) const {
  const auto it = Index.find(key);
  if (it == Index.end() || it->second < 0 || static_cast<size_t>(it->second) >= Records.size())
    return nullptr;
  return &Records[it->second];
}

const ByteStreamBuffer* ByteStream::FindTyped(const std::string& key, ByteStreamDataType type) const {
  const ByteStreamBuffer* record = Find(key);
  if (record == nullptr || record->Data == nullptr || record->Size == 0) return nullptr;
  return static_cast<uint8_t>(record->Data[0]) == type ? record : nullptr;
}

std::string ByteStream::GetRecordKey(unsigned long i) const {
  return i < Records.size() ? Records[i].Key() : std::string();
}

long ByteStream::GetRecordIndex(const std::string& key) const {
  const ByteStreamBuffer* record = Find(key);
  return record == nullptr ? -1 : record - Records.data();
}

unsigned long ByteStream::GetRecordValueSize(const std::string& key) const {
  const ByteStreamBuffer* record = Find(key);
  return record == nullptr ? 0 : record->ValueSize();
}

bool ByteStream::HasRecord(const std::string& key) const {
  return Find(key) != nullptr;
}

ByteStreamBuffer* ByteStream::GetRecord(unsigned long i) {
  return i < Records.size() ? &Records[i] : nullptr;
}

ByteStreamBuffer* ByteStream::GetRecord(const std::string& key) {
  return const_cast<ByteStreamBuffer*>(Find(key));
}
