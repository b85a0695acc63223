// Vector values of a record block: encoding and decoding whole vectors, and
// navigation over them in place.
#include <string>
#include <vector>

#include "bytestream/byte_stream_buffer.h"
#include "bytestream/record_format.h"
#include "bytestream/vector_format.h"
#include "bytestream/vector_layout.h"

namespace {

// Gives a well-formed record a value of exactly `valueSize` bytes and returns
// its first value byte; null, with the block unchanged, when the record is not
// well-formed or the block cannot be resized.
char* ResizeValue(ByteStreamBuffer& record, uint64_t valueSize) {
  // The header is decoded from the block as it stands before Resize. The returned pointer is taken
  // from record.Data after the call, so it points into the resized block.
  bytestream::RecordHeader header;
  uint64_t size = 0;
  // Short-circuiting stops before Resize when the header is malformed or when 9 + K + valueSize
  // would not fit in 64 bits. On those failures the block is never touched.
  if (!bytestream::DecodeRecordHeader(record.Data, record.Size, header) ||
      !bytestream::RecordBlockSize(header.keyLength, valueSize, size) || !record.Resize(size))
    return nullptr;
  return record.Data + header.ValueOffset();
}

// Each call decodes the header and parses the value from scratch. A malformed record leaves the
// layout at its default, which reads as count 0 with null elements.
bytestream::VectorLayout LayoutOf(const ByteStreamBuffer& record) {
  bytestream::VectorLayout layout;
  bytestream::RecordHeader header;
  if (bytestream::DecodeRecordHeader(record.Data, record.Size, header))
    layout.Parse(header.type, record.Data + header.ValueOffset(), header.valueSize);
  return layout;
}

}  // namespace

template <typename T>
bool ByteStreamBuffer::SetVectorValue(std::vector<T> values) {
  // The value size comes from the values alone, so EncodeVector fills exactly the bytes that
  // ResizeValue made room for. The record's type code is left as it is.
  char* value = ResizeValue(*this, bytestream::VectorValueSize(values));
  if (value == nullptr) return false;
  bytestream::EncodeVector(value, values);
  return true;
}

template <typename T>
bool ByteStreamBuffer::SetVector2DValue(std::vector<std::vector<T>> rows) {
  // Works like SetVectorValue, but the size comes from Vector2DValueSize, covering both the row
  // table and the elements.
  char* value = ResizeValue(*this, bytestream::Vector2DValueSize(rows));
  if (value == nullptr) return false;
  bytestream::EncodeVector2D(value, rows);
  return true;
}

template <typename T>
bool ByteStreamBuffer::GetVector2DValue(std::vector<std::vector<T>>& out) const {
  bytestream::RecordHeader header;
  if (!bytestream::DecodeRecordHeader(Data, Size, header) ||
      !bytestream::DecodeVector2D(Data + header.ValueOffset(), header.valueSize, out)) {
    // Clearing on failure means out never keeps old or half-decoded rows.
    out.clear();
    return false;
  }
  return true;
}

// These queries keep no state. Each one reparses through LayoutOf, so it reflects the current
// bytes and costs one parse per call.
unsigned long ByteStreamBuffer::GetVectorSize() const {
  return LayoutOf(*this).Count();
}

unsigned long ByteStreamBuffer::GetVectorSize(unsigned long i) const {
  return LayoutOf(*this).ItemSize(i);
}

unsigned long ByteStreamBuffer::GetVectorSize(unsigned long row, unsigned long col) const {
  return LayoutOf(*this).ElemSize(row, col);
}

unsigned long ByteStreamBuffer::GetVectorElemCount() const {
  return LayoutOf(*this).ElemCount();
}

char* ByteStreamBuffer::GetVectorElem(unsigned long i) const {
  return LayoutOf(*this).Item(i);
}

char* ByteStreamBuffer::GetVectorElem(unsigned long row, unsigned long col) const {
  return LayoutOf(*this).Elem(row, col);
}

#define KELVOK_INSTANTIATE_VECTOR_VALUE(T)                                          \
  template bool ByteStreamBuffer::SetVectorValue<T>(std::vector<T>);                \
  template bool ByteStreamBuffer::SetVector2DValue<T>(std::vector<std::vector<T>>); \
  template bool ByteStreamBuffer::GetVector2DValue<T>(std::vector<std::vector<T>>&) const;

KELVOK_INSTANTIATE_VECTOR_VALUE(signed char)
KELVOK_INSTANTIATE_VECTOR_VALUE(unsigned char)
KELVOK_INSTANTIATE_VECTOR_VALUE(short)
KELVOK_INSTANTIATE_VECTOR_VALUE(unsigned short)
KELVOK_INSTANTIATE_VECTOR_VALUE(int)
KELVOK_INSTANTIATE_VECTOR_VALUE(unsigned int)
KELVOK_INSTANTIATE_VECTOR_VALUE(long)
KELVOK_INSTANTIATE_VECTOR_VALUE(unsigned long)
KELVOK_INSTANTIATE_VECTOR_VALUE(float)
KELVOK_INSTANTIATE_VECTOR_VALUE(double)
KELVOK_INSTANTIATE_VECTOR_VALUE(std::string)

#undef KELVOK_INSTANTIATE_VECTOR_VALUE
