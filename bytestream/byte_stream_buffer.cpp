// Record block handle: allocation, views, resizing and header access.
#include "bytestream/byte_stream_buffer.h"

#include <cstdlib>
#include <cstring>

#include "bytestream/record_format.h"

using bytestream::DecodeRecordHeader;
using bytestream::RecordHeader;

// Owned is set to the opposite of `isView`, while Data and Size keep their defaults of null and 0.
// Only an owning buffer can later get a block from Resize, because realloc of a null pointer
// allocates.
ByteStreamBuffer::ByteStreamBuffer(bool isView) : Owned(!isView) {}

// RecordBlockSize gives the header, key and value length, and refuses a sum that overflows. On
// that refusal, or when malloc fails, the buffer returns with Data null and Size 0, but Owned
// keeps its default of true.
ByteStreamBuffer::ByteStreamBuffer(const std::string& key, ByteStreamDataType type, unsigned long valueSize) {
  uint64_t size = 0;
  if (!bytestream::RecordBlockSize(key.size(), valueSize, size)) return;
  Data = static_cast<char*>(std::malloc(size));
  if (Data == nullptr) return;
  Size = size;
  bytestream::EncodeRecordHeader(Data, type, key);
}

ByteStreamBuffer::ByteStreamBuffer(const std::string& key, ByteStreamDataType type, char* mem,
                                   unsigned long size)
    : Owned(false) {
  uint64_t header = 0;
  // A zero value size makes RecordBlockSize return the header and key length alone. For example,
  // key "ab" needs 11 bytes, so 10 bytes of caller memory are refused and nothing is written.
  if (mem == nullptr || !bytestream::RecordBlockSize(key.size(), 0, header) || size < header) return;
  Data = mem;
  Size = size;
  bytestream::EncodeRecordHeader(Data, type, key);
}

ByteStreamBuffer::~ByteStreamBuffer() {
  Release();
}

ByteStreamBuffer::ByteStreamBuffer(ByteStreamBuffer&& other) noexcept
    : Data(other.Data), Size(other.Size), Owned(other.Owned) {
  // The source is left empty and not owning, so its destructor frees nothing and the block has one
  // owner.
  other.Data = nullptr;
  other.Size = 0;
  other.Owned = false;
}

ByteStreamBuffer& ByteStreamBuffer::operator=(ByteStreamBuffer&& other) noexcept {
  // Self-move is guarded, because Release would otherwise free the block that is about to be
  // copied back in.
  if (this != &other) {
    Release();
    Data = other.Data;
    Size = other.Size;
    Owned = other.Owned;
    other.Data = nullptr;
    other.Size = 0;
    other.Owned = false;
  }
  return *this;
}

// Only owned blocks are freed, and Owned is left as it was. A cleared view therefore stays a view.
void ByteStreamBuffer::Release() {
  if (Owned && Data != nullptr) std::free(Data);
  Data = nullptr;
  Size = 0;
}

void ByteStreamBuffer::SetView(char* mem, unsigned long size) {
  Release();
  Data = mem;
  Size = size;
  Owned = false;
}

void ByteStreamBuffer::Clear() {
  Release();
}

bool ByteStreamBuffer::Resize(unsigned long n) {
  // An equal size succeeds even on a view, so a view accepts a value of its current size.
  if (n == Size) return true;
  if (!Owned) return false;
  if (n == 0) {
    Release();
    return true;
  }
  // On failure realloc leaves the old block intact, so the buffer is unchanged. On success it
  // keeps the first min(old, n) bytes.
  char* grown = static_cast<char*>(std::realloc(Data, n));
  if (grown == nullptr) return false;
  Data = grown;
  Size = n;
  return true;
}

bool ByteStreamBuffer::SetValue(const void* src) {
  RecordHeader header;
  if (!DecodeRecordHeader(Data, Size, header)) return false;
  // The copy length is the value size decoded from the header, not Size. A zero-length value never
  // dereferences `src`, which may then be null.
  if (header.valueSize != 0) std::memcpy(Data + header.ValueOffset(), src, header.valueSize);
  return true;
}

bool ByteStreamBuffer::IsVectorType() const {
  if (Data == nullptr || Size == 0) return false;
  const auto type = static_cast<uint8_t>(Data[0]);
  // The 1-D codes form one contiguous range, plus two codes outside it.
  return (type >= dt_int8_vector && type <= dt_mat4_vector) || type == dt_stream_vector ||
         type == dt_buffer_vector;
}

bool ByteStreamBuffer::IsVector2DType() const {
  if (Data == nullptr || Size == 0) return false;
  const auto type = static_cast<uint8_t>(Data[0]);
  return type >= dt_int8_vector2D && type <= dt_mat4_vector2D;
}

bool ByteStreamBuffer::IsWellFormed() const {
  RecordHeader header;
  return DecodeRecordHeader(Data, Size, header);
}

ByteStreamDataType ByteStreamBuffer::Type() const {
  RecordHeader header;
  // Each accessor decodes the header again on every call, so a malformed block yields the fallback
  // value.
  return DecodeRecordHeader(Data, Size, header) ? static_cast<ByteStreamDataType>(header.type) : dt_none;
}

unsigned long ByteStreamBuffer::KeyLength() const {
  RecordHeader header;
  return DecodeRecordHeader(Data, Size, header) ? header.keyLength : 0;
}

std::string_view ByteStreamBuffer::KeyView() const {
  RecordHeader header;
  if (!DecodeRecordHeader(Data, Size, header)) return {};
  // The key starts right after the fixed header, and the value follows the key.
  return std::string_view(Data + bytestream::kRecordHeaderSize, header.keyLength);
}

unsigned long ByteStreamBuffer::ValueSize() const {
  RecordHeader header;
  return DecodeRecordHeader(Data, Size, header) ? header.valueSize : 0;
}

char* ByteStreamBuffer::Value() const {
  RecordHeader header;
  return DecodeRecordHeader(Data, Size, header) ? Data + header.ValueOffset() : nullptr;
}
