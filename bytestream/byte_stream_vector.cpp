// Vector records of ByteStream: writers of 1-D, 2-D and byte-block vectors
// and the 2-D getters.
#include <cstdint>
#include <string>
#include <vector>

#include "bytestream/byte_stream.h"
#include "bytestream/vector_format.h"

namespace {

// Stores a value of exactly `size` bytes under `key` with code `type`;
// encode(value) fills it. In the contiguous modes the record is allocated in
// the block and filled there, so the vector is copied once; otherwise, or when
// the block cannot take it, it goes into an owned record.
template <typename Encode>
void WriteVectorRecord(ByteStream& s, const std::string& key, ByteStreamDataType type, uint64_t size,
                       Encode encode) {
  // View streams take no writes: nothing is reserved or encoded.
  if (s.IsView) return;
  if (s.Mode == sm_buffer || s.Mode == sm_file) {
    // WriteAlloc gives the index of a record of `size` bytes reserved in the block. A negative
    // value means the block cannot take it, and the owned path below is used instead.
    const long p = s.WriteAlloc(key, type, size);
    if (p >= 0) {
      // Records[p] views the block, so encoding into its value writes the stored bytes directly;
      // in sm_file those bytes are the mapped file.
      encode(s.Records[p].Value());
      return;
    }
  }
  ByteStreamBuffer record(key, type, size);
  // If the record's allocation failed, nothing is stored.
  if (record.Data == nullptr) return;
  encode(record.Value());
  // The record is fully encoded before AddRecord sees it.
  s.AddRecord(record);
}

// The size comes from the same `values` that the lambda encodes, so the reserved value and the
// encoding describe one vector. The lambda runs inside WriteVectorRecord, while `values` is still
// alive.
template <typename T>
void AddVector(ByteStream& s, const std::string& key, ByteStreamDataType type, const std::vector<T>& values) {
  WriteVectorRecord(s, key, type, bytestream::VectorValueSize(values),
                    [&](char* value) { bytestream::EncodeVector(value, values); });
}

// Works like AddVector, but with the size and encoding of a vector of rows.
template <typename T>
void AddVector2D(ByteStream& s, const std::string& key, ByteStreamDataType type,
                 const std::vector<std::vector<T>>& rows) {
  WriteVectorRecord(s, key, type, bytestream::Vector2DValueSize(rows),
                    [&](char* value) { bytestream::EncodeVector2D(value, rows); });
}

// Fails without touching `out` when the key is missing, when the record is null or empty, or when
// its first byte, the type code, is not `type`. Otherwise it returns GetVector2DValue's result.
template <typename T>
bool GetVector2D(const ByteStream& s, const std::string& key, ByteStreamDataType type,
                 std::vector<std::vector<T>>& out) {
  // A negative index means the key is absent.
  const long p = s.GetRecordIndex(key);
  if (p < 0) return false;
  const ByteStreamBuffer& record = s.Records[p];
  // Size is checked before Data[0], so an empty record's first byte is never read.
  if (record.Data == nullptr || record.Size == 0 || static_cast<uint8_t>(record.Data[0]) != type)
    return false;
  return record.GetVector2DValue(out);
}

}  // namespace

// Each 1-D writer only picks the type code; sizing, placement and the view check are in
// WriteVectorRecord.
void ByteStream::AddInt8Vector(const std::string& key, const std::vector<signed char>& values) {
  AddVector(*this, key, dt_int8_vector, values);
}
void ByteStream::AddUInt8Vector(const std::string& key, const std::vector<unsigned char>& values) {
  AddVector(*this, key, dt_uint8_vector, values);
}
void ByteStream::AddInt16Vector(const std::string& key, const std::vector<short>& values) {
  AddVector(*this, key, dt_int16_vector, values);
}
void ByteStream::AddUInt16Vector(const std::string& key, const std::vector<unsigned short>& values) {
  AddVector(*this, key, dt_uint16_vector, values);
}
void ByteStream::AddInt32Vector(const std::string& key, const std::vector<int>& values) {
  AddVector(*this, key, dt_int32_vector, values);
}
void ByteStream::AddUInt32Vector(const std::string& key, const std::vector<unsigned int>& values) {
  AddVector(*this, key, dt_uint32_vector, values);
}
void ByteStream::AddInt64Vector(const std::string& key, const std::vector<long>& values) {
  AddVector(*this, key, dt_int64_vector, values);
}
void ByteStream::AddUInt64Vector(const std::string& key, const std::vector<unsigned long>& values) {
  AddVector(*this, key, dt_uint64_vector, values);
}
void ByteStream::AddFloatVector(const std::string& key, const std::vector<float>& values) {
  AddVector(*this, key, dt_float_vector, values);
}
void ByteStream::AddDoubleVector(const std::string& key, const std::vector<double>& values) {
  AddVector(*this, key, dt_double_vector, values);
}
void ByteStream::AddStringVector(const std::string& key, const std::vector<std::string>& values) {
  AddVector(*this, key, dt_string_vector, values);
}

// The 2-D writers likewise only pick the code for a vector of rows.
void ByteStream::AddInt8Vector2D(const std::string& key, const std::vector<std::vector<signed char>>& rows) {
  AddVector2D(*this, key, dt_int8_vector2D, rows);
}
void ByteStream::AddUInt8Vector2D(const std::string& key,
                                  const std::vector<std::vector<unsigned char>>& rows) {
  AddVector2D(*this, key, dt_uint8_vector2D, rows);
}
void ByteStream::AddInt16Vector2D(const std::string& key, const std::vector<std::vector<short>>& rows) {
  AddVector2D(*this, key, dt_int16_vector2D, rows);
}
void ByteStream::AddUInt16Vector2D(const std::string& key,
                                   const std::vector<std::vector<unsigned short>>& rows) {
  AddVector2D(*this, key, dt_uint16_vector2D, rows);
}
void ByteStream::AddInt32Vector2D(const std::string& key, const std::vector<std::vector<int>>& rows) {
  AddVector2D(*this, key, dt_int32_vector2D, rows);
}
void ByteStream::AddUInt32Vector2D(const std::string& key,
                                   const std::vector<std::vector<unsigned int>>& rows) {
  AddVector2D(*this, key, dt_uint32_vector2D, rows);
}
void ByteStream::AddInt64Vector2D(const std::string& key, const std::vector<std::vector<long>>& rows) {
  AddVector2D(*this, key, dt_int64_vector2D, rows);
}
void ByteStream::AddUInt64Vector2D(const std::string& key,
                                   const std::vector<std::vector<unsigned long>>& rows) {
  AddVector2D(*this, key, dt_uint64_vector2D, rows);
}
void ByteStream::AddFloatVector2D(const std::string& key, const std::vector<std::vector<float>>& rows) {
  AddVector2D(*this, key, dt_float_vector2D, rows);
}
void ByteStream::AddDoubleVector2D(const std::string& key, const std::vector<std::vector<double>>& rows) {
  AddVector2D(*this, key, dt_double_vector2D, rows);
}
void ByteStream::AddStringVector2D(const std::string& key,
                                   const std::vector<std::vector<std::string>>& rows) {
  AddVector2D(*this, key, dt_string_vector2D, rows);
}

// Byte-block vector: the item table of item_table.h, one item per block.
void ByteStream::AddBufferVector(const std::string& key, const std::vector<void*>& ptrs,
                                 const std::vector<unsigned long>& sizes) {
  // Mismatched lists, or a view stream, store nothing and report nothing.
  if (IsView || ptrs.size() != sizes.size()) return;
  // The value takes 16 bytes plus 8 per block before the blocks themselves: blocks of 3 and 5
  // bytes give 16 + 16 + 8 = 40.
  uint64_t size = 16 + 8 * sizes.size();
  for (size_t i = 0; i < sizes.size(); ++i) {
    // Sizes the caller cannot have in memory are refused, not wrapped around.
    if (sizes[i] > UINT64_MAX - size || (sizes[i] != 0 && ptrs[i] == nullptr)) return;
    size += sizes[i];
  }
  // The count fills the first 8 bytes, and EncodeItems writes the item table from value + 8.
  WriteVectorRecord(*this, key, dt_buffer_vector, size, [&](char* value) {
    bytestream::EncodeFixed64(value, sizes.size());
    bytestream::EncodeItems(value + 8, sizes.size(), [&](auto put) {
      // Blocks are put in list order; a zero-length block passes through even with a null pointer.
      for (size_t i = 0; i < sizes.size(); ++i) put(ptrs[i], sizes[i]);
    });
  });
}

// Each 2-D getter passes its own code, so a record written under another 2-D code is refused
// rather than reinterpreted.
bool ByteStream::GetInt8Vector2D(const std::string& key, std::vector<std::vector<signed char>>& out) const {
  return GetVector2D(*this, key, dt_int8_vector2D, out);
}
bool ByteStream::GetUInt8Vector2D(const std::string& key,
                                  std::vector<std::vector<unsigned char>>& out) const {
  return GetVector2D(*this, key, dt_uint8_vector2D, out);
}
bool ByteStream::GetInt16Vector2D(const std::string& key, std::vector<std::vector<short>>& out) const {
  return GetVector2D(*this, key, dt_int16_vector2D, out);
}
bool ByteStream::GetUInt16Vector2D(const std::string& key,
                                   std::vector<std::vector<unsigned short>>& out) const {
  return GetVector2D(*this, key, dt_uint16_vector2D, out);
}
bool ByteStream::GetInt32Vector2D(const std::string& key, std::vector<std::vector<int>>& out) const {
  return GetVector2D(*this, key, dt_int32_vector2D, out);
}
bool ByteStream::GetUInt32Vector2D(const std::string& key,
                                   std::vector<std::vector<unsigned int>>& out) const {
  return GetVector2D(*this, key, dt_uint32_vector2D, out);
}
bool ByteStream::GetInt64Vector2D(const std::string& key, std::vector<std::vector<long>>& out) const {
  return GetVector2D(*this, key, dt_int64_vector2D, out);
}
bool ByteStream::GetUInt64Vector2D(const std::string& key,
                                   std::vector<std::vector<unsigned long>>& out) const {
  return GetVector2D(*this, key, dt_uint64_vector2D, out);
}
bool ByteStream::GetFloatVector2D(const std::string& key, std::vector<std::vector<float>>& out) const {
  return GetVector2D(*this, key, dt_float_vector2D, out);
}
bool ByteStream::GetDoubleVector2D(const std::string& key, std::vector<std::vector<double>>& out) const {
  return GetVector2D(*this, key, dt_double_vector2D, out);
}
bool ByteStream::GetStringVector2D(const std::string& key, std::vector<std::vector<std::string>>& out) const {
  return GetVector2D(*this, key, dt_string_vector2D, out);
}
