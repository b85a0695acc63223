// Typed getters of ByteStream: each checks the record's type code and decodes
// its value without reading outside the record or writing outside `out`.
#include <cstring>
#include <functional>

#include "bytestream/byte_stream.h"
#include "bytestream/item_table.h"
#include "bytestream/record_format.h"
#include "bytestream/vector_format.h"

namespace {

// The value of a well-formed record: false for a record shorter than its header.
bool ValueOf(const ByteStreamBuffer* record, char*& value, uint64_t& size) {
  bytestream::RecordHeader header;
  if (record == nullptr || !bytestream::DecodeRecordHeader(record->Data, record->Size, header)) return false;
  value = record->Data + header.ValueOffset();
  size = header.valueSize;
  return true;
}

}  // namespace

// A scalar value is e bytes, little-endian. A value of another width fills
// only the low-order bytes it has (see DecodeScalarPrefix): the output never
// receives more than its own size.
template <typename T>
bool ByteStream::GetScalar(const std::string& key, ByteStreamDataType type, T& out) const {
  char* value = nullptr;
  uint64_t size = 0;
  if (!ValueOf(FindTyped(key, type), value, size)) return false;
  bytestream::DecodeScalarPrefix(value, size, out);
  return true;
}

bool ByteStream::GetBool(const std::string& key, bool& out) const {
  char* value = nullptr;
  uint64_t size = 0;
  if (!ValueOf(FindTyped(key, dt_uint8), value, size)) return false;
  // An empty value has no byte to read: `out` keeps its value.
  if (size != 0) out = value[0] != 0;
  return true;
}

bool ByteStream::GetChar(const std::string& key, char& out) const {
  return GetScalar(key, dt_int8, out);
}
bool ByteStream::GetInt8(const std::string& key, signed char& out) const {
  return GetScalar(key, dt_int8, out);
}
bool ByteStream::GetUInt8(const std::string& key, unsigned char& out) const {
  return GetScalar(key, dt_uint8, out);
}
bool ByteStream::GetInt16(const std::string& key, short& out) const {
  return GetScalar(key, dt_int16, out);
}
bool ByteStream::GetUInt16(const std::string& key, unsigned short& out) const {
  return GetScalar(key, dt_uint16, out);
}
bool ByteStream::GetInt32(const std::string& key, int& out) const {
  return GetScalar(key, dt_int32, out);
}
bool ByteStream::GetUInt32(const std::string& key, unsigned int& out) const {
  return GetScalar(key, dt_uint32, out);
}
bool ByteStream::GetInt64(const std::string& key, long& out) const {
  return GetScalar(key, dt_int64, out);
}
bool ByteStream::GetUInt64(const std::string& key, unsigned long& out) const {
  return GetScalar(key, dt_uint64, out);
}
bool ByteStream::GetFloat(const std::string& key, float& out) const {
  return GetScalar(key, dt_float, out);
}
bool ByteStream::GetDouble(const std::string& key, double& out) const {
  return GetScalar(key, dt_double, out);
}

bool ByteStream::GetString(const std::string& key, std::string& out) const {
  char* value = nullptr;
  uint64_t size = 0;
  if (!ValueOf(FindTyped(key, dt_string), value, size)) return false;
  out.assign(value, size);
  return true;
}

bool ByteStream::GetBuffer(const std::string& key, AppCore::CharBuffer& out) const {
  char* value = nullptr;
  uint64_t size = 0;
  if (!ValueOf(FindTyped(key, dt_buffer), value, size) || size == 0) return false;
  out.Resize(size);
  std::memcpy(out.Data, value, size);
  return true;
}

bool ByteStream::GetBuffer(const std::string& key, void* dst) const {
  char* value = nullptr;
  uint64_t size = 0;
  if (!ValueOf(FindTyped(key, dt_buffer), value, size) || size == 0) return false;
  std::memcpy(dst, value, size);
  return true;
}

char* ByteStream::GetBufferPtr(const std::string& key, unsigned long& size) {
  char* value = nullptr;
  uint64_t valueSize = 0;
  if (!ValueOf(FindTyped(key, dt_buffer), value, valueSize) || valueSize == 0) {
    size = 0;
    return nullptr;
  }
  size = valueSize;
  return value;
}

// Scalar vector value: count C (8 bytes), then C packed elements of e bytes.
// A value that is not exactly 8 + C*e bytes is malformed: `out` is emptied and
// the getter fails, as for a record shorter than its header.
template <typename T>
bool ByteStream::GetScalarVector(const std::string& key, ByteStreamDataType type, std::vector<T>& out) const {
  const ByteStreamBuffer* record = FindTyped(key, type);
  if (record == nullptr) return false;
  char* value = nullptr;
  uint64_t size = 0;
  if (!ValueOf(record, value, size) || !bytestream::DecodeVector(value, size, out)) {
    out.clear();
    return false;
  }
  return true;
}

bool ByteStream::GetInt8Vector(const std::string& key, std::vector<signed char>& out) const {
  return GetScalarVector(key, dt_int8_vector, out);
}
bool ByteStream::GetUInt8Vector(const std::string& key, std::vector<unsigned char>& out) const {
  return GetScalarVector(key, dt_uint8_vector, out);
}
bool ByteStream::GetInt16Vector(const std::string& key, std::vector<short>& out) const {
  return GetScalarVector(key, dt_int16_vector, out);
}
bool ByteStream::GetUInt16Vector(const std::string& key, std::vector<unsigned short>& out) const {
  return GetScalarVector(key, dt_uint16_vector, out);
}
bool ByteStream::GetInt32Vector(const std::string& key, std::vector<int>& out) const {
  return GetScalarVector(key, dt_int32_vector, out);
}
bool ByteStream::GetUInt32Vector(const std::string& key, std::vector<unsigned int>& out) const {
  return GetScalarVector(key, dt_uint32_vector, out);
}
bool ByteStream::GetInt64Vector(const std::string& key, std::vector<long>& out) const {
  return GetScalarVector(key, dt_int64_vector, out);
}
bool ByteStream::GetUInt64Vector(const std::string& key, std::vector<unsigned long>& out) const {
  return GetScalarVector(key, dt_uint64_vector, out);
}
bool ByteStream::GetFloatVector(const std::string& key, std::vector<float>& out) const {
  return GetScalarVector(key, dt_float_vector, out);
}
bool ByteStream::GetDoubleVector(const std::string& key, std::vector<double>& out) const {
  return GetScalarVector(key, dt_double_vector, out);
}

// Text, buffer and stream vectors share the item table of item_table.h; a
// table whose offsets do not describe the value exactly makes the getter fail.

bool ByteStream::GetStringVector(const std::string& key, std::vector<std::string>& out) const {
  const ByteStreamBuffer* record = FindTyped(key, dt_string_vector);
  if (record == nullptr) return false;
  char* value = nullptr;
  uint64_t size = 0;
  if (!ValueOf(record, value, size) || !bytestream::DecodeVector(value, size, out)) {
    out.clear();
    return false;
  }
  return true;
}

bool ByteStream::GetBufferVector(const std::string& key, std::vector<AppCore::CharBuffer>& out) const {
  char* value = nullptr;
  uint64_t size = 0;
  bytestream::ItemTable items;
  if (!ValueOf(FindTyped(key, dt_buffer_vector), value, size) || !items.Parse(value, size)) return false;
  out.clear();
  out.reserve(items.Count());
  for (uint64_t i = 0; i < items.Count(); ++i) {
    AppCore::CharBuffer item;
    item.Resize(items.Length(i));
    if (items.Length(i) != 0) std::memcpy(item.Data, items.Item(i), items.Length(i));
    out.push_back(std::move(item));
  }
  return true;
}

bool ByteStream::GetBufferVector(const std::string& key, std::vector<void*>& ptrs,
                                 std::vector<unsigned long>& sizes) {
  char* value = nullptr;
  uint64_t size = 0;
  bytestream::ItemTable items;
  if (!ValueOf(FindTyped(key, dt_buffer_vector), value, size) || !items.Parse(value, size)) return false;
  ptrs.clear();
  sizes.clear();
  for (uint64_t i = 0; i < items.Count(); ++i) {
    sizes.push_back(items.Length(i));
    ptrs.push_back(items.Length(i) == 0 ? nullptr : items.Item(i));
  }
  return true;
}

bool ByteStream::GetStream(const std::string& key, ByteStream& out) const {
  // Loading a stream into itself would drop the record being read.
  if (&out == this) return false;
  const ByteStreamBuffer* record = Find(key);
  char* value = nullptr;
  uint64_t size = 0;
  if (!ValueOf(record, value, size)) return false;
  switch (static_cast<uint8_t>(record->Data[0])) {
    case dt_stream:
      if (size == 0) return false;
      out.LoadStream(value, size);
      return true;
    case dt_buffer:
      if (!ValidateStream(value, size)) return false;
      out.LoadStream(value, size);
      return true;
    default:
      return false;
  }
}

bool ByteStream::GetStreamVector(const std::string& key, std::vector<ByteStream>& out) const {
  // Clearing `out` must not destroy this stream.
  const std::less<const ByteStream*> before;
  if (!out.empty() && !before(this, out.data()) && before(this, out.data() + out.size())) return false;
  char* value = nullptr;
  uint64_t size = 0;
  bytestream::ItemTable items;
  if (!ValueOf(FindTyped(key, dt_stream_vector), value, size) || !items.Parse(value, size)) return false;
  out.clear();
  out.reserve(items.Count());
  for (uint64_t i = 0; i < items.Count(); ++i) {
    ByteStream& stream = out.emplace_back(IsView);
    if (items.Length(i) != 0) stream.LoadStream(items.Item(i), items.Length(i));
  }
  return true;
}
