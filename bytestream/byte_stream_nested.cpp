// Nested streams of ByteStream: writing a stream (dt_stream) or a list of
// streams (dt_stream_vector) into a record, deep copies, and reading any byte
// range of the serialised form without serialising the whole stream.
#include <algorithm>
#include <cstring>
#include <new>

#include "bytestream/byte_stream.h"
#include "bytestream/item_table.h"
#include "bytestream/stream_format.h"

namespace {

// A source whose records all own their blocks cannot point into the stream
// being written, so it may be serialised straight into the new record. View
// records may lie in that stream's block or records, which the allocation of
// the new record can move or resize.
bool MayAlias(const ByteStream& source, const ByteStream& target) {
  if (&source == &target) return true;
  return std::any_of(source.Records.begin(), source.Records.end(),
                     [](const ByteStreamBuffer& record) { return !record.Owned; });
}

}  // namespace

template <typename Encode>
void ByteStream::AddEncoded(const std::string& key, ByteStreamDataType type, unsigned long size, bool staged,
                            const Encode& encode) {
  if (IsView) return;
  if (!staged) {
    char* value = AddValue(key, type, nullptr, size);
    if (value != nullptr) encode(value);
    return;
  }
  AppCore::CharBuffer bytes;
  try {
    bytes.Resize(size);
  } catch (const std::bad_alloc&) {
    return;
  }
  encode(bytes.Data);
  AddValue(key, type, bytes.Data, size);
}

void ByteStream::AddStream(const std::string& key, const ByteStream& stream) {
  AddEncoded(key, dt_stream, stream.GetStreamSize(), MayAlias(stream, *this),
             [&stream](char* value) { stream.GetStream(value); });
}

// dt_stream_vector value: the item table of item_table.h whose items are the
// streams' layouts; a stream's item is exactly GetStreamSize() bytes.
void ByteStream::AddStreamVector(const std::string& key, std::vector<ByteStream>& streams) {
  std::vector<uint64_t> lengths;
  lengths.reserve(streams.size());
  bool staged = false;
  for (const ByteStream& stream : streams) {
    lengths.push_back(stream.GetStreamSize());
    staged = staged || MayAlias(stream, *this);
  }
  uint64_t size = 0;
  if (!bytestream::ItemTableSize(lengths, size)) return;
  AddEncoded(key, dt_stream_vector, size, staged, [&](char* value) {
    bytestream::EncodeFixed64(value, streams.size());
    bytestream::ItemTableWriter items(value + 8, streams.size());
    for (const ByteStream& stream : streams) stream.GetStream(items.Next(stream.GetStreamSize()));
  });
}

ByteStream ByteStream::GetCopy() const {
  ByteStream copy(false);
  if (Records.empty()) return copy;
  AppCore::CharBuffer bytes(StreamSize);
  GetStream(bytes.Data);
  copy.LoadStream(bytes.Data, bytes.Size);
  return copy;
}

// The serialised form is the count, the position table and the records back
// to back; each piece of the requested range is copied from where it lies.
void ByteStream::GetStreamView(char* dst, unsigned long offset, unsigned long n) const {
  if (n == 0) return;
  std::vector<unsigned long> positions;
  const uint64_t count = GetPosList(positions);
  const uint64_t tableEnd = 8 * count + 16;
  const auto copy = [&](const char* piece, uint64_t pieceBegin, uint64_t pieceEnd) {
    const uint64_t length = std::min<uint64_t>(pieceEnd - offset, n);
    std::memcpy(dst, piece + (offset - pieceBegin), length);
    dst += length;
    offset += length;
    n -= length;
  };
  // The count and the positions, encoded one 8-byte word at a time.
  while (n != 0 && offset < tableEnd) {
    const uint64_t word = offset / 8;
    char bytes[8];
    bytestream::EncodeFixed64(bytes, word == 0 ? count : positions[word - 1]);
    copy(bytes, 8 * word, 8 * word + 8);
  }
  // The first record that ends after `offset`; the ones after it follow on.
  uint64_t i = std::upper_bound(positions.begin() + 1, positions.end(), offset) - positions.begin() - 1;
  for (; n != 0 && i < count && i < Records.size(); ++i) {
    if (positions[i + 1] - positions[i] != Records[i].Size) break;
    copy(Records[i].Data, positions[i], positions[i + 1]);
  }
}
