// The contiguous block of ByteStream in sm_buffer (the stream's Buffer) and
// sm_file (the mapped file in its Engine): records are views into one block in
// stream layout, which every allocation keeps complete and valid.
#include <cstring>
#include <new>

#include "bytestream/byte_stream.h"
#include "bytestream/record_format.h"
#include "bytestream/stream_format.h"

using bytestream::kEmptyStreamSize;

char* ByteStream::BlockData() const {
  if (Mode == sm_buffer) return Buffer.Data;
  if (Mode == sm_file) return Engine.Data;
  return nullptr;
}

unsigned long ByteStream::BlockSize() const {
  if (Mode == sm_buffer) return Buffer.Size;
  if (Mode == sm_file && Engine.Data != nullptr) return Engine.Mapped.Size;
  return 0;
}

// True while the block holds exactly the stream layout of Records. It stops
// when the block is gone or a write had to store a record outside it (after a
// failed resize, or after Reset); the block is then left alone and further
// records are owned blocks, so that no write works from a stale table.
bool ByteStream::BlockHoldsRecords() const {
  const char* block = BlockData();
  if (block == nullptr || BlockSize() != StreamSize || StreamSize < kEmptyStreamSize) return false;
  return bytestream::DecodeCount(block) == Records.size();
}

// Resizes the block to exactly `size` bytes; it may move.
bool ByteStream::ResizeBlock(unsigned long size) {
  if (Mode == sm_buffer) {
    try {
      Buffer.Resize(size);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return Buffer.Size == size;
  }
  if (Mode == sm_file) return Engine.ResizeFile(size) && Engine.Data != nullptr && Engine.Mapped.Size == size;
  return false;
}

void ByteStream::PointRecordsAt(const std::vector<unsigned long>& positions) {
  char* block = BlockData();
  for (size_t i = 0; i < Records.size(); ++i) Records[i].Data = block + positions[i];
}

// After a failed resize the block must still hold the old stream before the
// records may follow it (it may have moved). A file whose mapping was lost
// while its length changed is resized back to the old length, which maps it
// again. When even that fails the records that viewed the block are gone, and
// the stream is emptied rather than left pointing at unmapped memory.
void ByteStream::RecoverBlock(const std::vector<unsigned long>& positions) {
  const auto holdsOldStream = [&] { return BlockData() != nullptr && BlockSize() == StreamSize; };
  if (!holdsOldStream()) ResizeBlock(StreamSize);
  if (holdsOldStream()) {
    PointRecordsAt(positions);
  } else {
    Reset();
  }
}

// Appending record N to a block of N records:
//   1. grow the block by 8 (one more position) + the record length L;
//   2. move all record bytes up by 8, behind the longer position table;
//   3. write the new record's header at the old end + 8;
//   4. rewrite the count N + 1 and the positions, each old one plus 8, then
//      the new total.
bool ByteStream::AppendInBlock(const std::string& key, ByteStreamDataType type, unsigned long size) {
  if (!BlockHoldsRecords()) return false;
  uint64_t length = 0;
  if (!bytestream::RecordBlockSize(key.size(), size, length)) return false;
  const uint64_t oldTotal = StreamSize;
  if (length > UINT64_MAX - 8 - oldTotal) return false;
  const uint64_t total = oldTotal + 8 + length;
  std::vector<unsigned long> positions;
  const uint64_t count = GetPosList(positions);
  Records.reserve(count + 1);
  if (!ResizeBlock(total)) {
    RecoverBlock(positions);
    return false;
  }
  char* block = BlockData();
  if (positions[0] != oldTotal)
    std::memmove(block + positions[0] + 8, block + positions[0], oldTotal - positions[0]);
  for (unsigned long& position : positions) position += 8;
  PointRecordsAt(positions);
  bytestream::EncodeRecordHeader(block + positions[count], type, key);
  ByteStreamBuffer record(true);
  record.SetView(block + positions[count], length);
  Index.insert_or_assign(key, static_cast<long>(count));
  Records.push_back(std::move(record));
  positions.push_back(total);
  bytestream::EncodePositionTable(block, positions);
  StreamSize = total;
  return true;
}

// Resizing record i in place: the bytes behind it (records i+1 ..) shift by
// the size difference D, positions i+1 .. N move by D, the count stays. The
// record keeps its header and the first min(old, new) value bytes.
bool ByteStream::ResizeInBlock(long index, ByteStreamDataType type, unsigned long size) {
  if (!BlockHoldsRecords()) return false;
  ByteStreamBuffer& record = Records[index];
  const uint64_t oldValue = record.ValueSize();
  uint64_t newLength = 0;
  if (!bytestream::RecordBlockSize(record.KeyLength(), size, newLength)) return false;
  const uint64_t oldTotal = StreamSize;
  if (size > oldValue && size - oldValue > UINT64_MAX - oldTotal) return false;
  const uint64_t total = oldTotal + size - oldValue;  // modular: exact for shrinking too
  std::vector<unsigned long> positions;
  const uint64_t count = GetPosList(positions);
  const uint64_t tailBegin = positions[index + 1];
  const uint64_t tailLength = oldTotal - tailBegin;
  if (size > oldValue) {
    // Grow first, then move the tail up inside the larger block.
    if (!ResizeBlock(total)) {
      RecoverBlock(positions);
      return false;
    }
    char* block = BlockData();
    std::memmove(block + tailBegin + (size - oldValue), block + tailBegin, tailLength);
  } else {
    // The tail is saved before the block shrinks under it.
    std::vector<char> tail;
    try {
      tail.assign(BlockData() + tailBegin, BlockData() + oldTotal);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (!ResizeBlock(total)) {
      RecoverBlock(positions);
      return false;
    }
    if (tailLength != 0) std::memcpy(BlockData() + tailBegin - (oldValue - size), tail.data(), tailLength);
  }
  for (uint64_t i = index + 1; i <= count; ++i) positions[i] = positions[i] + size - oldValue;
  PointRecordsAt(positions);
  record.Size = newLength;
  record.Data[0] = static_cast<char>(type);
  bytestream::EncodePositionTable(BlockData(), positions);
  StreamSize = total;
  return true;
}
